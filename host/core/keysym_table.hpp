#pragma once
// X keysym → Windows virtual-key code, so bindings stay in virtual-key codes
// on every platform. Keysyms are plain numbers: no X header needed here.
#include <cstdint>
#include <optional>

namespace corvane {

// The virtual-key code of a keysym, or 0 when the key has none. Letters map
// from either case; the modifiers map to their left/right-specific codes
// (Control_L → 162, Shift_R → 161, Super_L → 91 …), as a low-level hook
// reports them.
uint32_t virtualKeyFromKeysym(uint32_t keysym);

// The keysym to type for a virtual-key code (the unshifted one: 'a' for 65),
// or 0. Neutral modifier codes give the left key (17 → Control_L).
uint32_t keysymFromVirtualKey(uint32_t vk);

// Which modifier a virtual-key code belongs to, if any.
enum class ModifierKind { Ctrl, Alt, Shift, Win };
std::optional<ModifierKind> modifierOf(uint32_t vk);

}  // namespace corvane
