#pragma once
// The pill's window tricks, the Windows way: never activated
// (WS_EX_NOACTIVATE), placed top-most without activation
// (SetWindowPos(HWND_TOPMOST)), and pointer input limited to a band by
// answering WM_NCHITTEST from a window procedure installed on the window and
// on each of its child windows (the web view creates its own). Outside the
// band the answer is HTTRANSPARENT; a window that ignores the pointer
// altogether is also made WS_EX_TRANSPARENT, so clicks reach other
// applications below it.
#include "platform/window_stacking.hpp"

namespace corvane {

class Win32WindowStacking : public WindowStacking {
 public:
  void setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) override;
  void keepAbove(uintptr_t nativeWindow) override;
  void skipTaskbar(uintptr_t nativeWindow) override;
};

}  // namespace corvane
