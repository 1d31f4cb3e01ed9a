#include "platform/wayland/platform.hpp"

#include <QDir>
#include <QStandardPaths>
#include <iostream>

#include "platform/wayland/atspi_foreground.hpp"
#include "platform/wayland/clipboard_reads.hpp"
#include "platform/wayland/clipboard_text.hpp"
#include "platform/wayland/connection.hpp"
#include "platform/wayland/foreground_probe.hpp"
#include "platform/wayland/key_hook.hpp"
#include "platform/wayland/key_injector.hpp"
#include "platform/wayland/kwin_foreground.hpp"
#include "platform/wayland/portal/global_shortcuts.hpp"
#include "platform/wayland/portal/remote_desktop.hpp"

namespace corvane {
namespace {

// The user's runtime folder (owner-only), where the KWin script is written.
QString runtimeFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

}  // namespace

void useWaylandBackends(Platform& p, const DesktopSession& session) {
  DesktopSupport& support = p.support;
  support.session = "wayland";
  support.desktop = session.compositor;
  support.limits.clear();

  // The desktop portal serves the desktops that keep keys and keystrokes
  // to themselves (KDE Plasma, GNOME); wlroots compositors have protocols
  // and bindings of their own and no portal for either.
  const bool wlroots = session.compositor == "sway" || session.compositor == "hyprland";
  const QDBusConnection bus = QDBusConnection::sessionBus();
  const bool portal = !wlroots && bus.isConnected();

  // No client sees another's keys: the desktop's global shortcuts report
  // them by name, or the desktop's shortcuts run `corvane-hotkey`.
  if (portal && PortalRequests::interfaceVersion(bus, "org.freedesktop.portal.GlobalShortcuts") >= 1) {
    p.keyHook = std::make_unique<PortalKeyHook>(bus);
    support.keys = "desktop portal global shortcuts (org.freedesktop.portal.GlobalShortcuts)";
    support.limits.push_back(
        "Hold-to-talk needs the desktop to report when a shortcut is let go (KDE Plasma does). Until "
        "it does, each hotkey works as a toggle: press once to start, again to stop.");
  } else {
    p.keyHook = std::make_unique<WaylandKeyHook>(session.compositor);
    support.keys = "desktop shortcuts running corvane-hotkey";
    if (session.compositor == "kde" || session.compositor == "gnome")
      support.limits.push_back(
          "Custom shortcuts on this desktop run on the press only: bind each hotkey with \"toggle\" "
          "(press once to start, again to stop).");
  }

  auto connection = std::make_shared<WaylandConnection>();
  if (!connection->connected())
    std::cerr << "Corvane: cannot connect to the Wayland compositor ($WAYLAND_DISPLAY)\n";

  // Keystrokes: the virtual keyboard, or none at all. XTEST would reach
  // only XWayland windows and report success for the others.
  auto injector = std::make_unique<WaylandKeyInjector>(connection);
  if (injector->available()) {
    support.keystrokes = "Wayland virtual keyboard (zwp_virtual_keyboard_v1)";
    p.keyInjector = std::move(injector);
  } else if (portal && p.credentials &&
             PortalRequests::interfaceVersion(bus, "org.freedesktop.portal.RemoteDesktop") >= 1) {
    support.keystrokes = "desktop portal remote desktop keyboard (org.freedesktop.portal.RemoteDesktop)";
    support.limits.push_back(
        "The first time Corvane starts here, the desktop asks whether Corvane may control the "
        "keyboard; the answer is remembered for later starts.");
    p.keyInjector = std::make_unique<PortalKeyInjector>(bus, *p.credentials);
  } else {
    support.keystrokes = "none";
    support.limits.push_back(
        "Corvane cannot type into other applications on this desktop: the text is left on the "
        "clipboard; press Ctrl+V to paste it. Rewriting a selection needs you to copy it first.");
    p.keyInjector = std::move(injector);
  }

  // XWayland's PRIMARY is not the native windows' selection.
  p.primarySelection.reset();

  auto clipboard = std::make_shared<DataControlClipboard>(connection);
  if (clipboard->available()) {
    support.clipboard = "Wayland data control (zwlr_data_control_v1)";
    p.clipboardReads = std::make_unique<WaylandClipboardReads>(clipboard);
    p.clipboardText = std::make_unique<WaylandClipboardText>(clipboard);
  } else {
    support.clipboard = "X11 clipboard through XWayland";
    support.limits.push_back(
        "The clipboard is shared with other applications only while a Corvane window has the "
        "focus; after a paste the old clipboard text is put back after a fixed wait.");
  }

  auto foreground = std::make_unique<WaylandForegroundProbe>(session);
  if (foreground->available()) {
    support.foreground = session.compositor == "hyprland" ? "Hyprland IPC" : "sway IPC";
    p.foreground = std::move(foreground);
  } else if (auto kwin = session.compositor == "kde" && bus.isConnected()
                             ? std::make_unique<KWinForegroundProbe>(bus, runtimeFolder())
                             : nullptr;
             kwin && kwin->available()) {
    support.foreground = "KWin script reporting the active window";
    p.foreground = std::move(kwin);
  } else if (auto atspi = session.compositor == "gnome" && bus.isConnected()
                              ? std::make_unique<AtspiForegroundProbe>(bus)
                              : nullptr;
             atspi && atspi->available()) {
    support.foreground = "accessibility events (AT-SPI2)";
    support.limits.push_back(
        "Applications that do not report to the accessibility service are not recognised: the profile "
        "of the last one that did is used.");
    p.foreground = std::move(atspi);
  } else {
    support.foreground = "none";
    support.limits.push_back(
        "Corvane cannot tell which application is in front on this desktop: the generic profile "
        "is used everywhere.");
    p.foreground = std::move(foreground);
  }

  connection->start();
}

}  // namespace corvane
