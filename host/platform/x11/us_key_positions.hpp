#pragma once
// Letter and digit keys by their position on the keyboard: the X keycodes
// (evdev) a US layout gives them. A layout without Latin letters (ru, el,
// ar …) has no keycode for the keysym "c"; the key in C's position is what a
// user of that layout presses for Ctrl+C, and what applications read as such.
#include <cstdint>

namespace corvane {

// The keycode of the letter or digit `vk` ('A'–'Z', '0'–'9') on a US layout; 0 otherwise.
unsigned usPositionKeycode(uint32_t vk);

// The letter or digit virtual key at `keycode` on a US layout; 0 otherwise.
uint32_t usPositionVirtualKey(unsigned keycode);

}  // namespace corvane
