#pragma once
// Clipboard reads on X11: a SelectionRequest for CLIPBOARD (or PRIMARY,
// which we hold only after putting a Shift+Insert paste there) that asks for
// data (not TARGETS, TIMESTAMP or MULTIPLE), reaching the toolkit's own X
// connection from the paste target's client, is one read. The client of a
// window is the high part of its id (the server gives every client its own
// range, the same size for all: the setup's resource id mask), so the
// requestor window of a read and the window the paste went to are matched
// by client without a round trip per read. Needs the running
// QGuiApplication on the xcb platform; elsewhere reads() is -1.
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <optional>

#include "platform/clipboard_reads.hpp"

struct xcb_connection_t;

namespace corvane {

// The toolkit's own X connection (null off the xcb platform), with the
// server's client id mask and the root window of its first screen.
xcb_connection_t* xcbToolkitConnection(uint32_t& resourceMask, uint32_t& root);
// The atom of that name; 0 when the server gives none.
uint32_t xcbInternAtom(xcb_connection_t* c, const char* name);
// The window keys go to: the focus window, or the EWMH active window
// (`activeWindowAtom`) when the focus is on no client's window (none, the
// pointer's root, the root itself); 0 if neither.
uint32_t xcbReceivingWindow(xcb_connection_t* c, uint32_t root, uint32_t activeWindowAtom);

class XcbClipboardReads : public ClipboardReads, public QAbstractNativeEventFilter {
 public:
  // UI thread, once the application object exists.
  XcbClipboardReads();
  ~XcbClipboardReads() override;
  XcbClipboardReads(const XcbClipboardReads&) = delete;
  XcbClipboardReads& operator=(const XcbClipboardReads&) = delete;

  int reads() const override { return available_ ? reads_ : -1; }
  void reset() override;
  void takePasteTarget() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  uint32_t clientOf(uint32_t window) const { return window & ~resourceMask_; }
  xcb_connection_t* connection_ = nullptr;
  bool available_ = false;
  int reads_ = 0;
  std::optional<uint32_t> targetClient_;
  uint32_t resourceMask_ = 0, root_ = 0;
  uint32_t clipboard_ = 0, primary_ = 0, targets_ = 0, timestamp_ = 0, multiple_ = 0, activeWindow_ = 0;
};

}  // namespace corvane
