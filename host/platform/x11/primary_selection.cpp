#include "platform/x11/primary_selection.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/x11/clipboard_reads.hpp"

namespace corvane {

XcbPrimarySelection::XcbPrimarySelection() {
  connection_ = xcbToolkitConnection(resourceMask_, root_);
  if (connection_) activeWindow_ = xcbInternAtom(connection_, "_NET_ACTIVE_WINDOW");
}

bool XcbPrimarySelection::ownedByFrontWindow() {
  if (!connection_ || !resourceMask_) return false;
  uint32_t owner = XCB_NONE;
  auto cookie = xcb_get_selection_owner(connection_, XCB_ATOM_PRIMARY);
  if (auto* reply = xcb_get_selection_owner_reply(connection_, cookie, nullptr)) {
    owner = reply->owner;
    std::free(reply);
  }
  if (owner == XCB_NONE) return false;
  const uint32_t front = xcbReceivingWindow(connection_, root_, activeWindow_);
  if (!front) return false;
  return (owner & ~resourceMask_) == (front & ~resourceMask_);
}

}  // namespace corvane
