// How the PC's process ends: stop requests from signals, and the exit status
// that reports a fatal error or the signal.
#include <signal.h>

#include <cstdio>

#include "frame/gp2x/system.h"

namespace {
// The number of the signal that asked the program to stop, 0 while none did.
// The handler does nothing else: the engine's polling reads it.
volatile sig_atomic_t stopSignal = 0;

void NoteStopRequest(int signal) {
    stopSignal = signal;
}

void CatchStopSignal(int signal) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) return;
    struct sigaction action = {};
    action.sa_handler = NoteStopRequest;
    sigemptyset(&action.sa_mask);
    // Once caught, the signal's default comes back, so that a second one ends
    // a program that no longer polls.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
}
}  // namespace

bool StopRequested() {
    return stopSignal != 0;
}

void CatchStopRequests() {
    CatchStopSignal(SIGINT);
    CatchStopSignal(SIGTERM);
}

int ProgramExitStatus(int code, int line, int positionTag) {
    if (code != 0) {
        std::fprintf(stderr, "runtime error %d at line %d, position tag %d\n", code, line,
                     positionTag);
        return 1;
    }
    return stopSignal != 0 ? 128 + stopSignal : 0;
}
