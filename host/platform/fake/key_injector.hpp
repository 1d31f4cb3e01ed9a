#pragma once
// Records every batch of keystrokes instead of typing it; can be told to
// refuse from a given batch on, like a system that blocks injected input;
// typed texts are kept whole.
#include <string>
#include <vector>

#include "platform/key_injector.hpp"

namespace corvane {

class FakeKeyInjector : public KeyInjector {
 public:
  Status send(const std::vector<KeyStroke>& strokes) override;
  Status typeText(const std::string& utf8) override;
  bool terminalsUseShiftedShortcuts() const override { return shiftedTerminalShortcuts; }
  std::vector<std::vector<KeyStroke>> batches;
  int failFromBatch = -1;  // index of the first batch to refuse; -1 never
  bool shiftedTerminalShortcuts = false;
  std::vector<std::string> typed;  // every text typeText was given
  bool refuseTyping = false;
};

}  // namespace corvane
