#include "core/injection.hpp"

namespace corvane {

std::vector<KeyStroke> copyPressStrokes() { return {{vk::Control, true}, {vk::KeyC, true}}; }

std::vector<KeyStroke> copyReleaseStrokes() { return {{vk::KeyC, false}, {vk::Control, false}}; }

std::vector<KeyStroke> copyShiftedPressStrokes() {
  return {{vk::Control, true}, {vk::Shift, true}, {vk::KeyC, true}};
}

std::vector<KeyStroke> copyShiftedReleaseStrokes() {
  return {{vk::KeyC, false}, {vk::Shift, false}, {vk::Control, false}};
}

std::vector<KeyStroke> pasteStrokes() {
  return {{vk::Control, true}, {vk::KeyV, true}, {vk::KeyV, false}, {vk::Control, false}};
}

std::vector<KeyStroke> pastePlainStrokes() {
  return {{vk::Control, true}, {vk::Shift, true},  {vk::KeyV, true},
          {vk::KeyV, false},   {vk::Shift, false}, {vk::Control, false}};
}

std::vector<KeyStroke> pasteShiftInsertStrokes() {
  return {{vk::Shift, true}, {vk::Insert, true}, {vk::Insert, false}, {vk::Shift, false}};
}

}  // namespace corvane
