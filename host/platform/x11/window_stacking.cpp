#include "platform/x11/window_stacking.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/x11/display.hpp"

namespace corvane {

void X11WindowStacking::Closer::operator()(_XDisplay* d) const { XCloseDisplay(d); }

X11WindowStacking::X11WindowStacking(const std::string& display)
    : dpy_(XOpenDisplay(display.empty() ? nullptr : display.c_str())), displayName_(display) {
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe_[0] = wakePipe_[1] = -1;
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

namespace {

// A 32-bit list property of `window` (atoms or window ids); empty when absent.
std::vector<unsigned long> listProperty(Display* d, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib widens format 32 to long
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

bool isSubset(const std::vector<unsigned long>& part, const std::vector<unsigned long>& whole) {
  for (unsigned long w : part)
    if (std::find(whole.begin(), whole.end(), w) == whole.end()) return false;
  return true;
}

}  // namespace

bool X11WindowStacking::hasNetWmState(unsigned long w, const char* first, const char* second) {
  Display* d = dpy_.get();
  const auto states = listProperty(d, w, "_NET_WM_STATE", XA_ATOM);
  const auto has = [&](const char* name) {
    return std::find(states.begin(), states.end(), XInternAtom(d, name, False)) != states.end();
  };
  return has(first) && (!second || has(second));
}

std::optional<std::vector<unsigned long>> X11WindowStacking::windowsAbove(unsigned long w) {
  Display* d = dpy_.get();
  const auto stack = listProperty(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  const auto at = std::find(stack.begin(), stack.end(), w);
  if (at == stack.end()) return std::nullopt;
  return std::vector<unsigned long>(at + 1, stack.end());
}

// Raises in a row that leave the same windows above before keepAbove takes
// them for windows the manager keeps higher and stops raising.
constexpr int kRaisesBeforeYielding = 3;

void X11WindowStacking::keepAbove(uintptr_t nativeWindow) {
  std::lock_guard lock(mu_);
  if (!dpy_ || !nativeWindow) return;
  X11ErrorTrap trap(dpy_.get());  // a window that vanished must not end the process
  const Window w = static_cast<Window>(nativeWindow);
  const auto above = windowsAbove(w);
  const bool keptAbove = hasNetWmState(w, "_NET_WM_STATE_ABOVE", nullptr);
  if (above && keptAbove && above->empty()) {
    trap.syncFailed();
    return;  // on top already
  }
  Raised& r = raised_[w];
  if (above && keptAbove) {
    // What is still above after raises of ours, nothing new among it, is
    // what the manager keeps higher: after a few raises in a row that left
    // the same windows there, the window is left where it is. One look is
    // not enough: a window its own program raised again just after our raise
    // looks the same once, and would win for good.
    if (isSubset(*above, r.aboveBefore)) {
      r.raisesLeavingIt = r.aboveAfter == *above ? r.raisesLeavingIt + 1 : 1;
      r.aboveAfter = *above;
    } else {
      r.raisesLeavingIt = 0;
      r.aboveAfter.reset();
    }
    if (r.raisesLeavingIt >= kRaisesBeforeYielding) {
      trap.syncFailed();
      return;
    }
  }
  addNetWmState(w, "_NET_WM_STATE_ABOVE", nullptr);
  XRaiseWindow(dpy_.get(), w);
  r.aboveBefore = above.value_or(std::vector<unsigned long>{});
  if (trap.syncFailed()) raised_.erase(w);
}

void X11WindowStacking::skipTaskbar(uintptr_t nativeWindow) {
  std::lock_guard lock(mu_);
  if (!dpy_ || !nativeWindow) return;
  X11ErrorTrap trap(dpy_.get());  // a window that vanished must not end the process
  const Window w = static_cast<Window>(nativeWindow);
  if (!hasNetWmState(w, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"))
    addNetWmState(w, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
  trap.syncFailed();
}

X11WindowStacking::~X11WindowStacking() {
  for (int fd : wakePipe_)
    if (fd >= 0) close(fd);
}

// The safety interval of waitForChange: a change the events did not show is
// still caught within it.
constexpr int kWatchRecheckMs = 30000;

bool X11WindowStacking::waitForChange(uintptr_t nativeWindow) {
  if (wakePipe_[0] < 0 || !nativeWindow) return false;
  if (!watch_) {
    watch_.reset(XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()));
    if (!watch_) return false;
    surviveDisplayLoss(watch_.get());
  }
  Display* d = watch_.get();
  const Window w = static_cast<Window>(nativeWindow);
  if (w != watched_) {
    X11ErrorTrap trap(d);
    // The root's properties hold the manager's stacking list; the window's
    // hold its states, and its structure events tell an unmap.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XSelectInput(d, w, PropertyChangeMask | StructureNotifyMask);
    if (trap.syncFailed()) return false;
    watched_ = w;
  }
  // Events already queued (the echo of the caller's own requests among
  // them) end the wait at once: the caller looks again and finds all well.
  if (XEventsQueued(d, QueuedAfterFlush) == 0) {
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    poll(fds, 2, kWatchRecheckMs);
  }
  char buf[64];
  while (read(wakePipe_[0], buf, sizeof buf) > 0) {
  }
  if (x11DisplayLost()) return false;
  while (XEventsQueued(d, QueuedAfterReading) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
  }
  return true;
}

void X11WindowStacking::wake() {
  if (wakePipe_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const auto n = write(wakePipe_[1], &byte, 1);
  }
}

}  // namespace corvane
