// Per-frame key states: edge detection over KEYHELD, updated once a frame,
// so that menus react to a press exactly once however long it is held.
#pragma once

#include "runtime/runtime_array.h"

constexpr double kKeyStatePressed = 2;    // down now, up at the update before
constexpr double kKeyStateHeld = 1;       // down now and before
constexpr double kKeyStateReleased = -1;  // up now, down before
constexpr double kKeyStateIdle = 0;       // up now and before

// 256 elements each, indexed by key code; the program dimensions both before
// the first update.
extern RuntimeArray<double> keyHeld;   // 1 while down at the last update
extern RuntimeArray<double> keyState;  // one of the four states

// Reads every code 0-255 through KEYHELD, each read a fresh poll.
void UpdateKeyStates();
// The state of the code truncated toward zero; outside 0-255 error 9.
double GetKeyState(double code);
// A key down at the next update then counts as freshly pressed.
void ClearKeyStates();
// Busy loop until no code 0-255 is down; presents nothing, updates nothing.
void WaitAllKeysUp();
