#pragma once
// A Platform made of the recording fakes, with typed handles on each fake so
// a test can steer it and read what it recorded. Built for tests only
// (corvane_platform_fakes), never into the shipped program.
#include "platform/fake/autostart.hpp"
#include "platform/fake/clipboard_reads.hpp"
#include "platform/fake/credential_store.hpp"
#include "platform/fake/foreground_probe.hpp"
#include "platform/fake/key_hook.hpp"
#include "platform/fake/key_injector.hpp"
#include "platform/fake/media_players.hpp"
#include "platform/fake/primary_selection.hpp"
#include "platform/fake/window_stacking.hpp"
#include "platform/platform.hpp"

namespace corvane {

struct FakePlatform {
  FakePlatform();
  Platform platform;  // owns the fakes below
  FakeKeyHook& keyHook;
  FakeKeyInjector& keyInjector;
  FakeForegroundProbe& foreground;
  FakeCredentialStore& credentials;
  FakeWindowStacking& stacking;
  FakeAutostart& autostart;
  FakeClipboardReads& clipboardReads;
  FakePrimarySelection& primarySelection;
  FakeMediaPlayers& mediaPlayers;
};

}  // namespace corvane
