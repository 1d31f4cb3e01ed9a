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
  HotkeyBinding transcribe{119};  // F8
  HotkeyBinding askAi{120};       // F9
  HotkeyBinding transform{121};   // F10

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

namespace vk {
inline constexpr uint32_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18,
                          Escape = 27, Space = 32, LWin = 91, RWin = 92, F1 = 112, F24 = 135,
                          KeyC = 67, KeyV = 86;
}

}  // namespace corvane
