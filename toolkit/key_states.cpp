/*
 * Records for key codes 0 to 255 whether each key was down at the last update, and turns that into
 * one of four edge states; callers update once per frame, then read GetKeyState.
 */
#include "toolkit/key_states.h"

#include "frame/input_commands.h"

RuntimeArray<double> keyHeld;
RuntimeArray<double> keyState;

namespace {
constexpr int kKeyCodes = 256;
}

void UpdateKeyStates() {
    for (int k = 0; k < kKeyCodes; ++k) {
        double& held = *keyHeld.At(k, 0, 0, 0);
        double& state = *keyState.At(k, 0, 0, 0);
        if (KEYHELD(k) != 0) {
            // held is read before it is set, so the first update that sees a key down gives
            // Pressed, and later updates give Held.
            state = held != 0 ? kKeyStateHeld : kKeyStatePressed;
            if (held == 0) held = 1;
        } else {
            state = held != 0 ? kKeyStateReleased : kKeyStateIdle;
            held = 0;
        }
    }
}

double GetKeyState(double code) {
    return *keyState.At(TruncateToInt(code), 0, 0, 0);
}

void ClearKeyStates() {
    for (int k = 0; k < kKeyCodes; ++k) {
        *keyHeld.At(k, 0, 0, 0) = 0;
        *keyState.At(k, 0, 0, 0) = 0;
    }
}

void WaitAllKeysUp() {
    int down;
    do {
        down = 0;
        for (int k = 0; k < kKeyCodes; ++k) down += KEYHELD(k) != 0;
    } while (down != 0);
}
