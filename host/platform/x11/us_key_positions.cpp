#include "platform/x11/us_key_positions.hpp"

#include <array>
#include <utility>

namespace corvane {
namespace {

// evdev keycodes: the kernel's key codes plus 8.
constexpr std::array<std::pair<uint32_t, unsigned>, 36> kPositions = {{
    {'1', 10}, {'2', 11}, {'3', 12}, {'4', 13}, {'5', 14}, {'6', 15}, {'7', 16}, {'8', 17}, {'9', 18},
    {'0', 19}, {'Q', 24}, {'W', 25}, {'E', 26}, {'R', 27}, {'T', 28}, {'Y', 29}, {'U', 30}, {'I', 31},
    {'O', 32}, {'P', 33}, {'A', 38}, {'S', 39}, {'D', 40}, {'F', 41}, {'G', 42}, {'H', 43}, {'J', 44},
    {'K', 45}, {'L', 46}, {'Z', 52}, {'X', 53}, {'C', 54}, {'V', 55}, {'B', 56}, {'N', 57}, {'M', 58},
}};

}  // namespace

unsigned usPositionKeycode(uint32_t vk) {
  for (const auto& [key, code] : kPositions)
    if (key == vk) return code;
  return 0;
}

uint32_t usPositionVirtualKey(unsigned keycode) {
  for (const auto& [key, code] : kPositions)
    if (code == keycode) return key;
  return 0;
}

}  // namespace corvane
