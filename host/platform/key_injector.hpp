#pragma once
// Synthetic keystrokes sent to the application in front.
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
  // Whether terminal emulators here copy and paste with Control+Shift+C and
  // Control+Shift+V (Linux), rather than with the usual shortcuts (Windows).
  virtual bool terminalsUseShiftedShortcuts() const { return false; }
};

}  // namespace corvane
