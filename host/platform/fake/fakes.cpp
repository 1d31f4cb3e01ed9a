#include "platform/fake/fakes.hpp"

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

Status FakeKeyInjector::send(const std::vector<KeyStroke>& strokes) {
  const bool refuse = failFromBatch >= 0 && static_cast<int>(batches.size()) >= failFromBatch;
  batches.push_back(strokes);
  if (refuse) return Error{"SendInput failed"};
  return okStatus();
}

Result<std::optional<std::string>> FakeCredentialStore::get(const std::string& account) {
  if (!failWith.empty()) return Error{failWith};
  auto it = items.find(account);
  if (it == items.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Status FakeCredentialStore::set(const std::string& account, const std::string& secret) {
  if (!failWith.empty()) return Error{failWith};
  items[account] = secret;
  return okStatus();
}

Status FakeCredentialStore::remove(const std::string& account) {
  if (!failWith.empty()) return Error{failWith};
  items.erase(account);
  return okStatus();
}

void FakeWindowStacking::setInputRegion(uintptr_t window, std::optional<IntRect> region) {
  std::lock_guard lock(mu);
  regions.emplace_back(window, region);
}

void FakeWindowStacking::keepAbove(uintptr_t) {
  std::lock_guard lock(mu);
  ++raises;
}

}  // namespace corvane
