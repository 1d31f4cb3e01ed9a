#include "platform/x11/clipboard_reads.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace corvane {

uint32_t xcbInternAtom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

namespace {

// XCB_INPUT_FOCUS_POINTER_ROOT as a window value.
constexpr uint32_t kPointerRoot = 1;

}  // namespace

xcb_connection_t* xcbToolkitConnection(uint32_t& resourceMask, uint32_t& root) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return nullptr;
  const xcb_setup_t* setup = xcb_get_setup(c);
  resourceMask = setup->resource_id_mask;
  root = xcb_setup_roots_iterator(setup).data->root;
  return c;
}

uint32_t xcbReceivingWindow(xcb_connection_t* c, uint32_t root, uint32_t activeWindowAtom) {
  uint32_t focus = 0;
  if (auto* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)) {
    focus = reply->focus;
    std::free(reply);
  }
  if (focus != XCB_NONE && focus != kPointerRoot && focus != root) return focus;
  if (!activeWindowAtom) return 0;
  uint32_t active = 0;
  auto cookie = xcb_get_property(c, 0, root, activeWindowAtom, XCB_ATOM_WINDOW, 0, 1);
  if (auto* reply = xcb_get_property_reply(c, cookie, nullptr)) {
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
      std::memcpy(&active, xcb_get_property_value(reply), sizeof active);
    std::free(reply);
  }
  return active;
}

XcbClipboardReads::XcbClipboardReads() {
  xcb_connection_t* c = xcbToolkitConnection(resourceMask_, root_);
  if (!c) return;
  connection_ = c;
  clipboard_ = xcbInternAtom(c, "CLIPBOARD");
  targets_ = xcbInternAtom(c, "TARGETS");
  timestamp_ = xcbInternAtom(c, "TIMESTAMP");
  multiple_ = xcbInternAtom(c, "MULTIPLE");
  activeWindow_ = xcbInternAtom(c, "_NET_ACTIVE_WINDOW");
  primary_ = XCB_ATOM_PRIMARY;
  available_ = clipboard_ != 0 && resourceMask_ != 0;
  if (available_) qGuiApp->installNativeEventFilter(this);
}

XcbClipboardReads::~XcbClipboardReads() {
  if (available_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

void XcbClipboardReads::reset() {
  reads_ = 0;
  targetClient_.reset();
}

void XcbClipboardReads::takePasteTarget() {
  if (!available_) return;
  const uint32_t window = xcbReceivingWindow(connection_, root_, activeWindow_);
  if (window)
    targetClient_ = clientOf(window);
  else
    targetClient_.reset();
}

// The target converting CLIPBOARD or PRIMARY to a data target is a read; TARGETS,
// TIMESTAMP and MULTIPLE are only questions about what we hold.
bool XcbClipboardReads::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST) return false;
  auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
  if ((request->selection == clipboard_ || request->selection == primary_) && request->target != targets_ &&
      request->target != timestamp_ && request->target != multiple_ && targetClient_ &&
      clientOf(request->requestor) == *targetClient_) {
    ++reads_;
  }
  return false;
}

}  // namespace corvane
