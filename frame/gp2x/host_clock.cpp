/*
 * Serves the time of day, sleeps and a millisecond clock, from either the real clock or a virtual
 * one that the settings choose. The virtual clock is a microsecond counter starting at a fixed
 * value. Each reading, device read and sleep moves it on by a set amount instead of waiting, so a
 * run repeats itself exactly.
 */
#include "frame/gp2x/host_clock.h"

#include <cerrno>

#include "frame/gp2x/host_settings.h"

namespace {
int64_t RealMicroseconds() {
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

bool Virtual() {
    return Settings().clock == ClockMode::kVirtual;
}

int64_t virtualNow = kVirtualClockStart;
// Taken at static initialisation. RestartHostClock moves it to a later time.
int64_t realOrigin = RealMicroseconds();

// Reading the clock; the virtual clock moves by step afterwards.
int64_t Now(int64_t step) {
    // The real clock ignores step.
    if (!Virtual()) return RealMicroseconds();
    int64_t now = virtualNow;
    virtualNow += step;
    return now;
}
}  // namespace

int GetTimeOfDay(timeval* now) {
    int64_t us = Now(kVirtualReadStep);
    now->tv_sec = static_cast<time_t>(us / 1000000);
    now->tv_usec = static_cast<suseconds_t>(us % 1000000);
    return 0;
}

int SleepNanoseconds(const timespec* request) {
    if (request->tv_sec < 0 || request->tv_nsec < 0 || request->tv_nsec >= 1000000000) {
        errno = EINVAL;
        return -1;
    }
    if (!Virtual()) {
        timespec left = *request;
        // An interrupted sleep goes on with the time left. Any other failure still returns 0.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        return 0;
    }
    // Rounded up so that a sleep of a few nanoseconds still lets time pass.
    virtualNow += static_cast<int64_t>(request->tv_sec) * 1000000 + (request->tv_nsec + 999) / 1000;
    return 0;
}

void SleepMicroseconds(unsigned microseconds) {
    timespec request{static_cast<time_t>(microseconds / 1000000),
                     static_cast<long>(microseconds % 1000000) * 1000};
    SleepNanoseconds(&request);
}

void NoteDeviceRead() {
    if (Virtual()) virtualNow += kVirtualDeviceReadStep;
}

double HostClockMilliseconds() {
    int64_t origin = Virtual() ? kVirtualClockStart : realOrigin;
    // Now(0) reads without moving the virtual clock.
    return static_cast<double>(Now(0) - origin) / 1000.0;
}

void RestartHostClock() {
    virtualNow = kVirtualClockStart;
    realOrigin = RealMicroseconds();
}
