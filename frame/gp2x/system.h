// The handheld's operating system as the engine calls it: the time of day,
// sleeps, where the handheld's own absolute paths lie, and how the process
// ends.
//
// On the PC the platform layer provides each one. The clock is real by
// default; the virtual clock (GP2X_CLOCK=virtual) never waits: it starts at a
// fixed date and advances by a small step at every reading, by the requested
// time at every sleep and by a read step at every read of the buttons or the
// touch panel, so every busy wait of the engine ends quickly and one run
// always shows the same frames at the same clock times. The handheld's
// folders ("/mnt/sd/", "/usr/gp2x", "/etc/pointercal", "/dev/...") lie inside
// one platform folder (GP2X_ROOT), so that nothing needs root and tests never
// touch the real /mnt, /etc or /dev.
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

// Whether the system asked the program to stop: on the PC, Ctrl-C (SIGINT)
// or SIGTERM once CatchStopRequests ran. The engine's polling (the frame
// command, the key queries and the waits) then ends the program as the quit
// combination does, so that its files are written and its temporary files
// removed. A second signal of the same kind ends the process at once.
bool StopRequested();

// From now on SIGINT and SIGTERM only ask the program to stop (a signal the
// process was started to ignore stays ignored).
void CatchStopRequests();

// The exit status of a program that has ended and handed over to no menu
// program. code is the fatal runtime error that ended it (0 for any other
// end), line and positionTag the source position stored with it. The
// handheld answers 0 whatever happened. The PC answers 1 for a fatal error,
// after the line "runtime error <code> at line <line>, position tag <tag>"
// on standard error; 128 + the signal's number after a stop request, as a
// shell reports a process that the signal ended; 0 otherwise.
int ProgramExitStatus(int code, int line, int positionTag);
