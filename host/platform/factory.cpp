#include "platform/fake/fakes.hpp"
#include "platform/native_platform.hpp"
#include "platform/platform.hpp"

namespace corvane {

Platform makePlatform(const PlatformOptions& options) {
  if (!options.fakes) return makeNativePlatform(options);
  Platform p;
  p.keyHook = std::make_unique<FakeKeyHook>();
  p.keyInjector = std::make_unique<FakeKeyInjector>();
  p.foreground = std::make_unique<FakeForegroundProbe>();
  p.credentials = std::make_unique<FakeCredentialStore>();
  p.stacking = std::make_unique<FakeWindowStacking>();
  p.autostart = std::make_unique<FakeAutostart>();
  return p;
}

void setDisplayLossHandler(void (*end)()) { setNativeDisplayLossHandler(end); }

}  // namespace corvane
