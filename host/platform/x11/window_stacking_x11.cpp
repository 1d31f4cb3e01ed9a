#include "platform/x11/window_stacking_x11.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>

#include "platform/x11/x11_support.hpp"

namespace corvane {

void X11WindowStacking::Closer::operator()(_XDisplay* d) const { XCloseDisplay(d); }

X11WindowStacking::X11WindowStacking(const std::string& display)
    : dpy_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
  if (!dpy_) return;
  surviveDisplayLoss(dpy_.get());
  int event = 0, error = 0;
  shape_ = XShapeQueryExtension(dpy_.get(), &event, &error);
}

void X11WindowStacking::setInputRegion(uintptr_t nativeWindow, std::optional<IntRect> region) {
  std::lock_guard lock(mu_);
  if (!dpy_ || !shape_ || !nativeWindow) return;
  X11ErrorTrap trap(dpy_.get());  // a window that vanished must not end the process
  const Window w = static_cast<Window>(nativeWindow);
  if (!region) {
    XShapeCombineMask(dpy_.get(), w, ShapeInput, 0, 0, None, ShapeSet);
  } else {
    XRectangle rect{static_cast<short>(region->x), static_cast<short>(region->y),
                    static_cast<unsigned short>(region->width > 0 ? region->width : 0),
                    static_cast<unsigned short>(region->height > 0 ? region->height : 0)};
    const int count = rect.width && rect.height ? 1 : 0;
    XShapeCombineRectangles(dpy_.get(), w, ShapeInput, 0, 0, &rect, count, ShapeSet, Unsorted);
  }
  trap.syncFailed();
}

void X11WindowStacking::addNetWmState(unsigned long w, const char* first, const char* second) {
  Display* d = dpy_.get();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  ev.xclient.data.l[1] = static_cast<long>(XInternAtom(d, first, False));
  ev.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(d, second, False)) : 0;
  ev.xclient.data.l[3] = 1;  // normal application
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

void X11WindowStacking::keepAbove(uintptr_t nativeWindow) {
  std::lock_guard lock(mu_);
  if (!dpy_ || !nativeWindow) return;
  X11ErrorTrap trap(dpy_.get());  // a window that vanished must not end the process
  const Window w = static_cast<Window>(nativeWindow);
  addNetWmState(w, "_NET_WM_STATE_ABOVE", nullptr);
  XRaiseWindow(dpy_.get(), w);
  trap.syncFailed();
}

void X11WindowStacking::skipTaskbar(uintptr_t nativeWindow) {
  std::lock_guard lock(mu_);
  if (!dpy_ || !nativeWindow) return;
  X11ErrorTrap trap(dpy_.get());  // a window that vanished must not end the process
  addNetWmState(static_cast<Window>(nativeWindow), "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
  trap.syncFailed();
}

}  // namespace corvane
