// The frame command that ends every frame of a program: keeps the frame
// clock, presents the back page at the frame rate and resets the drawing
// state for the next frame.
//
// First form: button polling, the quit combination and the 3D device's
// per-frame resets join it with the input and 3D devices.
#pragma once

// Millisecond-clock values taken by the latest frame command and the one
// before it.
extern double frameTimeNow;
extern double frameTimePrev;

void FINISHFRAME();
