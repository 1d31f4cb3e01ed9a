#include "platform/platform.hpp"
#include "platform/win32/autostart_run_key.hpp"
#include "platform/win32/clipboard_reads_win32.hpp"
#include "platform/win32/credential_store_wincred.hpp"
#include "platform/win32/motion_preference_win32.hpp"
#include "platform/win32/win32_foreground_probe.hpp"
#include "platform/win32/win32_key_hook.hpp"
#include "platform/win32/win32_key_injector.hpp"
#include "platform/win32/window_stacking_win32.hpp"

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
  return p;
}

std::unique_ptr<MotionPreference> makeMotionPreference(const std::string&) {
  return std::make_unique<Win32MotionPreference>();
}

// Windows ends a session with messages the framework handles; there is no
// connection whose loss would end the process behind our back.
void setDisplayLossHandler(void (*)()) {}

}  // namespace corvane
