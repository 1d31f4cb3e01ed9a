#pragma once
// Counts how often the application we pasted into has read the text we put
// on the clipboard, so a page can wait for a paste to be taken before it
// puts the user's old clipboard text back. Reads by anyone else do not
// count: a clipboard manager reads every new text at once, and counting
// that read would put the old text back before a slow target pasted.

namespace corvane {

class ClipboardReads {
 public:
  virtual ~ClipboardReads() = default;
  // UI thread. Data reads by the paste target since the last reset(); -1
  // when this window system does not tell the clipboard's owner about reads
  // (the page then waits a fixed time instead). 0 while no target is known.
  virtual int reads() const = 0;
  // UI thread. Called whenever we put new text on the clipboard: the count
  // starts again and the target is forgotten.
  virtual void reset() = 0;
  // UI thread, right before a paste keystroke is sent: the window that will
  // receive it (the one with the keyboard focus) becomes the target. When it
  // cannot be told, no read counts and the page waits its longest.
  virtual void takePasteTarget() = 0;
};

}  // namespace corvane
