// The 2D commands that show frames of their own through the frame command:
// a change of screen mode and a timed cross-fade to a new background.
#pragma once

#include "runtime/runtime_string.h"

// Stores the settings that start-up reads (the open screen keeps its size),
// then shows five frames.
void SETSCREENMODE(double width, double height, double fullScreen);
// Presents frames for 1.5 seconds fading from the back page to the picture,
// which then is the background, drawn opaquely.
void FADETOBACKGROUND(RuntimeString& file);
