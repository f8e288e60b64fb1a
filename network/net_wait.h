// The waits of the network: for a peer's answer, for room on a connection,
// for the worker thread. They run on the real clock, not the engine's host
// clock: what they wait for happens in real time on another machine or
// thread, the virtual clock would end them before any answer could come, and
// the worker thread must not move the main thread's clock.
#pragma once

#include <chrono>

// Sleeps for nanoseconds of real time.
void SleepRealNanoseconds(long nanoseconds);
// Between two checks of what a wait waits for.
constexpr long kNetWaitSleepNs = 20000;

// A span of real time that starts when it is made.
class WaitBudget {
  public:
    explicit WaitBudget(int milliseconds)
        : end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}
    bool Expired() const { return std::chrono::steady_clock::now() >= end; }

  private:
    std::chrono::steady_clock::time_point end;
};
