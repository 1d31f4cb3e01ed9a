#pragma once
// The hotkey binding records shared by the bridge (argument of set_hotkeys),
// the hook dispatch and the key grabs. Codes are Windows virtual-key codes on
// every platform; the X11 backend translates keysyms into them.
#include <cstdint>
#include <optional>

namespace corvane {

struct HotkeyBinding {
  uint32_t vk = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;
  std::optional<uint32_t> scanCode;

  bool operator==(const HotkeyBinding&) const = default;
};

struct AppHotkeys {
  HotkeyBinding transcribe = withVk(119);  // F8
  HotkeyBinding askAi = withVk(120);       // F9
  HotkeyBinding transform = withVk(121);   // F10

  static HotkeyBinding withVk(uint32_t code) {
    HotkeyBinding b;
    b.vk = code;
    return b;
  }

  bool operator==(const AppHotkeys&) const = default;
};

// Live state of the four modifiers at the moment of a key event.
struct Modifiers {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool win = false;

  bool operator==(const Modifiers&) const = default;
};

// One key event as the hook backend observed it.
struct RawKeyEvent {
  uint32_t vk = 0;        // virtual-key code (0 when the key has none)
  uint32_t scanCode = 0;  // hardware code of the key (X11: the keycode)
  bool down = false;      // press (auto-repeat included) or release
  Modifiers live;         // modifier state at this event
};

// One synthetic key event.
struct KeyStroke {
  uint32_t vk = 0;  // Control, Shift, C or V (left/right-neutral codes)
  bool down = false;

  bool operator==(const KeyStroke&) const = default;
};

namespace vk {
inline constexpr uint32_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18,
                          Escape = 27, Space = 32, LWin = 91, RWin = 92, F1 = 112, F24 = 135,
                          KeyC = 67, KeyV = 86, Insert = 45;
}

}  // namespace corvane
