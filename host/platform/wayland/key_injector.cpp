#include "platform/wayland/key_injector.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

#include "core/keysym_table.hpp"
#include "core/utf16.hpp"
#include "platform/wayland/connection.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace corvane {
namespace {

// A memory file holding the keymap text with its terminating zero, as
// wl_keyboard's xkb_v1 format wants it; -1 on failure.
int keymapFile(const char* text, std::size_t size) {
  const int fd = memfd_create("corvane-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, text + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

uint32_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

WaylandKeyInjector::WaylandKeyInjector(std::shared_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {
  if (!connection_->connected() || !connection_->virtualKeyboards() || !connection_->seat()) return;
  context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context_) return;
  // A plain US map: the shortcuts are sent by key, and applications read
  // Ctrl+C/Ctrl+V from the key's keysym in the map of the keyboard that
  // sent it, which is this one.
  const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap_) return;
  state_ = xkb_state_new(keymap_);
  char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!state_ || !text) {
    std::free(text);
    return;
  }
  usKeymap_ = text;
  std::free(text);
  keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_->virtualKeyboards(),
                                                                      connection_->seat());
  if (!uploadKeymap(usKeymap_)) {
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    keyboard_ = nullptr;
    return;
  }
  // A compositor that refuses us (the manager's "unauthorized") closes the
  // connection; the round trip tells.
  if (!connection_->roundtrip()) {
    keyboard_ = nullptr;
  }
}

WaylandKeyInjector::~WaylandKeyInjector() {
  if (keyboard_ && connection_->alive()) {
    zwp_virtual_keyboard_v1_destroy(keyboard_);
    connection_->flush();
  }
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

bool WaylandKeyInjector::uploadKeymap(const std::string& text) {
  const int fd = keymapFile(text.c_str(), text.size() + 1);
  if (fd < 0) return false;
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(text.size() + 1));
  close(fd);
  return true;
}

unsigned WaylandKeyInjector::keycodeOf(uint32_t vk) const {
  const uint32_t sym = keysymFromVirtualKey(vk);
  if (!sym) return 0;
  for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_);
       ++code) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, 0, &syms);
    for (int i = 0; i < n; ++i)
      if (syms[i] == sym) return code;
  }
  return 0;
}

Status WaylandKeyInjector::send(const std::vector<KeyStroke>& strokes) {
  const Error failed{"the Wayland virtual keyboard could not send the keystrokes"};
  std::lock_guard lock(mu_);
  if (!keyboard_ || !connection_->alive()) return failed;
  std::vector<unsigned> codes;
  for (const KeyStroke& stroke : strokes) {
    const unsigned code = keycodeOf(stroke.vk);
    if (!code) return failed;  // nothing sent: a half shortcut is worse than none
    codes.push_back(code);
  }
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const bool down = strokes[i].down;
    zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), codes[i] - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    const auto changed = xkb_state_update_key(state_, codes[i], down ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed & (XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED)) {
      zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
  }
  connection_->flush();
  if (!connection_->alive()) return failed;
  return okStatus();
}

namespace {

// Keys a typing keymap may hold: xkb key codes 9 … 255.
constexpr std::size_t kTypingKeys = 247;

// A keymap whose key code 9 + i types syms[i] (one level, no modifiers).
std::string typingKeymap(const std::vector<xkb_keysym_t>& syms) {
  std::string names, symbols;
  for (std::size_t i = 0; i < syms.size(); ++i) {
    const std::string key = "<K" + std::to_string(i) + ">";
    names += "  " + key + " = " + std::to_string(9 + i) + ";\n";
    char name[64] = {};
    xkb_keysym_get_name(syms[i], name, sizeof name);
    symbols += "  key " + key + " { [ " + name + " ] };\n";
  }
  return "xkb_keymap {\n xkb_keycodes \"corvane\" {\n  minimum = 8;\n  maximum = 255;\n" + names +
         " };\n xkb_types \"corvane\" { include \"complete\" };\n"
         " xkb_compatibility \"corvane\" { include \"complete\" };\n xkb_symbols \"corvane\" {\n" +
         symbols + " };\n};\n";
}

}  // namespace

// UI thread. The text in runs of at most kTypingKeys different characters,
// each with its own keymap; no modifier is held while typing, so every key
// types its one symbol. The US map is back afterwards, also after a failure.
Status WaylandKeyInjector::typeText(const std::string& utf8) {
  const Error failed{"the Wayland virtual keyboard could not type the text"};
  std::lock_guard lock(mu_);
  if (!keyboard_ || !connection_->alive()) return failed;
  std::vector<xkb_keysym_t> text;
  const std::string_view view(utf8);
  for (std::size_t pos = 0; pos < view.size();) {
    const char32_t cp = decodeUtf8At(view, pos);
    if (cp == U'\n') {
      text.push_back(XKB_KEY_Return);
    } else if (cp == U'\t') {
      text.push_back(XKB_KEY_Tab);
    } else if (cp >= 0x20 && cp != 0x7f) {
      const xkb_keysym_t sym = xkb_utf32_to_keysym(cp);
      if (sym != XKB_KEY_NoSymbol) text.push_back(sym);
    }
  }
  bool ok = true;
  for (std::size_t next = 0; next < text.size() && ok;) {
    std::vector<xkb_keysym_t> keys;
    std::vector<unsigned> codes;
    std::size_t end = next;
    for (; end < text.size(); ++end) {
      auto it = std::find(keys.begin(), keys.end(), text[end]);
      if (it == keys.end()) {
        if (keys.size() == kTypingKeys) break;
        keys.push_back(text[end]);
        it = keys.end() - 1;
      }
      codes.push_back(static_cast<unsigned>(it - keys.begin()) + 1);  // evdev code = xkb code - 8
    }
    if (!uploadKeymap(typingKeymap(keys))) {
      ok = false;
      break;
    }
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    for (const unsigned code : codes) {
      zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
      zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    connection_->flush();
    ok = connection_->alive();
    next = end;
  }
  ok = uploadKeymap(usKeymap_) && ok;
  xkb_state_unref(state_);
  state_ = xkb_state_new(keymap_);
  if (state_) zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
  connection_->flush();
  if (!ok || !state_ || !connection_->alive()) return failed;
  return okStatus();
}

}  // namespace corvane
