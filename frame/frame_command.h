// The frame command that ends every frame of a program: keeps the frame
// clock, polls the buttons, honours the quit combination, presents the back
// page at the frame rate and resets the drawing state for the next frame.
//
// Still to join: the 3D device's per-frame resets.
#pragma once

#include <cstdint>

// Millisecond-clock values taken by the latest frame command and the one
// before it.
extern double frameTimeNow;
extern double frameTimePrev;
// While set, VOL+ and VOL- held together end the program.
extern uint8_t quitComboEnabled;

void FINISHFRAME();
