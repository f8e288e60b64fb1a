#include "frame/frame_command.h"

#include "frame/gp2x/screen_driver.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "graphics2d/device2d.h"

double frameTimeNow = 0.0;
double frameTimePrev = 0.0;

void FINISHFRAME() {
    frameTimePrev = frameTimeNow;
    frameTimeNow = device2D->MillisecondClock();
    // A present that reports no time at all asks for the program to end.
    if (device2D->PresentFrame() == 0.0) {
        errorCode = 0;
        errorLine = currentLine;
        TerminateProgram();
    }
    screenDriver.SetPlotAlpha(0);
    device2D->vertexAlpha = 1.0f;
    device2D->DrawScreenSlot(0);
    device2D->SetDrawArea(0, 0, 0, 0);
}
