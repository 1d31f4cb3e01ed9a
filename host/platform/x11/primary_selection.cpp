#include "platform/x11/primary_selection.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/x11/clipboard_reads.hpp"

namespace corvane {

XcbPrimarySelection::XcbPrimarySelection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  connection_ = c;
  const xcb_setup_t* setup = xcb_get_setup(c);
  resourceMask_ = setup->resource_id_mask;
  root_ = xcb_setup_roots_iterator(setup).data->root;
  activeWindow_ = xcbInternAtom(c, "_NET_ACTIVE_WINDOW");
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
