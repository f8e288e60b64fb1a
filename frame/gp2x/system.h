// The handheld's operating system as the engine calls it: the time of day,
// sleeps, and where the handheld's own absolute paths lie.
//
// On the PC the platform layer provides each one. The clock is real by
// default; the virtual clock (GP2X_CLOCK=virtual) never waits: it starts at a
// fixed date and advances by a small step at every reading, by the requested
// time at every sleep and by a read step at every read of the buttons or the
// touch panel, so every busy wait of the engine ends quickly and one run
// always shows the same frames at the same clock times. The handheld's folders ("/mnt/sd/",
// "/usr/gp2x", "/etc/pointercal", "/dev/...") lie inside one platform folder
// (GP2X_ROOT), so that nothing needs root and tests never touch the real
// /mnt, /etc or /dev.
#pragma once

#include <sys/time.h>

#include <ctime>
#include <string>

// gettimeofday as the engine uses it; always succeeds (returns 0).
int GetTimeOfDay(timeval* now);

// nanosleep for the requested time; returns 0, or -1 for a bad request.
int SleepNanoseconds(const timespec* request);

// usleep for microseconds.
void SleepMicroseconds(unsigned microseconds);

// handheldPath itself when it is not inside one of the handheld's folders,
// else where that path lies on this machine.
std::string HandheldPath(const char* handheldPath);
