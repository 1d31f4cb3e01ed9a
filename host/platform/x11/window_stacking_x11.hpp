#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/window_stacking.hpp"

// Xlib stays out of headers: it defines macros (Status, Bool, None) that
// clash with ordinary C++ names.
struct _XDisplay;

namespace corvane {

// Input shapes and stacking through a connection of our own, so the hook and
// keeper threads never touch the toolkit's connection.
class X11WindowStacking : public WindowStacking {
 public:
  explicit X11WindowStacking(const std::string& display);
  void setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) override;
  void keepAbove(uintptr_t nativeWindow) override;
  void skipTaskbar(uintptr_t nativeWindow) override;

 private:
  struct Closer {
    void operator()(_XDisplay* d) const;
  };
  // Asks the window manager to add one or two _NET_WM_STATE atoms.
  void addNetWmState(unsigned long window, const char* first, const char* second);
  std::mutex mu_;  // Xlib connections are not shared between threads unguarded
  std::unique_ptr<_XDisplay, Closer> dpy_;
  bool shape_ = false;
};

}  // namespace corvane
