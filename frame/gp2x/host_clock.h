// The time of day and the sleeps of the engine.
//
// Real by default. The virtual clock (GP2X_CLOCK=virtual) never waits: it
// starts at a fixed date and advances by a small step at every reading, by
// the requested time at every sleep and by a poll step at every input poll,
// so every busy wait of the engine ends quickly and one run always shows the
// same frames at the same clock times.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

// gettimeofday as the engine uses it; always succeeds (returns 0).
int HostGetTimeOfDay(timeval* now);

// nanosleep for the requested time; returns 0, or -1 for a bad request.
int HostNanosleep(const timespec* request);

// usleep for microseconds.
void HostSleepMicroseconds(unsigned microseconds);

// Moves the virtual clock by one input poll (nothing for the real clock).
void NoteInputPoll();

// Milliseconds since the clock started (the time base of input scripts).
double HostClockMilliseconds();

// Starts the clock again at its origin: the virtual clock at its fixed date,
// the real clock's origin at now. For runs that must repeat themselves.
void RestartHostClock();

// Virtual clock constants, in microseconds.
constexpr int64_t kVirtualClockStart = 1600000000LL * 1000000;  // 2020-09-13
constexpr int64_t kVirtualReadStep = 10;
constexpr int64_t kVirtualPollStep = 100;
