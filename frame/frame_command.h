// The frame command that every program loop ends with: frame clock, button
// poll, quit combination, present at the frame rate, drawing state reset.
#pragma once

#include <cstdint>

// Millisecond clock at the latest and at the previous frame command.
extern double frameTimeNow;
extern double frameTimePrev;
// While set, VOL+ and VOL- held together end the program.
extern uint8_t quitComboEnabled;

void FINISHFRAME();
