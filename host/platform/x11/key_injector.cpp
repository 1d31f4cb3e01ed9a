#include "platform/x11/key_injector.hpp"

#include <X11/extensions/XTest.h>

#include "core/keysym_table.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/us_key_positions.hpp"

// Xlib defines Status as a macro; the project's Status type is meant below.
#undef Status

namespace corvane {

// UI thread. The connection is kept: opening one costs a round trip or
// more per request, on the way from the paste command to the keystroke. The
// keycodes still come from the current keyboard mapping: the server tells
// every client of a mapping change (MappingNotify), and the events that came
// in since the last call are read before the keycodes are looked up.
Display* X11KeyInjector::connection() {
  if (!connection_) {
    DisplayHandle opened = openDisplay(display_);
    if (!opened) return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(opened.get(), &event, &error, &major, &minor)) return nullptr;
    connection_ = std::shared_ptr<Display>(opened.release(), DisplayCloser{});
  }
  Display* d = connection_.get();
  while (XPending(d) > 0) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MappingNotify) XRefreshKeyboardMapping(&e.xmapping);
  }
  return d;
}

// Every keycode is resolved before the first key is sent, so a key missing
// from the layout sends nothing at all.
Status X11KeyInjector::send(const std::vector<KeyStroke>& strokes) {
  const Error failed{"XTest could not send the keystrokes"};
  Display* d = connection();
  if (!d) return failed;

  std::vector<KeyCode> codes;
  codes.reserve(strokes.size());
  for (const KeyStroke& stroke : strokes) {
    const uint32_t sym = keysymFromVirtualKey(stroke.vk);
    KeyCode code = sym ? XKeysymToKeycode(d, sym) : 0;
    // A layout without Latin letters: the key in the letter's US position.
    if (!code) code = static_cast<KeyCode>(usPositionKeycode(stroke.vk));
    if (!code) return failed;
    codes.push_back(code);
  }

  X11ErrorTrap trap(d);
  for (std::size_t i = 0; i < strokes.size(); ++i)
    if (!XTestFakeKeyEvent(d, codes[i], strokes[i].down ? True : False, CurrentTime)) return failed;
  if (trap.syncFailed()) {
    connection_.reset();  // a fresh one next time
    return failed;
  }
  return okStatus();
}

}  // namespace corvane
