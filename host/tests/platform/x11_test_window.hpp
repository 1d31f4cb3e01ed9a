#pragma once
// A plain Xlib window for the backend tests: mapped, focused, and recording
// the key events that reach it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>
#undef Status

namespace corvane::testing {

struct SeenKey {
  int type;  // KeyPress or KeyRelease
  unsigned keycode;
  unsigned state;
};

class TestWindow {
 public:
  explicit TestWindow(Display* d) : d_(d) {
    window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(d_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(d_, window_);
    for (XEvent ev;;) {  // wait until it is viewable before taking the focus
      XWindowEvent(d_, window_, StructureNotifyMask, &ev);
      if (ev.type == MapNotify) break;
    }
    XSetInputFocus(d_, window_, RevertToParent, CurrentTime);
    XSync(d_, False);
  }
  ~TestWindow() {
    XDestroyWindow(d_, window_);
    XSync(d_, False);
  }
  Window id() const { return window_; }

  // Collects what has arrived, after a round trip so events sent before the
  // call are in.
  std::vector<SeenKey> drain() {
    XSync(d_, False);
    std::vector<SeenKey> out;
    XEvent ev;
    while (XCheckWindowEvent(d_, window_, KeyPressMask | KeyReleaseMask, &ev))
      out.push_back({ev.type, ev.xkey.keycode, ev.xkey.state});
    return out;
  }

 private:
  Display* d_;
  Window window_;
};

inline unsigned keycodeOf(Display* d, KeySym sym) { return XKeysymToKeycode(d, sym); }

// Presses (or releases) keys through XTEST on the test's own connection.
inline void fakeKey(Display* d, KeySym sym, bool down) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
  XSync(d, False);
}

inline void tap(Display* d, KeySym sym) {
  fakeKey(d, sym, true);
  fakeKey(d, sym, false);
}

template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace corvane::testing
