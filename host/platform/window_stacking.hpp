#pragma once
// Native window tricks the framework lacks: a pointer input region and
// keeping a never-focused window above other top-most windows.
#include <cstdint>
#include <optional>

namespace corvane {

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const IntRect&) const = default;
};

class WindowStacking {
 public:
  virtual ~WindowStacking() = default;
  // Pointer input is accepted only inside `region` (window coordinates,
  // physical pixels); an empty rectangle makes the window click-through;
  // nullopt restores normal input. Any thread.
  virtual void setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) = 0;
  // Raise above other windows and mark it above, without giving it the focus.
  // Any thread.
  virtual void keepAbove(uintptr_t nativeWindow) = 0;
  // Keep a mapped window out of the taskbar and pager. Any thread.
  virtual void skipTaskbar(uintptr_t nativeWindow) = 0;
  // Blocks until something may have hidden, covered or unmarked the window
  // (or a long safety interval passed, or wake() was called) and returns
  // true; returns false at once where the platform cannot tell, and the
  // caller polls instead. One waiting thread at a time.
  virtual bool waitForChange(uintptr_t nativeWindow) {
    (void)nativeWindow;
    return false;
  }
  // Ends a waitForChange early. Any thread.
  virtual void wake() {}
};

}  // namespace corvane
