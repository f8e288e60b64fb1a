/*
 * Real-time sleep that resumes with the remaining time after signal interruptions.
 */
#include "network/net_wait.h"

#include <cerrno>
#include <ctime>

void SleepRealNanoseconds(long nanoseconds) {
    timespec left{nanoseconds / 1000000000, nanoseconds % 1000000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
