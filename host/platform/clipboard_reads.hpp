#pragma once
// Counts how often other applications have read the text we put on the
// clipboard, so a page can wait for a paste to be taken before it puts the
// user's old clipboard text back.

namespace corvane {

class ClipboardReads {
 public:
  virtual ~ClipboardReads() = default;
  // UI thread. Data reads since the last reset(); -1 when this window system
  // does not tell the clipboard's owner about reads (the page then waits a
  // fixed time instead).
  virtual int reads() const = 0;
  // UI thread. Called whenever we put new text on the clipboard.
  virtual void reset() = 0;
};

}  // namespace corvane
