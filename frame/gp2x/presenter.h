// The display controller: puts the page at the latched start address on the
// screen, as GP2X_DISPLAY chooses.
//
// - window: an SDL window scaled by GP2X_SCALE (2 by default); its close
//   button ends the program like the quit combination.
// - none: nothing is shown.
// - capture: nothing is shown; the pages listed by frame number in
//   GP2X_CAPTURE_FRAMES are written as PNG files into GP2X_CAPTURE_DIR, and a
//   hash of every shown frame goes to "frames.log" there.
// In every mode GP2X_FRAME_LOG names a further log of frame hashes.
#pragma once

#include <cstdint>
#include <string>

// Shows the 320 x 240 RGB565 page at physical address phys (written by the
// display start address registers).
void ShowPage(uint32_t phys);

// Frames shown since start (or since RestartFrameCount), and the FNV-1a hash
// of the last one's pixels (0 before any), taken when asked: the display
// reads the page where it lies, so the hash is that of the page as it is.
unsigned ShownFrameCount();
uint64_t ShownFrameHash();
void RestartFrameCount();

// Writes the last shown page as an 8-bit RGB PNG; false with a message on
// standard error when nothing was shown or the file cannot be written.
bool SaveShownPage(const char* path);

// Reads the window's events: called at every present and input poll, so the
// window answers and its close button works. Nothing in the other modes.
void PumpWindowEvents();

// Whether a window is open (after the first shown page in window mode).
bool WindowOpen();
