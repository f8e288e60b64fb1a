/*
 * Milliseconds elapsed on the 2D device's clock since timerBase.
 */
#include "frame/elapsed_time.h"

#include "graphics2d/device2d.h"

double timerBase = 0;

double ELAPSEDMS() {
    return device2D->MillisecondClock() - timerBase;
}
