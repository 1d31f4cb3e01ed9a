#pragma once
// Synthetic keystrokes sent to the application in front.
#include <string>
#include <vector>

#include "core/hotkey_binding.hpp"
#include "core/result.hpp"

namespace corvane {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // UI thread. Sends the strokes as one batch; an error naming the backend's
  // call ("SendInput failed", "XTest could not send the keystrokes") when the
  // system refused any of them.
  virtual Status send(const std::vector<KeyStroke>& strokes) = 0;
  // UI thread. Types the text character by character, as the keys of the
  // current layout would (for fields that refuse pastes); the clipboard is
  // not touched. Line breaks are Return, tabs Tab. An error when this
  // desktop cannot type text, or refused part of it (what was typed before
  // stays typed).
  virtual Status typeText(const std::string& utf8) {
    (void)utf8;
    return Error{"Typing text is not supported on this desktop"};
  }
  // Whether terminal emulators here copy and paste with Control+Shift+C and
  // Control+Shift+V (Linux), rather than with the usual shortcuts (Windows).
  virtual bool terminalsUseShiftedShortcuts() const { return false; }
};

}  // namespace corvane
