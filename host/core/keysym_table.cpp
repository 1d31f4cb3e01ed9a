#include "core/keysym_table.hpp"

#include <array>
#include <utility>

namespace corvane {

namespace {

// Keys outside the contiguous ranges handled in code. Numeric-keypad keysyms
// map as Windows reports the keypad (with and without Num Lock).
constexpr std::array<std::pair<uint32_t, uint32_t>, 69> kTable{{
    {0x0020, 32},       // space
    {0xff0d, 13},       // Return
    {0xff8d, 13},       // KP_Enter
    {0xff09, 9},        // Tab
    {0xfe20, 9},        // ISO_Left_Tab (Shift+Tab)
    {0xff1b, 27},       // Escape
    {0xff08, 8},        // BackSpace
    {0xffff, 46},       // Delete
    {0xff63, 45},       // Insert
    {0xff50, 36},       // Home
    {0xff57, 35},       // End
    {0xff55, 33},       // Prior (Page Up)
    {0xff56, 34},       // Next (Page Down)
    {0xff51, 37},       // Left
    {0xff52, 38},       // Up
    {0xff53, 39},       // Right
    {0xff54, 40},       // Down
    {0x002d, 189},      // minus
    {0x003d, 187},      // equal
    {0x005b, 219},      // bracketleft
    {0x005d, 221},      // bracketright
    {0x005c, 220},      // backslash
    {0x003b, 186},      // semicolon
    {0x0027, 222},      // apostrophe
    {0x002c, 188},      // comma
    {0x002e, 190},      // period
    {0x002f, 191},      // slash
    {0x0060, 192},      // grave
    {0xffe1, 160},      // Shift_L
    {0xffe2, 161},      // Shift_R
    {0xffe3, 162},      // Control_L
    {0xffe4, 163},      // Control_R
    {0xffe9, 164},      // Alt_L
    {0xffea, 165},      // Alt_R
    {0xfe03, 165},      // ISO_Level3_Shift (AltGr)
    {0xffe7, 164},      // Meta_L
    {0xffe8, 165},      // Meta_R
    {0xffeb, 91},       // Super_L
    {0xffec, 92},       // Super_R
    {0xffe5, 20},       // Caps_Lock
    {0xff7f, 144},      // Num_Lock
    {0xff14, 145},      // Scroll_Lock
    {0xff13, 19},       // Pause
    {0xff61, 44},       // Print
    {0xff67, 93},       // Menu
    {0xffaa, 106},      // KP_Multiply
    {0xffab, 107},      // KP_Add
    {0xffac, 108},      // KP_Separator
    {0xffad, 109},      // KP_Subtract
    {0xffae, 110},      // KP_Decimal
    {0xffaf, 111},      // KP_Divide
    {0xff95, 36},       // KP_Home
    {0xff96, 37},       // KP_Left
    {0xff97, 38},       // KP_Up
    {0xff98, 39},       // KP_Right
    {0xff99, 40},       // KP_Down
    {0xff9a, 33},       // KP_Prior
    {0xff9b, 34},       // KP_Next
    {0xff9c, 35},       // KP_End
    {0xff9d, 12},       // KP_Begin (Clear)
    {0xff9e, 45},       // KP_Insert
    {0xff9f, 46},       // KP_Delete
    {0x1008ff11, 174},  // XF86AudioLowerVolume
    {0x1008ff12, 173},  // XF86AudioMute
    {0x1008ff13, 175},  // XF86AudioRaiseVolume
    {0x1008ff14, 179},  // XF86AudioPlay
    {0x1008ff15, 178},  // XF86AudioStop
    {0x1008ff16, 177},  // XF86AudioPrev
    {0x1008ff17, 176},  // XF86AudioNext
}};

}  // namespace

uint32_t virtualKeyFromKeysym(uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return keysym - 'a' + 65;
  if (keysym >= 'A' && keysym <= 'Z') return keysym;
  if (keysym >= '0' && keysym <= '9') return keysym;
  if (keysym >= 0xffbe && keysym <= 0xffd5) return keysym - 0xffbe + 112;  // F1 … F24
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return keysym - 0xffb0 + 96;   // KP_0 … KP_9
  for (const auto& [sym, code] : kTable)
    if (sym == keysym) return code;
  return 0;
}

uint32_t keysymFromVirtualKey(uint32_t vk) {
  if (vk >= 65 && vk <= 90) return vk - 65 + 'a';
  if (vk >= 48 && vk <= 57) return vk;
  if (vk >= 112 && vk <= 135) return vk - 112 + 0xffbe;
  if (vk >= 96 && vk <= 105) return vk - 96 + 0xffb0;
  switch (vk) {
    case 16:
      return 0xffe1;  // Shift → Shift_L
    case 17:
      return 0xffe3;  // Control → Control_L
    case 18:
      return 0xffe9;  // Alt → Alt_L
    default:
      break;
  }
  // Main keys come before their keypad twins in the table (Return, KP_Enter).
  for (const auto& [sym, code] : kTable)
    if (code == vk) return sym;
  return 0;
}

std::optional<ModifierKind> modifierOf(uint32_t vk) {
  switch (vk) {
    case 16:
    case 160:
    case 161:
      return ModifierKind::Shift;
    case 17:
    case 162:
    case 163:
      return ModifierKind::Ctrl;
    case 18:
    case 164:
    case 165:
      return ModifierKind::Alt;
    case 91:
    case 92:
      return ModifierKind::Win;
    default:
      return std::nullopt;
  }
}

}  // namespace corvane
