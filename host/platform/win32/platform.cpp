#include "platform/platform.hpp"
#include "platform/win32/autostart.hpp"
#include "platform/win32/clipboard_reads.hpp"
#include "platform/win32/credential_store.hpp"
#include "platform/win32/motion_preference.hpp"
#include "platform/win32/foreground_probe.hpp"
#include "platform/win32/key_hook.hpp"
#include "platform/win32/key_injector.hpp"
#include "platform/win32/media_players.hpp"
#include "platform/win32/window_stacking.hpp"

namespace corvane {

Platform makePlatform(const PlatformOptions& options) {
  Platform p;
  p.keyHook = std::make_unique<Win32KeyHook>();
  p.keyInjector = std::make_unique<Win32KeyInjector>();
  p.foreground = std::make_unique<Win32ForegroundProbe>();
  p.credentials = std::make_unique<WincredCredentialStore>();
  p.stacking = std::make_unique<Win32WindowStacking>();
  p.autostart = std::make_unique<RunKeyAutostart>(options.executablePath);
  p.clipboardReads = std::make_unique<Win32ClipboardReads>();
  p.mediaPlayers = std::make_unique<Win32MediaPlayers>();
  return p;
}

std::unique_ptr<MotionPreference> makeMotionPreference(const std::string&) {
  return std::make_unique<Win32MotionPreference>();
}

// Windows ends a session with messages the framework handles; there is no
// connection whose loss would end the process behind our back.
void setDisplayLossHandler(void (*)()) {}

}  // namespace corvane
