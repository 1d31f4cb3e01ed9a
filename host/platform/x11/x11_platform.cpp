#include "platform/platform.hpp"
#include "platform/x11/autostart_xdg.hpp"
#include "platform/x11/clipboard_reads_xcb.hpp"
#include "platform/x11/motion_preference_xsettings.hpp"
#include "platform/x11/secret_store_libsecret.hpp"
#include "platform/x11/window_stacking_x11.hpp"
#include "platform/x11/x11_foreground_probe.hpp"
#include "platform/x11/x11_key_hook.hpp"
#include "platform/x11/x11_key_injector.hpp"
#include "platform/x11/x11_support.hpp"

namespace corvane {

Platform makePlatform(const PlatformOptions& options) {
  Platform p;
  p.keyHook = std::make_unique<X11KeyHook>(options.display);
  p.keyInjector = std::make_unique<X11KeyInjector>(options.display);
  p.foreground = std::make_unique<X11ForegroundProbe>(options.display);
  p.credentials = std::make_unique<LibsecretCredentialStore>();
  p.stacking = std::make_unique<X11WindowStacking>(options.display);
  p.autostart = std::make_unique<XdgAutostart>(options.executablePath);
  p.clipboardReads = std::make_unique<XcbClipboardReads>();
  return p;
}

std::unique_ptr<MotionPreference> makeMotionPreference(const std::string& display) {
  return std::make_unique<XSettingsMotionPreference>(display);
}

void setDisplayLossHandler(void (*end)()) { setX11DisplayLossHandler(end); }

}  // namespace corvane
