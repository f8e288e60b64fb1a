#include "frame/frame_command.h"

#include "frame/gp2x/screen_driver.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "graphics2d/device2d.h"

double frameTimeNow = 0.0;
double frameTimePrev = 0.0;
uint8_t quitComboEnabled = 1;

namespace {
[[noreturn]] void EndFromFrame() {
    errorCode = 0;
    errorLine = currentLine;
    TerminateProgram();
}
}  // namespace

void FINISHFRAME() {
    frameTimePrev = frameTimeNow;
    frameTimeNow = device2D->MillisecondClock();
    // Drawing tests run frames without the input device.
    if (inputDevice != nullptr) {
        inputDevice->PollButtons();
        inputDevice->pollFlag = 1;
        JoypadRecord record;
        inputDevice->ReadJoystick(record, 0);
        if (quitComboEnabled != 0 && record.buttons[7] != 0 && record.buttons[8] != 0)
            EndFromFrame();
    }
    // A present that reports no time at all asks for the program to end.
    if (device2D->PresentFrame() == 0.0) EndFromFrame();
    screenDriver.SetPlotAlpha(0);
    device2D->vertexAlpha = 1.0f;
    device2D->DrawScreenSlot(0);
    device2D->SetDrawArea(0, 0, 0, 0);
}
