#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_stacking.hpp"

// Xlib stays out of headers: it defines macros (Status, Bool, None) that
// clash with ordinary C++ names.
struct _XDisplay;

namespace corvane {

// Input shapes and stacking through a connection of our own, so the hook and
// keeper threads never touch the toolkit's connection. keepAbove and
// skipTaskbar are called every few seconds for the pill: they read the
// window manager's state first and ask it for nothing when the window is
// already marked and nothing new covers it, so an idle desktop sees no
// traffic (each request makes the manager restack and notify every client).
// waitForChange listens on a second connection of its own for what can
// undo that: the manager's stacking list changing, or the window's state
// changing or the window being unmapped.
class X11WindowStacking : public WindowStacking {
 public:
  explicit X11WindowStacking(const std::string& display);
  void setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) override;
  void keepAbove(uintptr_t nativeWindow) override;
  void skipTaskbar(uintptr_t nativeWindow) override;
  bool waitForChange(uintptr_t nativeWindow) override;
  void wake() override;
  ~X11WindowStacking() override;

 private:
  struct Closer {
    void operator()(_XDisplay* d) const;
  };
  // Asks the window manager to add one or two _NET_WM_STATE atoms.
  void addNetWmState(unsigned long window, const char* first, const char* second);
  // Whether the window's _NET_WM_STATE holds both atoms (`second` may be null).
  bool hasNetWmState(unsigned long window, const char* first, const char* second);
  // The managed windows stacked above `window`, bottom to top, from the window
  // manager's stacking list; nullopt when the manager keeps no such list or
  // does not list the window.
  std::optional<std::vector<unsigned long>> windowsAbove(unsigned long window);

  // What keepAbove knows about a window it raised: the windows that stayed
  // above it afterwards (docks, panels the manager keeps higher), and after
  // how many raises in a row that same set was still above.
  struct Raised {
    std::vector<unsigned long> aboveBefore;
    std::optional<std::vector<unsigned long>> aboveAfter;
    int raisesLeavingIt = 0;
  };

  std::mutex mu_;  // Xlib connections are not shared between threads unguarded
  std::unique_ptr<_XDisplay, Closer> dpy_;
  bool shape_ = false;
  std::map<unsigned long, Raised> raised_;

  // The waiting thread's own: its connection, opened on first use, and the
  // window it selected events on.
  std::string displayName_;
  std::unique_ptr<_XDisplay, Closer> watch_;
  unsigned long watched_ = 0;
  int wakePipe_[2] = {-1, -1};
};

}  // namespace corvane
