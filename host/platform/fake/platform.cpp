#include "platform/fake/platform.hpp"

namespace corvane {
namespace {

// Hands the fake to the Platform and keeps a typed reference to it.
template <typename Fake, typename Interface>
Fake& install(std::unique_ptr<Interface>& slot) {
  auto fake = std::make_unique<Fake>();
  Fake& ref = *fake;
  slot = std::move(fake);
  return ref;
}

}  // namespace

FakePlatform::FakePlatform()
    : keyHook(install<FakeKeyHook>(platform.keyHook)),
      keyInjector(install<FakeKeyInjector>(platform.keyInjector)),
      foreground(install<FakeForegroundProbe>(platform.foreground)),
      credentials(install<FakeCredentialStore>(platform.credentials)),
      stacking(install<FakeWindowStacking>(platform.stacking)),
      autostart(install<FakeAutostart>(platform.autostart)),
      clipboardReads(install<FakeClipboardReads>(platform.clipboardReads)),
      primarySelection(install<FakePrimarySelection>(platform.primarySelection)),
      mediaPlayers(install<FakeMediaPlayers>(platform.mediaPlayers)) {}

}  // namespace corvane
