#include "platform/x11/key_injector.hpp"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "core/keysym_table.hpp"
#include "core/utf16.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/us_key_positions.hpp"

// Xlib defines Status as a macro; the project's Status type is meant below.
#undef Status

namespace corvane {
namespace {

// A connection to the display with XTEST on it; null when either is missing.
DisplayHandle openXTestDisplay(const std::string& name) {
  DisplayHandle display = openDisplay(name);
  int event = 0, error = 0, major = 0, minor = 0;
  if (display && !XTestQueryExtension(display.get(), &event, &error, &major, &minor)) display.reset();
  return display;
}

}  // namespace

// UI thread. The connection is kept: opening one costs a round trip or
// more per request, on the way from the paste command to the keystroke. The
// keycodes still come from the current keyboard mapping: the server tells
// every client of a mapping change (MappingNotify), and the events that came
// in since the last call are read before the keycodes are looked up.
Display* X11KeyInjector::connection() {
  if (!connection_) {
    DisplayHandle opened = openXTestDisplay(display_);
    if (!opened) return nullptr;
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

namespace corvane {
namespace {

// How long the spare keys keep their borrowed symbols after the last of
// them was typed: the applications look a key up when they handle its event,
// after the keyboard-mapping notice that came before it, so the symbols must
// still be there when a busy application gets to the events.
constexpr auto kRemapSettle = std::chrono::milliseconds(150);
// Characters sent between two round trips to the server.
constexpr std::size_t kTypeBatch = 64;

struct KeyChoice {
  KeyCode code = 0;
  bool shift = false;
};

// The keysym X uses for a code point: Latin-1 keysyms equal their code
// point, everything else has the Unicode keysym range.
KeySym keysymOfCodePoint(char32_t cp) {
  if (cp == U'\n') return XK_Return;
  if (cp == U'\t') return XK_Tab;
  if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff)) return cp;
  return 0x01000000 | cp;
}

// The layout's keys by the code point they type in the active group, at the
// levels reached with no modifier or with Shift alone. Caps Lock turns the
// Shift of letter keys around.
class LayoutKeys {
 public:
  explicit LayoutKeys(Display* d) {
    xkb_ = XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb_) return;
    XkbStateRec state{};
    XkbGetState(d, XkbUseCoreKbd, &state);
    const bool capsLocked = state.locked_mods & LockMask;
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
      const int groups = XkbKeyNumGroups(xkb_, code);
      if (groups == 0) {
        spare_.push_back(static_cast<KeyCode>(code));
        continue;
      }
      const int group = state.group < groups ? state.group : 0;
      XkbKeyTypePtr type = XkbKeyKeyType(xkb_, code, group);
      for (int level = 0; level < type->num_levels && level < 2; ++level) {
        bool shift = level == 1;
        if (level == 1 && !levelNeedsShiftOnly(type, level)) continue;
        const KeySym sym = XkbKeySymEntry(xkb_, code, level, group);
        if (sym == NoSymbol) continue;
        KeySym lower = 0, upper = 0;
        XConvertCase(sym, &lower, &upper);
        if (capsLocked && lower != upper) shift = !shift;
        byKeysym_.try_emplace(sym, KeyChoice{static_cast<KeyCode>(code), shift});
      }
    }
  }
  ~LayoutKeys() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
  }
  LayoutKeys(const LayoutKeys&) = delete;
  LayoutKeys& operator=(const LayoutKeys&) = delete;

  bool loaded() const { return xkb_ != nullptr; }
  std::optional<KeyChoice> find(KeySym sym) const {
    const auto it = byKeysym_.find(sym);
    if (it == byKeysym_.end()) return std::nullopt;
    return it->second;
  }
  const std::vector<KeyCode>& spareKeys() const { return spare_; }

 private:
  static bool levelNeedsShiftOnly(XkbKeyTypePtr type, int level) {
    for (int i = 0; i < type->map_count; ++i) {
      const XkbKTMapEntryRec& entry = type->map[i];
      if (entry.active && entry.level == level && entry.mods.mask == ShiftMask) return true;
    }
    return false;
  }

  XkbDescPtr xkb_ = nullptr;
  std::map<KeySym, KeyChoice> byKeysym_;
  std::vector<KeyCode> spare_;
};

std::vector<KeySym> keysymsOf(const std::string& utf8) {
  std::vector<KeySym> out;
  const std::string_view text(utf8);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decodeUtf8At(text, pos);
    if (cp == U'\r') continue;  // a CR LF pair is one line break
    if (cp < 0x20 && cp != U'\n' && cp != U'\t') continue;
    if (cp == 0x7f) continue;
    out.push_back(keysymOfCodePoint(cp));
  }
  return out;
}

}  // namespace

// UI thread. One connection for the whole text; the layout is read once.
// The text goes in runs: each run borrows at most as many spare keys as
// there are for the characters the layout lacks, types, waits for the
// applications to have looked the borrowed keys up, and empties them again,
// so the keyboard mapping is left as it was found even when a send fails.
Status X11KeyInjector::typeText(const std::string& utf8) {
  const Error failed{"XTest could not type the text"};
  DisplayHandle display = openXTestDisplay(display_);
  if (!display) return failed;
  Display* d = display.get();
  int xkbOpcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  if (!XkbQueryExtension(d, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) return failed;
  const LayoutKeys layout(d);
  if (!layout.loaded()) return failed;
  const KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
  const std::vector<KeySym> syms = keysymsOf(utf8);

  X11ErrorTrap trap(d);
  std::size_t next = 0;
  while (next < syms.size()) {
    // The run: as far as the spare keys reach for the missing characters.
    std::map<KeySym, KeyCode> borrowed;
    std::vector<KeyChoice> keys;
    std::size_t end = next;
    for (; end < syms.size(); ++end) {
      if (auto key = layout.find(syms[end])) {
        if (key->shift && !shiftCode) return Error{"no Shift key on this keyboard to type the text"};
        keys.push_back(*key);
        continue;
      }
      auto it = borrowed.find(syms[end]);
      if (it == borrowed.end()) {
        if (borrowed.size() == layout.spareKeys().size()) break;
        it = borrowed.emplace(syms[end], layout.spareKeys()[borrowed.size()]).first;
      }
      keys.push_back({it->second, false});
    }
    if (end == next) return Error{"no spare key to type characters this keyboard layout lacks"};

    for (const auto& [sym, code] : borrowed) {
      KeySym both[2] = {sym, sym};
      XChangeKeyboardMapping(d, code, 2, both, 1);
    }
    if (!borrowed.empty()) XSync(d, False);
    bool sent = true;
    for (std::size_t i = 0; i < keys.size() && sent; ++i) {
      const KeyChoice& key = keys[i];
      if (key.shift) sent = XTestFakeKeyEvent(d, shiftCode, True, CurrentTime);
      sent = sent && XTestFakeKeyEvent(d, key.code, True, CurrentTime) &&
             XTestFakeKeyEvent(d, key.code, False, CurrentTime);
      if (key.shift) sent = XTestFakeKeyEvent(d, shiftCode, False, CurrentTime) && sent;
      if ((i + 1) % kTypeBatch == 0) XSync(d, False);
    }
    XSync(d, False);
    if (!borrowed.empty()) {
      std::this_thread::sleep_for(kRemapSettle);
      for (const auto& [sym, code] : borrowed) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, code, 2, none, 1);
      }
      XSync(d, False);
    }
    if (!sent || trap.syncFailed()) return failed;
    next = end;
  }
  return okStatus();
}

}  // namespace corvane
