#pragma once
// A key hook that sees what the test injects, and records the bindings it
// was told to swallow. run() blocks like the real hooks until stop().
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/key_hook.hpp"

namespace corvane {

class FakeKeyHook : public KeyHook {
 public:
  void run(KeyEventSink& sink) override;
  void stop() override;
  void setSwallowed(std::vector<HotkeyBinding> bindings) override;
  // Test thread: delivers an event to the sink of a running run().
  void inject(const RawKeyEvent& event);
  std::vector<HotkeyBinding> swallowed() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
  KeyEventSink* sink_ = nullptr;
  std::vector<HotkeyBinding> swallowed_;
};

}  // namespace corvane
