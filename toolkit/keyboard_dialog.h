// The on-screen keyboard: a modal dialog of 58 keys in five rows, typed on
// with the stick and the B button.
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

struct KeyboardKey {
    RuntimeString caption;       // shown and typed with shift off
    RuntimeString shiftCaption;  // shown and typed with shift once or caps lock
    double x;                    // top-left corner from the keyboard origin (22, 134)
    double y;
    double enabledPlain;    // non-zero: types in restricted mode without shift
    double enabledShifted;  // non-zero: types in restricted mode with shift
    double upKey;           // the key UP moves to
    double downKey;         // the key DOWN moves to
};

// Shift states.
constexpr double kShiftOff = 0;
constexpr double kShiftOnce = 1;  // shifted captions for one character
constexpr double kCapsLock = 2;   // shifted captions until CapsL again

// Dimensioned to 128 by the program; records 0-57 hold the layout.
extern RuntimeArray<KeyboardKey> keyboardKeys;

void FillKeyboardLayout();

// Runs until "Enter" (the typed text) or "Esc" (the empty text) is chosen.
// restricted (exactly 1): only the keys enabled for the shift state type.
// tabKey (exactly 1): key 40 reads "Tab   " and does nothing.
// classicTheme (non-zero): grey look and white text, else gold and green.
// The screen grabbed into grabSpriteId is the background.
RuntimeString RunKeyboardDialog(double restricted, double maximumLength, double tabKey,
                                double classicTheme);
