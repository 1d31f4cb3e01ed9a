#pragma once
// Shared Xlib plumbing for the X11 backends: an owning Display handle and a
// per-display error trap. Each Display* is used by one thread only.
#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace corvane {

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// "" opens $DISPLAY. Null when no X server answers.
// Opens a connection that survives the loss of the X server: Xlib's default
// is to end the process from whichever thread noticed, in the middle of the
// other threads' work. Here the connection only goes dead (every later call
// fails) and x11DisplayLost() turns true; the toolkit ends the program in
// order on the UI thread.
DisplayHandle openDisplay(const std::string& name);
void surviveDisplayLoss(Display* display);
bool x11DisplayLost();
// Xlib's I/O error handler for every connection of the process (the
// toolkit's included): calls `end`, which must not return.
void setX11DisplayLossHandler(void (*end)());

// While alive, protocol errors on `display` are recorded instead of reaching
// Xlib's default handler (which ends the process); errors on other displays
// (Qt's, other backends') go on to whichever handler was installed before.
// Xlib's error handler is process-global, so the trap installs one shared
// dispatcher and only ever handles displays registered here.
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Round-trips to the server, then reports whether an error arrived since
  // the last call (or since construction), and forgets it.
  bool syncFailed();

 private:
  Display* display_;
};

}  // namespace corvane
