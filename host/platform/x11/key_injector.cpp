#include "platform/x11/key_injector.hpp"

#include <X11/extensions/XTest.h>

#include "core/keysym_table.hpp"
#include "platform/x11/us_key_positions.hpp"
#include "platform/x11/display.hpp"

// Xlib defines Status as a macro; the project's Status type is meant below.
#undef Status

namespace corvane {

// UI thread. A connection per call, so the keycodes always come from the
// current keyboard mapping (a kept connection would need its MappingNotify
// events processed). Every keycode is resolved before the first key is sent,
// so a key missing from the layout sends nothing at all.
Status X11KeyInjector::send(const std::vector<KeyStroke>& strokes) {
  const Error failed{"XTest could not send the keystrokes"};
  DisplayHandle display = openDisplay(display_);
  if (!display) return failed;
  Display* d = display.get();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return failed;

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
  if (trap.syncFailed()) return failed;
  return okStatus();
}

}  // namespace corvane
