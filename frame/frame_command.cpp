/*
 * Runs per-frame timing, end-of-program checks and blocking input waits. FINISHFRAME advances the
 * two frame timestamps that FRAMEMS reads, polls input, and ends the program on the quit combo, a
 * stop request or a zero-time present. It then resets drawing state for the next frame. The wait
 * commands loop over PollInputIdle, which checks the same end conditions on each cycle, so waiting
 * never blocks a stop.
 */
#include "frame/frame_command.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "frame/gp2x/system.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "graphics2d/device2d.h"
#include "graphics3d/commands3d.h"
#include "graphics3d/device3d.h"

// Set only by FINISHFRAME from the 2D device's millisecond clock.
double frameTimeNow = 0.0;
double frameTimePrev = 0.0;
double timerBase = 0.0;
uint8_t quitComboEnabled = 1;

namespace {
// Records a normal end at the current program line before terminating, which the direct
// TerminateProgram calls below do not.
[[noreturn]] void EndFromFrame() {
    errorCode = kErrorNormalEnd;
    errorLine = currentLine;
    TerminateProgram();
}

void PollInputDevice() {
    inputDevice->PollButtons();
    inputDevice->pollFlag = 1;
}

bool QuitComboHeld() {
    if (quitComboEnabled == 0) return false;
    JoypadRecord record;
    inputDevice->ReadJoystick(record, 0);
    // Needs buttons 7 and 8 of joystick 0 held together, and only while SETQUITCOMBO has left the
    // combo enabled.
    return record.buttons[7] != 0 && record.buttons[8] != 0;
}

struct PointerSnapshot {
    int x, y;
    bool button1, button2;
    bool operator!=(const PointerSnapshot& o) const {
        return x != o.x || y != o.y || button1 != o.button1 || button2 != o.button2;
    }
};

PointerSnapshot TakePointer() {
    PointerSample sample{};
    inputDevice->ReadPointer(sample);
    // Writes the clamped position back into the device, so later reads also stay on screen.
    inputDevice->pointerX = std::clamp(inputDevice->pointerX, 0, device2D->screenWidth - 1);
    inputDevice->pointerY = std::clamp(inputDevice->pointerY, 0, device2D->screenHeight - 1);
    return {inputDevice->pointerX, inputDevice->pointerY, sample.button1 != 0, sample.button2 != 0};
}

bool AnyKeyCodeHeld() {
    JoypadRecord record;
    inputDevice->ReadJoystick(record, 0);
    for (uint32_t code = 0; code < 255; ++code)
        if (KeyCodeHeld(record, code)) return true;
    return false;
}

bool AxisMoved(int32_t axis) {
    // Dead zone: 3000 scales to 0.092 and is ignored, while 4000 scales to 0.122 and counts as
    // movement.
    return std::fabs(std::clamp(axis / 32767.0, -1.0, 1.0)) > 0.1;
}

bool AnyJoystickActive() {
    for (int j = inputDevice->GetJoystickCount() - 1; j >= 0; --j) {
        JoypadRecord record;
        inputDevice->ReadJoystick(record, j);
        if (std::any_of(record.buttons, record.buttons + 32, [](uint8_t b) { return b != 0; }))
            return true;
        if (AxisMoved(record.x) || AxisMoved(record.y) || AxisMoved(record.z)) return true;
        int32_t hat = record.pov[0];
        // Only these four exact hat values count; any other, such as 4500, does not.
        if (hat == 0 || hat == 9000 || hat == 18000 || hat == 27000) return true;
    }
    return false;
}

void EndWhenStopped() {
    if (device2D->StillRunning() == 0) TerminateProgram();
}
}  // namespace

void EndWhenStopRequested() {
    if (StopRequested() || device2D->StillRunning() == 0) EndFromFrame();
}

void FINISHFRAME() {
    frameTimePrev = frameTimeNow;
    frameTimeNow = device2D->MillisecondClock();
    // Drawing tests run frames without the input and 3D devices.
    if (inputDevice != nullptr) {
        PollInputDevice();
        if (QuitComboHeld()) EndFromFrame();
    }
    EndWhenStopRequested();
    if (device3D != nullptr) device3D->SetFrameFlag(0);
    // A present that reports no time at all asks for the program to end.
    if (device2D->PresentFrame() == 0.0) EndFromFrame();
    screenDriver.SetPlotAlpha(0);
    device2D->vertexAlpha = 1.0f;
    device2D->DrawScreenSlot(0);
    device2D->SetDrawArea(0, 0, 0, 0);
    TEXTUREMODE3D(0);
}

void SETQUITCOMBO(double flag) {
    quitComboEnabled = flag != 0.0 ? 1 : 0;
}

double FRAMEMS() {
    double ms = frameTimeNow - frameTimePrev;
    // Equal or reversed timestamps, as before a second frame, give 1 rather than 0 or a negative.
    return ms <= 0.0 ? 1.0 : ms;
}

double ELAPSEDMS() {
    return device2D->MillisecondClock() - timerBase;
}

void WAITMILLIS(double ms) {
    double until = ELAPSEDMS() + ms;
    while (ELAPSEDMS() < until) EndWhenStopRequested();
}

void SleepMillis(unsigned ms) {
    // Example: 1500 ms becomes 1 s and 500000000 ns.
    const timespec request{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    SleepNanoseconds(&request);
}

void PollInputIdle() {
    const PointerSnapshot entry = TakePointer();
    const timespec pause{0, 5000};
    // At most 15 polls with 5-microsecond pauses, returning early on any held key, a pointer
    // change since entry, or joystick activity.
    for (int cycle = 0; cycle < 15; ++cycle) {
        EndWhenStopped();
        PollInputDevice();
        EndWhenStopRequested();
        if (QuitComboHeld()) TerminateProgram();
        if (AnyKeyCodeHeld()) return;
        if (TakePointer() != entry) return;
        if (AnyJoystickActive()) return;
        SleepNanoseconds(&pause);
    }
}

// Polls until a key character is pending, then spins until KeyCharPending reports none, checking
// for a stop throughout.
void AWAITKEY() {
    if (!inputDevice->KeyCharPending()) {
        do {
            EndWhenStopped();
            PollInputIdle();
        } while (!inputDevice->KeyCharPending());
    }
    while (inputDevice->KeyCharPending()) EndWhenStopRequested();
}

// First waits out any pointer activity already present, so only a fresh one ends the wait.
void AWAITPOINTER() {
    while (inputDevice->PointerActive()) EndWhenStopRequested();
    while (!inputDevice->PointerActive()) PollInputIdle();
}
