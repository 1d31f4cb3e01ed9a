#include "platform/wayland/platform.hpp"

#include <iostream>

#include "platform/wayland/clipboard_reads.hpp"
#include "platform/wayland/clipboard_text.hpp"
#include "platform/wayland/connection.hpp"
#include "platform/wayland/foreground_probe.hpp"
#include "platform/wayland/key_hook.hpp"
#include "platform/wayland/key_injector.hpp"

namespace corvane {

void useWaylandBackends(Platform& p, const DesktopSession& session) {
  DesktopSupport& support = p.support;
  support.session = "wayland";
  support.desktop = session.compositor;
  support.limits.clear();

  // No client sees another's keys: the desktop's shortcuts run `corvane --hotkey`.
  p.keyHook = std::make_unique<WaylandKeyHook>(session.compositor);
  support.keys = "desktop shortcuts running corvane --hotkey";
  if (session.compositor == "kde" || session.compositor == "gnome")
    support.limits.push_back(
        "Custom shortcuts on this desktop run on the press only: bind each hotkey with \"toggle\" "
        "(press once to start, again to stop).");

  auto connection = std::make_shared<WaylandConnection>();
  if (!connection->connected())
    std::cerr << "Corvane: cannot connect to the Wayland compositor ($WAYLAND_DISPLAY)\n";

  // Keystrokes: the virtual keyboard, or none at all. XTEST would reach
  // only XWayland windows and report success for the others.
  auto injector = std::make_unique<WaylandKeyInjector>(connection);
  if (injector->available()) {
    support.keystrokes = "Wayland virtual keyboard (zwp_virtual_keyboard_v1)";
  } else {
    support.keystrokes = "none";
    support.limits.push_back(
        "Corvane cannot type into other applications on this desktop: the text is left on the "
        "clipboard; press Ctrl+V to paste it. Rewriting a selection needs you to copy it first.");
  }
  p.keyInjector = std::move(injector);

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
  } else {
    support.foreground = "none";
    support.limits.push_back(
        "Corvane cannot tell which application is in front on this desktop: the generic profile "
        "is used everywhere.");
  }
  p.foreground = std::move(foreground);

  connection->start();
}

}  // namespace corvane
