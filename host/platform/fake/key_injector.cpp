#include "platform/fake/key_injector.hpp"

namespace corvane {

Status FakeKeyInjector::send(const std::vector<KeyStroke>& strokes) {
  const bool refuse = failFromBatch >= 0 && static_cast<int>(batches.size()) >= failFromBatch;
  batches.push_back(strokes);
  if (refuse) return Error{"the fake injector refused the keystrokes"};
  return okStatus();
}

Status FakeKeyInjector::typeText(const std::string& utf8) {
  typed.push_back(utf8);
  if (refuseTyping) return Error{"the fake injector refused to type"};
  return okStatus();
}

}  // namespace corvane
