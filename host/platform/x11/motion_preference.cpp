#include "platform/x11/motion_preference.hpp"

#include <string>
#include <vector>

#include "core/xsettings.hpp"
#include "platform/x11/display.hpp"

namespace corvane {

namespace {

// The settings property of the selection owner's window, or empty when no
// settings daemon runs. The owner may go away between the two calls: the
// error trap turns its vanished window into an empty answer.
std::vector<std::uint8_t> xsettingsProperty(Display* d) {
  const std::string selectionName = "_XSETTINGS_S" + std::to_string(DefaultScreen(d));
  const Atom selection = XInternAtom(d, selectionName.c_str(), False);
  const Atom property = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
  X11ErrorTrap trap(d);
  const Window owner = XGetSelectionOwner(d, selection);
  if (owner == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::uint8_t> out;
  // Read whole (up to 1 MB; a desktop publishes a few kilobytes), in bytes
  // (format 8). Daemons differ in the type they give it, so any type is taken.
  if (XGetWindowProperty(d, owner, property, 0, 1 << 18, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 8)
    out.assign(data, data + items);
  if (data) XFree(data);
  if (trap.syncFailed()) return {};
  return out;
}

}  // namespace

bool XSettingsMotionPreference::reducedMotion() {
  const DisplayHandle display = openDisplay(display_);
  if (!display) return false;
  return xsettingsAskForReducedMotion(xsettingsProperty(display.get()));
}

}  // namespace corvane
