#include "platform/x11/display.hpp"

#include <atomic>
#include <map>
#include <mutex>

namespace corvane {

namespace {

std::mutex trapMu;
// Registered displays → (nesting count, error seen).
std::map<Display*, std::pair<int, bool>> trapped;
XErrorHandler previousHandler = nullptr;

int dispatchError(Display* display, XErrorEvent* event) {
  XErrorHandler forward = nullptr;
  {
    std::lock_guard lock(trapMu);
    auto it = trapped.find(display);
    if (it != trapped.end()) {
      it->second.second = true;
      return 0;
    }
    forward = previousHandler;
  }
  return forward ? forward(display, event) : 0;
}

// Another component may have swapped the handler since; put ours back on top
// and remember what it displaced, so foreign errors still reach it.
void ensureInstalled() {
  XErrorHandler prev = XSetErrorHandler(dispatchError);
  if (prev != dispatchError) previousHandler = prev;
}

}  // namespace

namespace {
std::atomic<bool> displayLost{false};

void onDisplayLost(Display*, void*) { displayLost.store(true); }

std::atomic<void (*)()> lossHandler{nullptr};

int onIoError(Display*) {
  displayLost.store(true);
  if (auto end = lossHandler.load()) end();
  return 0;  // then the connection's exit handler decides
}
}  // namespace

void setX11DisplayLossHandler(void (*end)()) {
  lossHandler.store(end);
  XSetIOErrorHandler(onIoError);
}

void surviveDisplayLoss(Display* display) {
  if (display) XSetIOErrorExitHandler(display, onDisplayLost, nullptr);
}

bool x11DisplayLost() { return displayLost.load(); }

DisplayHandle openDisplay(const std::string& name) {
  DisplayHandle display(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
  surviveDisplayLoss(display.get());
  return display;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
  std::lock_guard lock(trapMu);
  auto& entry = trapped[display_];
  if (entry.first++ == 0) entry.second = false;
  ensureInstalled();
}

X11ErrorTrap::~X11ErrorTrap() {
  // Errors of requests still in flight must land while the display is trapped.
  XSync(display_, False);
  std::lock_guard lock(trapMu);
  auto it = trapped.find(display_);
  if (it != trapped.end() && --it->second.first == 0) trapped.erase(it);
}

bool X11ErrorTrap::syncFailed() {
  {
    std::lock_guard lock(trapMu);
    ensureInstalled();
  }
  XSync(display_, False);
  std::lock_guard lock(trapMu);
  auto& entry = trapped[display_];
  const bool failed = entry.second;
  entry.second = false;
  return failed;
}

}  // namespace corvane
