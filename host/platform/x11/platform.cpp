#include "platform/platform.hpp"

#include <cstdlib>

#include "core/desktop_session.hpp"
#include "platform/dbus/media_players.hpp"
#include "platform/wayland/platform.hpp"
// display.hpp (Xlib, whose Status macro clashes with ours) comes last.
// clang-format off
#include "platform/x11/autostart.hpp"
#include "platform/x11/clipboard_reads.hpp"
#include "platform/x11/primary_selection.hpp"
#include "platform/x11/motion_preference.hpp"
#include "platform/x11/credential_store.hpp"
#include "platform/x11/window_stacking.hpp"
#include "platform/x11/foreground_probe.hpp"
#include "platform/x11/key_hook.hpp"
#include "platform/x11/key_injector.hpp"
#include "platform/x11/display.hpp"
// clang-format on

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
  p.primarySelection = std::make_unique<XcbPrimarySelection>();
  p.mediaPlayers = std::make_unique<DBusMediaPlayers>();
  p.support = {.session = "x11",
               .desktop = "",
               .keys = "X11 key recording (RECORD)",
               .keystrokes = "X11 test keystrokes (XTEST)",
               .clipboard = "X11 clipboard",
               .foreground = "X11 window manager hints (EWMH)",
               .limits = {}};
  // On a Wayland session the X11 backends reach only XWayland windows: the
  // keys, keystrokes, clipboard and foreground probe go to the compositor.
  if (const DesktopSession session = detectDesktopSession(std::getenv); session.wayland)
    useWaylandBackends(p, session);
  return p;
}

std::unique_ptr<MotionPreference> makeMotionPreference(const std::string& display) {
  return std::make_unique<XSettingsMotionPreference>(display);
}

void setDisplayLossHandler(void (*end)()) { setX11DisplayLossHandler(end); }

}  // namespace corvane
