#include "platform/fake/key_hook.hpp"

namespace corvane {

void FakeKeyHook::run(KeyEventSink& sink) {
  std::unique_lock lock(mu_);
  sink_ = &sink;
  cv_.wait(lock, [this] { return stopped_; });
  sink_ = nullptr;
}

void FakeKeyHook::stop() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  cv_.notify_all();
}

void FakeKeyHook::setSwallowed(std::vector<HotkeyBinding> bindings) {
  std::lock_guard lock(mu_);
  swallowed_ = std::move(bindings);
}

std::vector<HotkeyBinding> FakeKeyHook::swallowed() const {
  std::lock_guard lock(mu_);
  return swallowed_;
}

void FakeKeyHook::inject(const RawKeyEvent& event) {
  KeyEventSink* sink;
  {
    std::lock_guard lock(mu_);
    sink = sink_;
  }
  if (sink) sink->onKeyEvent(event);
}

}  // namespace corvane
