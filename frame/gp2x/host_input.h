// The handheld's buttons and touchscreen as the PC provides them.
//
// GP2X_INPUT chooses the source:
// - "keyboard" (the default): the window's keys and mouse while a window is
//   open (see the README's key map), nothing otherwise;
// - "none": nothing is ever pressed;
// - any other value: an input script, a text file of timed states. Each line
//   is "<ms> <buttons> [touch <x> <y>]": from <ms> milliseconds of the host
//   clock on (virtual time under GP2X_CLOCK=virtual) until the next line, the
//   named buttons are held and, with "touch", the screen is touched at pixel
//   (x, y), whatever calibration "/etc/pointercal" holds. Buttons are "-"
//   for none or names joined by '+': UP, DOWN, LEFT, RIGHT, UPLEFT, UPRIGHT,
//   DOWNLEFT, DOWNRIGHT, PUSH (stick pressed), START, SELECT, L, R, A, B, X,
//   Y, VOLUP, VOLDOWN, or a 32-bit button word in hex ("0x" and hex digits).
//   Times must not go down. '#' starts a comment. A script holds at most
//   16 MiB.
// Every read of the buttons or the touch panel moves the virtual clock by
// the cost of one device read.
#pragma once

#include <cstdint>
#include <string>

// Bits of the button word, as "/dev/GPIO" delivers it.
constexpr uint32_t kButtonUp = 1u << 0;
constexpr uint32_t kButtonUpLeft = 1u << 1;
constexpr uint32_t kButtonLeft = 1u << 2;
constexpr uint32_t kButtonDownLeft = 1u << 3;
constexpr uint32_t kButtonDown = 1u << 4;
constexpr uint32_t kButtonDownRight = 1u << 5;
constexpr uint32_t kButtonRight = 1u << 6;
constexpr uint32_t kButtonUpRight = 1u << 7;
constexpr uint32_t kButtonStart = 1u << 8;
constexpr uint32_t kButtonSelect = 1u << 9;
constexpr uint32_t kButtonL = 1u << 10;
constexpr uint32_t kButtonR = 1u << 11;
constexpr uint32_t kButtonA = 1u << 12;
constexpr uint32_t kButtonB = 1u << 13;
constexpr uint32_t kButtonX = 1u << 14;
constexpr uint32_t kButtonY = 1u << 15;
constexpr uint32_t kButtonVolUp = 1u << 16;
constexpr uint32_t kButtonVolDown = 1u << 17;
constexpr uint32_t kButtonPush = 1u << 18;

// One reading of the touch panel as "/dev/touchscreen/wm97xx" gives it:
// pressure 0 when not touched, raw panel coordinates otherwise.
struct TouchSample {
    uint16_t pressure;
    uint16_t x;
    uint16_t y;
};

// The button word now.
uint32_t ReadButtonWord();

// The touch panel now.
TouchSample ReadTouchSample();

// Whether the machine is an F200 (with touchscreen; GP2X_MODEL).
bool TouchscreenPresent();

// Reads the calibration of "/etc/pointercal" (in the platform folder) as the
// engine reads it when it opens the panel: up to seven numbers separated by
// blanks over the defaults. Opening the touch panel does it.
void LoadTouchCalibration();

// Raw panel values that the calibration read last (the defaults before)
// turns back into screen pixel (x, y), or as near to it as the panel
// reaches.
TouchSample TouchAtPixel(int x, int y);

// Reads an input script now (replacing the one GP2X_INPUT names); false, with
// the line and the fault on standard error, when it cannot be read or has a
// bad line (the good lines are kept).
bool LoadInputScript(const std::string& path);

// Opening the button device: the script that GP2X_INPUT names is read now,
// unless it was read already. False, after "can't read the input script <path>: <why>" on standard
// error, when it cannot be read as a file (missing, unreadable, a folder, a
// FIFO, a device) or is larger than 16 MiB; bad lines are reported and
// skipped, as LoadInputScript does.
bool OpenInputSource();
