#pragma once
// Clipboard reads on X11: every SelectionRequest for CLIPBOARD that asks for
// data (not TARGETS, TIMESTAMP or MULTIPLE) reaching the toolkit's own X
// connection is one read. Needs the running QGuiApplication on the xcb
// platform; elsewhere reads() is -1.
#include <QAbstractNativeEventFilter>
#include <cstdint>

#include "platform/clipboard_reads.hpp"

namespace corvane {

class XcbClipboardReads : public ClipboardReads, public QAbstractNativeEventFilter {
 public:
  // UI thread, once the application object exists.
  XcbClipboardReads();
  ~XcbClipboardReads() override;
  XcbClipboardReads(const XcbClipboardReads&) = delete;
  XcbClipboardReads& operator=(const XcbClipboardReads&) = delete;

  int reads() const override { return available_ ? reads_ : -1; }
  void reset() override { reads_ = 0; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool available_ = false;
  int reads_ = 0;
  uint32_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, multiple_ = 0;
};

}  // namespace corvane
