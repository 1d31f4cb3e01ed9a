// The keyboard hook thread and what the hotkey dispatcher asks of the app.
#include "app/host.hpp"
#include "app/ui_call.hpp"

namespace corvane {
namespace {

class DispatchSink : public KeyEventSink {
 public:
  DispatchSink(HotkeyDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  void onKeyEvent(const RawKeyEvent& event) override { dispatcher_.onKeyEvent(event); }

 private:
  HotkeyDispatcher& dispatcher_;
};

}  // namespace

// Hook thread: runs until stopThreads().
void Host::hookLoop() {
  DispatchSink sink(dispatcher_);
  platform_.keyHook->setSwallowed(HotkeyDispatcher::swallowedBindings(dispatcher_.hotkeys()));
  platform_.keyHook->run(sink);
}

// Hook thread. Queued, so events reach the page in key order.
void Host::emitToMain(const char* event) {
  const QString name = QString::fromUtf8(event);
  postToUi(this, [this, name] { emitTo("main", name, nullptr); });
}

// Hook thread. Never waits: the flag follows the overlay's show and hide
// events on the UI thread.
bool Host::overlayVisible() { return overlayShown_.load(); }

void Host::hideOverlayAndFocusMain() {
  postToUi(this, [this] {
    if (AppWindow* overlay = window("overlay")) overlay->hide();
    focusMain();
  });
}

}  // namespace corvane
