/*
 * Implements the input commands on top of inputDevice. The joystick queries decode a fresh
 * JoypadRecord from the button word already held. KEYHELD, READKEYCHAR and the pointer commands
 * read the device themselves and then run the stop check. ENTERTEXT builds a one-line editor from
 * ReadKeyChar, a saved screen slot and FINISHFRAME, drawing one frame per step.
 */
#include "frame/input_commands.h"

#include <algorithm>

#include "frame/frame_command.h"
#include "frame/input_device.h"
#include "frame/truncate.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"
#include "runtime/number_text.h"

namespace {
// Decodes the last polled button word into a fresh record; only joystick 0 is read.
JoypadRecord Record() {
    JoypadRecord record;
    inputDevice->ReadJoystick(record, 0);
    return record;
}

double Truth(bool b) {
    return b ? 1.0 : 0.0;
}

// Scales a raw axis to -1..1 and clamps it: 16384 gives about 0.5, and -40000 gives -1.
double Axis(int32_t value) {
    return std::clamp(value / 32767.0, -1.0, 1.0);
}

// The screen slot that keeps what lies under the text-entry line.
constexpr int kEntrySlot = 3;
// Frames without a character before the cursor changes.
constexpr int kCursorFrames = 20;
}  // namespace

double KEYHELD(double code) {
    inputDevice->PollButtons();
    EndWhenStopRequested();
    // Only the low byte of the code counts: 456 truncates and masks to 200, the Up code.
    return Truth(KeyCodeHeld(Record(), TruncateToUnsigned(code) & 0xFF));
}

RuntimeString READKEYCHAR() {
    char text[2] = {static_cast<char>(inputDevice->ReadKeyChar()), 0};
    EndWhenStopRequested();
    return RuntimeString(text);
}

double JOYBUTTONHELD(double, double button) {
    int index = TruncateToInt(button);
    // Buttons outside 0..31 read as not held instead of indexing past the array.
    return index >= 0 && index < 32 ? Truth(Record().buttons[index] != 0) : 0.0;
}

double HATDIRX(double) {
    int32_t hat = Record().pov[0];
    // Only the hat words 9000 (right) and 27000 (left) move x; centred (-1) and every other word
    // give 0.
    return hat == 9000 ? 1.0 : hat == 27000 ? -1.0 : 0.0;
}

double HATDIRY(double) {
    int32_t hat = Record().pov[0];
    return hat == 0 ? -1.0 : hat == 18000 ? 1.0 : 0.0;
}

double JOYAXISX(double) {
    return Axis(Record().x);
}
double JOYAXISY(double) {
    return Axis(Record().y);
}
double JOYAXISZ(double) {
    return Axis(Record().z);
}
double JOYAXISRX(double) {
    return Axis(Record().rx);
}
double JOYAXISRY(double) {
    return Axis(Record().ry);
}
double JOYAXISRZ(double) {
    return Axis(Record().rz);
}

void JOYPOINTER(double& x, double& y, double& button1, double& button2) {
    JoypadRecord record = Record();
    x = record.x;
    y = record.y;
    button1 = Truth(record.buttons[0] != 0);
    button2 = Truth(record.buttons[1] != 0);
}

RuntimeString JOYSTICKNAME(double index) {
    char name[256];
    inputDevice->GetJoystickName(name, TruncateToInt(index));
    return RuntimeString(name);
}

double JOYSTICKCOUNT() {
    return inputDevice->GetJoystickCount();
}

void JOYRUMBLE(double joystick, double effect, double strength, double length) {
    inputDevice->SetForceFeedback(TruncateToInt(joystick), TruncateToInt(effect),
                                  TruncateToInt(strength), TruncateToInt(length));
}

void POINTERSTATE(double& x, double& y, double& button1, double& button2) {
    PointerSample sample;
    inputDevice->ReadPointer(sample);
    EndWhenStopRequested();
    InputDevice& device = *inputDevice;
    // ReadPointer moves the pointer only on a touch inside 320 by 240, but MOVEPOINTER can set any
    // value, so the position is clamped to the current screen before it is reported.
    device.pointerX = std::clamp(device.pointerX, 0, device2D->screenWidth - 1);
    device.pointerY = std::clamp(device.pointerY, 0, device2D->screenHeight - 1);
    x = device.pointerX;
    y = device.pointerY;
    button1 = Truth(sample.button1 != 0);
    button2 = Truth(sample.button2 != 0);
}

double POINTERAXIS(double n) {
    PointerSample sample;
    const int read = inputDevice->ReadPointer(sample);
    EndWhenStopRequested();
    // Without a touchscreen, or after a failed read, every axis reads 0. Otherwise n picks dx, dy,
    // the wheel or one of three buttons, and any other n gives 0.
    if (read == 0) return 0.0;
    switch (TruncateToInt(n)) {
        case 0:
            return sample.dx;
        case 1:
            return sample.dy;
        case 2:
            return sample.wheel;
        case 3:
            return Truth(sample.button1 != 0);
        case 4:
            return Truth(sample.button2 != 0);
        case 5:
            return Truth(sample.button3 != 0);
        default:
            return 0.0;
    }
}

void SETPOINTERFLAG(double flag) {
    inputDevice->pointerVisible = flag != 0.0 ? 1 : 0;
}

void MOVEPOINTER(double x, double y) {
    inputDevice->pointerX = TruncateToInt(x);
    inputDevice->pointerY = TruncateToInt(y);
}

void ENTERTEXT(RuntimeString& text, double x, double y) {
    // What lies under the line is saved once, so each frame can restore it before redrawing the
    // text; this erases deleted characters and the old cursor.
    device2D->CaptureScreenSlot(kEntrySlot);
    device2D->DrawScreenSlot(kEntrySlot);
    device2D->PrintText(currentFont, text.GetCString(), static_cast<float>(x),
                        static_cast<float>(y));
    FINISHFRAME();
    bool cursorOn = false;
    int idle = 0;
    for (;;) {
        uint8_t c = inputDevice->ReadKeyChar();
        // ReadKeyChar reports each new key once: 10 (Enter, which START types) ends entry, 8
        // deletes the last character, and 0 means nothing new this frame.
        if (c == 10) break;
        if (c == 8) {
            if (text.length != 0) text.Truncate(static_cast<int>(text.length) - 1);
        } else if (c == 0) {
            // The cursor flips after 21 frames without a new character, since idle must exceed
            // kCursorFrames.
            if (++idle > kCursorFrames) {
                idle = 0;
                cursorOn = !cursorOn;
            }
        } else {
            const char typed[2] = {static_cast<char>(c), 0};
            text.Append(typed);
        }
        device2D->DrawScreenSlot(kEntrySlot);
        RuntimeString shown(text);
        if (cursorOn) shown.Append("_");
        WRITETEXT(shown, TruncateToInt(x), TruncateToInt(y));
        FINISHFRAME();
    }
    device2D->FreeScreenSlot(kEntrySlot);
}

RuntimeString ASKFILENAME() {
    // The prompt is part of the edited text, so the result begins with "File:" unless the player
    // deletes it.
    RuntimeString text("File:");
    ENTERTEXT(text, 0, 100);
    return text;
}

double ENTERNUMBER(double x, double y) {
    RuntimeString text;
    ENTERTEXT(text, x, y);
    return TextToNumber(text);
}
