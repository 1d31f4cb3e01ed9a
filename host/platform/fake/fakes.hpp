#pragma once
// Recording fakes for every OS capability: core logic and the bridge are
// tested without a desktop. Built for tests only (corvane_platform_fakes),
// never into the shipped program.
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "platform/autostart.hpp"
#include "platform/credential_store.hpp"
#include "platform/foreground_probe.hpp"
#include "platform/key_hook.hpp"
#include "platform/key_injector.hpp"
#include "platform/motion_preference.hpp"
#include "platform/window_stacking.hpp"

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

class FakeKeyInjector : public KeyInjector {
 public:
  Status send(const std::vector<KeyStroke>& strokes) override;
  std::vector<std::vector<KeyStroke>> batches;
  int failFromBatch = -1;  // index of the first batch to refuse; -1 never
};

class FakeForegroundProbe : public ForegroundProbe {
 public:
  ActiveApp probe() override { return app; }
  ActiveApp app;
};

class FakeCredentialStore : public CredentialStore {
 public:
  Result<std::optional<std::string>> get(const std::string& account) override;
  Status set(const std::string& account, const std::string& secret) override;
  Status remove(const std::string& account) override;
  std::map<std::string, std::string> items;
  std::string failWith;  // non-empty: every call fails with this text
};

class FakeWindowStacking : public WindowStacking {
 public:
  void setInputRegion(uintptr_t window, std::optional<IntRect> region) override;
  void keepAbove(uintptr_t window) override;
  void skipTaskbar(uintptr_t) override {}
  std::mutex mu;
  std::vector<std::pair<uintptr_t, std::optional<IntRect>>> regions;
  int raises = 0;
};

class FakeAutostart : public Autostart {
 public:
  Result<bool> isEnabled() override { return enabled; }
  Status enable() override {
    enabled = true;
    return okStatus();
  }
  Status disable() override {
    enabled = false;
    return okStatus();
  }
  bool enabled = false;
};

class FakeMotionPreference : public MotionPreference {
 public:
  bool reducedMotion() override {
    ++reads;
    return reduced;
  }
  bool reduced = false;
  int reads = 0;
};

}  // namespace corvane
