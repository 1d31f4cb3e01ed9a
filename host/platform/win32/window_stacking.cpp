#include "platform/win32/window_stacking.hpp"

#include <windows.h>

#include <map>
#include <mutex>

namespace corvane {
namespace {

// The window procedure has no context pointer, so what it needs lives here:
// for every subclassed window its previous procedure and its top window, and
// for every top window its input region. Held only for look-ups; previous
// procedures are called after the lock is released.
struct Subclassed {
  WNDPROC previous = nullptr;
  HWND top = nullptr;
};
std::mutex gMu;
std::map<HWND, Subclassed> gWindows;
std::map<HWND, std::optional<IntRect>> gRegions;

LRESULT CALLBACK hitTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = nullptr;
  HWND top = nullptr;
  std::optional<IntRect> region;
  {
    std::lock_guard lock(gMu);
    auto it = gWindows.find(window);
    if (it != gWindows.end()) {
      previous = it->second.previous;
      top = it->second.top;
      auto r = gRegions.find(top);
      if (r != gRegions.end()) region = r->second;
    }
  }
  if (message == WM_NCHITTEST && top && region) {
    if (region->width <= 0 || region->height <= 0) return HTTRANSPARENT;
    POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(top, &p);
    const bool inside = p.x >= region->x && p.x < region->x + region->width && p.y >= region->y &&
                        p.y < region->y + region->height;
    if (!inside) return HTTRANSPARENT;
    if (window == top) return HTCLIENT;
  }
  if (previous) return CallWindowProcW(previous, window, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

void subclass(HWND window, HWND top) {
  std::lock_guard lock(gMu);
  if (gWindows.count(window)) return;
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  if (current == &hitTestProc) return;
  gWindows[window] = {current, top};
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hitTestProc));
}

BOOL CALLBACK subclassChild(HWND child, LPARAM top) {
  subclass(child, reinterpret_cast<HWND>(top));
  return TRUE;
}

void setExStyle(HWND window, LONG_PTR add, LONG_PTR remove) {
  const LONG_PTR before = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const LONG_PTR after = (before | add) & ~remove;
  if (after == before) return;
  SetWindowLongPtrW(window, GWL_EXSTYLE, after);
  // A window that just became layered is drawn only once it has attributes.
  if ((add & WS_EX_LAYERED) && !(before & WS_EX_LAYERED))
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
}

}  // namespace

// Any thread. Child windows created later are picked up by the next call
// (the pill's keeper calls keepAbove every few seconds).
void Win32WindowStacking::setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) {
  HWND window = reinterpret_cast<HWND>(nativeWindow);
  if (!IsWindow(window)) return;
  {
    std::lock_guard lock(gMu);
    gRegions[window] = region;
  }
  subclass(window, window);
  EnumChildWindows(window, &subclassChild, reinterpret_cast<LPARAM>(window));
  const bool ignoresPointer = region && (region->width <= 0 || region->height <= 0);
  if (ignoresPointer) {
    setExStyle(window, WS_EX_LAYERED | WS_EX_TRANSPARENT, 0);
  } else {
    setExStyle(window, 0, WS_EX_TRANSPARENT);
  }
}

// Any thread. Only the first call (from the window's thread) changes its
// style; later calls from other threads only queue the placement.
void Win32WindowStacking::keepAbove(uintptr_t nativeWindow) {
  HWND window = reinterpret_cast<HWND>(nativeWindow);
  if (!IsWindow(window)) return;
  setExStyle(window, WS_EX_NOACTIVATE, 0);
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE;
  // From the keyboard hook or the pill keeper: queue the change for the
  // window's own thread rather than wait for it.
  if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) flags |= SWP_ASYNCWINDOWPOS;
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
  EnumChildWindows(window, &subclassChild, reinterpret_cast<LPARAM>(window));
}

// Any thread. A tool window has no taskbar button.
void Win32WindowStacking::skipTaskbar(uintptr_t nativeWindow) {
  HWND window = reinterpret_cast<HWND>(nativeWindow);
  if (!IsWindow(window)) return;
  setExStyle(window, WS_EX_TOOLWINDOW, WS_EX_APPWINDOW);
}

}  // namespace corvane
