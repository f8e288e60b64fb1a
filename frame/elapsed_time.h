// The program's elapsed-time clock: milliseconds of the 2D device's clock
// since timerBase, which start-up sets at its end.
#pragma once

extern double timerBase;

double ELAPSEDMS();
