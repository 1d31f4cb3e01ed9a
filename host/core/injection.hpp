#pragma once
// The key orders of the three clipboard shortcuts sent to the application in
// front. Left/right-neutral virtual-key codes; the injector maps them to keys.
#include <vector>

#include "core/hotkey_binding.hpp"

namespace corvane {

// Copy is sent in two batches with a short pause between them, so the
// application sees C held for a moment: Control, C pressed ...
std::vector<KeyStroke> copyPressStrokes();
// ... then C, Control released.
std::vector<KeyStroke> copyReleaseStrokes();
// The same with Shift: Control, Shift, C pressed; C, Shift, Control released.
// Terminal emulators on Linux copy with it (Control+C interrupts the program).
std::vector<KeyStroke> copyShiftedPressStrokes();
std::vector<KeyStroke> copyShiftedReleaseStrokes();
// Ctrl+V as one batch: Control, V pressed; V, Control released.
std::vector<KeyStroke> pasteStrokes();
// Ctrl+Shift+V as one batch, released in reverse order.
std::vector<KeyStroke> pastePlainStrokes();
// Shift+Insert as one batch, released in reverse order. The xterm family
// pastes the PRIMARY selection with it.
std::vector<KeyStroke> pasteShiftInsertStrokes();

}  // namespace corvane
