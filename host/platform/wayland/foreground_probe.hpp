#pragma once
// The application in front on a Wayland session, from the compositor's own
// IPC: sway's tree ($SWAYSOCK, the focused node's pid, app_id or X11 class,
// and title) or Hyprland's active window (its request socket). The process
// image of the pid gives the name, as on X11, so profiles match the same
// way; the app_id (lower-cased) stands in when the process cannot be read.
// KDE and GNOME have probes of their own (kwin_foreground, atspi_foreground).
#include <optional>
#include <string>

#include "core/desktop_session.hpp"
#include "platform/foreground_probe.hpp"

namespace corvane {

class WaylandForegroundProbe : public ForegroundProbe {
 public:
  explicit WaylandForegroundProbe(DesktopSession session) : session_(std::move(session)) {}
  ActiveApp probe() override;
  // Whether this desktop has an IPC we can ask.
  bool available() const;

 private:
  DesktopSession session_;
};

// The focused window of a sway `get_tree` reply, or of a Hyprland
// `j/activewindow` reply, as pid (0 when absent), app id and title. Exposed
// for tests.
struct FocusedWindow {
  long pid = 0;
  std::string appId;
  std::string title;
};
std::optional<FocusedWindow> focusedInSwayTree(const std::string& json);
std::optional<FocusedWindow> activeHyprlandWindow(const std::string& json);

// What the profiles match on for a window a desktop reported: the process
// image of its pid, or its lower-cased app id when the process cannot be
// read, and its title cut to the probe's limit.
ActiveApp activeAppOf(const FocusedWindow& window);

}  // namespace corvane
