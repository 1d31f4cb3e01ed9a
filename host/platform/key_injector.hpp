#pragma once
// Synthetic keystrokes sent to the application in front.
#include <vector>

#include "core/hotkey_binding.hpp"
#include "core/result.hpp"

namespace corvane {

class KeyInjector {
 public:
  virtual ~KeyInjector() = default;
  // UI thread. Sends the strokes as one batch; an error ("SendInput failed")
  // when the system refused any of them.
  virtual Status send(const std::vector<KeyStroke>& strokes) = 0;
};

}  // namespace corvane
