// The frame command that ends every frame of a program: keeps the frame
// clock, polls the buttons, honours the quit combination, presents the back
// page at the frame rate and resets the drawing state for the next frame.
// Also the timers on the same millisecond clock, and the waits for input.
#pragma once

#include <cstdint>

// Millisecond-clock values taken by the latest frame command and the one
// before it.
extern double frameTimeNow;
extern double frameTimePrev;
// The clock at the end of start-up: the zero point of ELAPSEDMS.
extern double timerBase;
// While set, VOL+ and VOL- held together end the program.
extern uint8_t quitComboEnabled;

void FINISHFRAME();

void SETQUITCOMBO(double flag);
// Milliseconds between the last two frame commands; 1.0 when that is not
// above 0.
double FRAMEMS();
double ELAPSEDMS();
// Busy-waits ms milliseconds; no polling, no quit check (a stop request
// still ends it).
void WAITMILLIS(double ms);
void SleepMillis(unsigned ms);

// One waiting pass: returns once any button, the pointer or a joystick moves
// away from how it was at entry, or after 15 short polling cycles.
void PollInputIdle();
// Waits for a newly typed key character; returns at once on one pending.
void AWAITKEY();
// Waits until the touchscreen is released, then until it is touched.
void AWAITPOINTER();

// Ends the program as the quit combination does when the system asked it to
// stop (StopRequested) or the display has gone (the player closed the PC's
// window); every command that polls, and every wait, calls it, so that no
// loop of the program keeps a stopped program running.
void EndWhenStopRequested();
