// The input device: the handheld's buttons as a button word, a joystick
// record and PC key codes, the typed character, and the F200's touchscreen.
//
// Key codes follow the DirectInput numbering of PC keyboards, so that
// programs written for a PC keyboard run unchanged; only the codes that a
// button stands for can ever be held (see KeyCodeHeld).
#pragma once

#include <cstdint>

// Joystick-style view of the buttons; every field is written by ReadJoystick.
struct JoypadRecord {
    int32_t x, y, z;     // stick: -1, 0 or 1 (right and down positive); z 0
    int32_t rx, ry, rz;  // rx R minus L, rz VOL- minus VOL+; ry 0
    int32_t sliders[2];
    int32_t pov[4];  // hat words, -1 = centred
    // A, B, X, Y, stick pressed, START, SELECT, VOL-, VOL+, L, R; then zeros.
    uint8_t buttons[32];
};

// One touchscreen reading in screen pixels; only button1 is ever set here.
struct PointerSample {
    int16_t button1, button2, button3;
    int16_t dx, dy, wheel;
};

class InputDevice {
  public:
    // Host handle, window and hide flag are accepted as a PC driver's would be.
    void OpenInput(int hostHandle, int window, int hidePointer);
    void CloseInput();
    void PollButtons();
    int ReadJoystick(JoypadRecord& record, int joystick) const;
    int GetJoystickCount() const { return joystickCount; }
    // name needs room for 5 bytes.
    void GetJoystickName(char* name, int index) const;
    void SetForceFeedback(int joystick, int effect, int strength, int length) const;
    // 0 without a touchscreen or when the reading fails, else 1.
    int ReadPointer(PointerSample& sample);
    bool PointerActive();
    // The character of a newly pressed key, once per press; 0 otherwise.
    uint8_t ReadKeyChar();
    // Consumes the character it finds.
    bool KeyCharPending() { return ReadKeyChar() != 0; }

    int pointerX = 100;
    int pointerY = 100;
    uint32_t buttonWord = 0;
    int gpioFd = 0;
    int touchFd = 0;
    uint8_t pointerVisible = 0;
    int joystickCount = 0;
    uint8_t pollFlag = 1;
    int16_t lastX = 0;
    int16_t lastY = 0;
    int16_t lastWheel = 0;

  private:
    // Reads the button word into buttonWord; false on a failed read.
    bool ReadButtonDevice();
};

extern InputDevice* inputDevice;

// Calibration of the touch panel, a0..a6: screen x = (a2 + a0 raw x) / a6,
// screen y = (a5 + a4 raw y) / a6. Read from "/etc/pointercal" by OpenInput.
// Starts as 6203, 0, -1501397, 0, -4200, 16132680, 65536.
extern int32_t touchCalibration[7];

// The last character ReadKeyChar reported.
extern uint8_t lastKeyChar;

// Whether key code (0..255) is held on the decoded record.
bool KeyCodeHeld(const JoypadRecord& record, uint32_t code);

// The character a key code types: 14 backspace (8), 28 and 156 Enter (10),
// the modifier and lock keys and other codes below 32 nothing, the rest
// themselves.
uint8_t KeyCodeToChar(uint32_t code);
