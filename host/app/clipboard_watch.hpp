#pragma once
// Counts how often other applications have read the text we put on the
// clipboard, so a page can wait for the paste to be taken before it puts
// the user's old clipboard text back. UI thread only.
#include <QAbstractNativeEventFilter>
#include <cstdint>

namespace corvane {

class ClipboardWatch : public QAbstractNativeEventFilter {
 public:
  // Installs itself on the application when the window system is X11;
  // elsewhere reads() stays 0 and `available()` is false.
  ClipboardWatch();
  ~ClipboardWatch() override;

  bool available() const { return available_; }
  // Data reads of our clipboard since the last reset().
  int reads() const { return reads_; }
  void reset() { reads_ = 0; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  bool available_ = false;
  int reads_ = 0;
  uint32_t clipboard_ = 0, targets_ = 0, timestamp_ = 0, multiple_ = 0;
};

}  // namespace corvane
