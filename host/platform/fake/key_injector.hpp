#pragma once
// Records every batch of keystrokes instead of typing it; can be told to
// refuse from a given batch on, like a system that blocks injected input.
#include <vector>

#include "platform/key_injector.hpp"

namespace corvane {

class FakeKeyInjector : public KeyInjector {
 public:
  Status send(const std::vector<KeyStroke>& strokes) override;
  bool terminalsUseShiftedShortcuts() const override { return shiftedTerminalShortcuts; }
  std::vector<std::vector<KeyStroke>> batches;
  int failFromBatch = -1;  // index of the first batch to refuse; -1 never
  bool shiftedTerminalShortcuts = false;
};

}  // namespace corvane
