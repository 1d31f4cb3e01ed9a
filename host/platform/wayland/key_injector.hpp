#pragma once
// Synthetic keystrokes through the compositor's virtual keyboard
// (zwp_virtual_keyboard_v1, offered by wlroots compositors: sway,
// Hyprland). Our own US keymap is uploaded once, when the keyboard is made;
// each stroke is its key code in that map, and the modifier state the
// compositor hands on follows from the strokes (it does not compute it for
// a virtual keyboard itself). Text is typed through a keymap of its own
// that holds one key per character of the text, uploaded for the typing and
// replaced by the US map afterwards (the compositor hands a new keymap to
// the focused client before the keys that follow it, so nothing races).
#include <memory>
#include <mutex>
#include <string>

#include "platform/key_injector.hpp"

struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace corvane {

class WaylandConnection;

class WaylandKeyInjector : public KeyInjector {
 public:
  // UI thread, before the connection's event thread starts.
  explicit WaylandKeyInjector(std::shared_ptr<WaylandConnection> connection);
  ~WaylandKeyInjector() override;
  WaylandKeyInjector(const WaylandKeyInjector&) = delete;
  WaylandKeyInjector& operator=(const WaylandKeyInjector&) = delete;

  // Whether the compositor gave us a virtual keyboard with our keymap.
  bool available() const { return keyboard_ != nullptr; }
  Status send(const std::vector<KeyStroke>& strokes) override;
  Status typeText(const std::string& utf8) override;
  bool terminalsUseShiftedShortcuts() const override { return true; }

 private:
  // The key code (xkb, evdev + 8) that gives this virtual key's keysym at the
  // first level of our keymap; 0 when there is none.
  unsigned keycodeOf(uint32_t vk) const;
  // Hands the compositor a keymap (xkb text format); false when it cannot.
  bool uploadKeymap(const std::string& text);

  std::shared_ptr<WaylandConnection> connection_;
  std::mutex mu_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::string usKeymap_;  // the map the shortcuts are sent with
};

}  // namespace corvane
