// The platform's own side of the clock of system.h: what the input layer,
// the display and tests need besides the engine's calls.
#pragma once

#include <cstdint>

#include "frame/gp2x/system.h"

// Moves the virtual clock by one read of a device file, the buttons or the
// touch panel (nothing for the real clock).
void NoteDeviceRead();

// Milliseconds since the clock started (the time base of input scripts).
double HostClockMilliseconds();

// Starts the clock again at its origin: the virtual clock at its fixed date,
// the real clock's origin at now. For runs that must repeat themselves.
void RestartHostClock();

// Virtual clock constants, in microseconds.
constexpr int64_t kVirtualClockStart = 1600000000LL * 1000000;  // 2020-09-13
// A clock reading and a device read are each one system call. The toolkit
// reads the buttons 256 times a frame, and a frame must still fit in a
// sixtieth of a second, as it does on a real clock.
constexpr int64_t kVirtualReadStep = 10;
constexpr int64_t kVirtualDeviceReadStep = 10;
