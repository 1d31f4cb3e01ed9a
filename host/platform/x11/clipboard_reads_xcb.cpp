#include "platform/x11/clipboard_reads_xcb.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace corvane {
namespace {

uint32_t internAtom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

XcbClipboardReads::XcbClipboardReads() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  clipboard_ = internAtom(c, "CLIPBOARD");
  targets_ = internAtom(c, "TARGETS");
  timestamp_ = internAtom(c, "TIMESTAMP");
  multiple_ = internAtom(c, "MULTIPLE");
  available_ = clipboard_ != 0;
  if (available_) qGuiApp->installNativeEventFilter(this);
}

XcbClipboardReads::~XcbClipboardReads() {
  if (available_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

// Another client converting CLIPBOARD to a data target is a read; TARGETS,
// TIMESTAMP and MULTIPLE are only questions about what we hold.
bool XcbClipboardReads::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST) return false;
  auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
  if (request->selection == clipboard_ && request->target != targets_ && request->target != timestamp_ &&
      request->target != multiple_) {
    ++reads_;
  }
  return false;
}

}  // namespace corvane
