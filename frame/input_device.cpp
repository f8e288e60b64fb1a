#include "frame/input_device.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/regular_file.h"
#include "frame/gp2x/system.h"

InputDevice* inputDevice = nullptr;
int32_t touchCalibration[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
uint8_t lastKeyChar = 0;

namespace {
// Record buttons in the order of the record, as button word bits.
constexpr int kRecordButtonBits[11] = {12, 13, 14, 15, 18, 8, 9, 17, 16, 10, 11};

bool Bit(uint32_t word, int bit) {
    return (word >> bit & 1) != 0;
}

bool AnyBit(uint32_t word, int a, int b, int c) {
    return Bit(word, a) || Bit(word, b) || Bit(word, c);
}

// What a key code needs, as bits of a "held set": the record's buttons 0..10
// and the four stick directions.
enum : uint32_t {
    kHeldA = 1u << 0,
    kHeldB = 1u << 1,
    kHeldX = 1u << 2,
    kHeldY = 1u << 3,
    kHeldPush = 1u << 4,
    kHeldStart = 1u << 5,
    kHeldSelect = 1u << 6,
    kHeldVolDown = 1u << 7,
    kHeldVolUp = 1u << 8,
    kHeldL = 1u << 9,
    kHeldR = 1u << 10,
    kHeldLeft = 1u << 11,
    kHeldRight = 1u << 12,
    kHeldUp = 1u << 13,
    kHeldDown = 1u << 14,
};

struct KeyCodeButtons {
    uint8_t code;
    uint32_t needs;  // every bit must be held
};
constexpr KeyCodeButtons kKeyCodes[] = {
    {1, kHeldVolDown | kHeldVolUp},  // Escape
    {15, kHeldSelect},               // Tab
    {17, kHeldY},                    // W
    {28, kHeldStart},                // Enter
    {29, kHeldX},                    // Left Ctrl
    {30, kHeldA},                    // A
    {31, kHeldX},                    // S
    {32, kHeldB},                    // D
    {42, kHeldL},                    // Left Shift
    {44, kHeldA},                    // Z
    {45, kHeldB},                    // X
    {54, kHeldR},                    // Right Shift
    {57, kHeldPush},                 // Space
    {58, kHeldY},                    // Caps Lock
    {200, kHeldUp},                  // Up
    {201, kHeldVolUp},               // Page Up
    {203, kHeldLeft},                // Left
    {205, kHeldRight},               // Right
    {208, kHeldDown},                // Down
    {209, kHeldVolDown},             // Page Down
};

uint32_t HeldSet(const JoypadRecord& record) {
    uint32_t held = 0;
    for (int i = 0; i < 11; ++i)
        if (record.buttons[i] != 0) held |= 1u << i;
    if (record.x < 0) held |= kHeldLeft;
    if (record.x > 0) held |= kHeldRight;
    if (record.y < 0) held |= kHeldUp;
    if (record.y > 0) held |= kHeldDown;
    return held;
}

void ReadPointerCalibration() {
    std::FILE* file = OpenRegularFile(HandheldPath("/etc/pointercal").c_str());
    if (file == nullptr) return;
    char text[201];
    size_t count = std::fread(text, 1, 200, file);
    text[count] = 0;
    std::fclose(file);
    char* rest = nullptr;
    int n = 0;
    for (char* token = strtok_r(text, " ", &rest); token != nullptr && n < 7;
         token = strtok_r(nullptr, " ", &rest)) {
        // A number too large for 32 bits saturates instead of wrapping.
        long value = std::strtol(token, nullptr, 10);
        touchCalibration[n++] = static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
    }
}

// One calibrated coordinate. The divisor comes from a file: the division is
// done in 64 bits so that no divisor can trap, and a zero one is refused by
// the caller.
int32_t Calibrate(int32_t offset, int32_t scale, uint16_t raw) {
    int32_t scaled = offset + scale * raw;  // wraps as on the handheld
    int32_t divisor = touchCalibration[6];
    if (divisor == 65536) return scaled >> 16;
    return static_cast<int32_t>(static_cast<int64_t>(scaled) / divisor);
}

struct TouchEvent {
    uint16_t pressure, x, y;
};

// One event from the panel; false when the read fails.
bool ReadTouchEvent(int fd, TouchEvent& event) {
    uint8_t bytes[16];
    if (ReadDeviceFile(fd, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) return false;
    event.pressure = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    event.x = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    event.y = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    return true;
}

// The mean of count samples the handheld's way, (sum << 16) / count >> 16,
// in 64 bits so that a large sum cannot wrap into a position on the screen.
int64_t Average(int64_t sum, int count) {
    return (sum * 65536 / count) >> 16;
}
}  // namespace

void InputDevice::OpenInput(int, int, int) {
    joystickCount = 1;
    gpioFd = OpenDeviceFile("/dev/GPIO", O_RDWR | O_NONBLOCK);
    touchFd = OpenDeviceFile("/dev/touchscreen/wm97xx", O_RDONLY | O_NOCTTY);
    if (gpioFd < 0) std::puts("GPIO device not present");
    if (touchFd < 0)
        std::puts("wm97xx device not present\n");
    else
        ReadPointerCalibration();
    buttonWord = 0;
}

void InputDevice::CloseInput() {
    pointerVisible = 1;
    if (gpioFd != 0) CloseDeviceFile(gpioFd);
    if (touchFd != 0) CloseDeviceFile(touchFd);
    gpioFd = 0;
    touchFd = 0;
}

bool InputDevice::ReadButtonDevice() {
    buttonWord = 0;
    uint8_t bytes[4];
    if (ReadDeviceFile(gpioFd, bytes, 4) != 4) {
        // A partial word would hold buttons nobody pressed: nothing is held.
        std::puts("GPIO READ ERROR");
        return false;
    }
    buttonWord = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                 static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

void InputDevice::PollButtons() {
    ReadButtonDevice();
}

int InputDevice::ReadJoystick(JoypadRecord& record, int) const {
    uint32_t w = buttonWord;
    int x = (AnyBit(w, 5, 6, 7) ? 1 : 0) - (AnyBit(w, 1, 2, 3) ? 1 : 0);
    int y = (AnyBit(w, 3, 4, 5) ? 1 : 0) - (AnyBit(w, 0, 1, 7) ? 1 : 0);
    // A pure contact held with a diagonal one wins over it.
    if (x != 0 && y != 0) {
        if (Bit(w, 0) || Bit(w, 4)) x = 0;
        if (Bit(w, 2) || Bit(w, 6)) y = 0;
    }
    record = JoypadRecord{};
    record.x = x;
    record.y = y;
    record.rx = (Bit(w, 11) ? 1 : 0) - (Bit(w, 10) ? 1 : 0);
    record.rz = (Bit(w, 17) ? 1 : 0) - (Bit(w, 16) ? 1 : 0);
    std::fill(std::begin(record.pov), std::end(record.pov), -1);
    for (int i = 0; i < 11; ++i) record.buttons[i] = Bit(w, kRecordButtonBits[i]) ? 1 : 0;
    return 1;
}

void InputDevice::GetJoystickName(char* name, int index) const {
    std::strcpy(name, index >= 0 && index < joystickCount ? "GP2X" : "");
}

void InputDevice::SetForceFeedback(int, int, int, int) const {}

int InputDevice::ReadPointer(PointerSample& sample) {
    sample = PointerSample{};
    TouchEvent event;
    if (touchFd < 0 || !ReadTouchEvent(touchFd, event)) return 0;
    // Without a divisor no touch can be placed on the screen.
    if (event.pressure == 0 || touchCalibration[6] == 0) return 1;
    const int32_t* a = touchCalibration;
    int64_t sumX = 0, sumY = 0;
    int count = 0;
    for (int attempt = 0; attempt < 9; ++attempt) {
        if (attempt > 0 && (!ReadTouchEvent(touchFd, event) || event.pressure == 0)) continue;
        sumX += Calibrate(a[2], a[0], event.x);
        sumY += Calibrate(a[5], a[4], event.y);
        ++count;
    }
    int64_t x = Average(sumX, count);
    int64_t y = Average(sumY, count);
    if (x < 0 || x > 319 || y < 0 || y > 239) return 1;
    sample.button1 = 1;
    sample.dx = static_cast<int16_t>(x - lastX);
    sample.dy = static_cast<int16_t>(y - lastY);
    pointerX = lastX = static_cast<int16_t>(x);
    pointerY = lastY = static_cast<int16_t>(y);
    lastWheel = sample.wheel;
    return 1;
}

bool InputDevice::PointerActive() {
    pollFlag = 1;
    PointerSample sample;
    ReadPointer(sample);
    return sample.button1 != 0 || sample.button2 != 0 || sample.button3 != 0;
}

uint8_t InputDevice::ReadKeyChar() {
    ReadButtonDevice();
    JoypadRecord record;
    ReadJoystick(record, 0);
    uint8_t result = 0;
    for (uint32_t code = 0; code < 255 && result == 0; ++code)
        if (KeyCodeHeld(record, code)) result = KeyCodeToChar(code);
    bool shifted = record.buttons[9] != 0 || record.buttons[10] != 0;
    if (result >= 'a' && result <= 'z' && shifted) result -= 32;
    if (result == lastKeyChar) return 0;
    lastKeyChar = result;
    return result;
}

bool KeyCodeHeld(const JoypadRecord& record, uint32_t code) {
    uint32_t held = HeldSet(record);
    for (const KeyCodeButtons& key : kKeyCodes)
        if (key.code == code) return (held & key.needs) == key.needs;
    return false;
}

uint8_t KeyCodeToChar(uint32_t code) {
    switch (code) {
        case 14:
            return 8;
        case 28:
        case 156:
            return 10;
        case 29:
        case 42:
        case 54:
        case 56:
        case 58:
        case 69:
        case 221:
            return 0;
        default:
            if (code < 32 && code != 8 && code != 10) return 0;
            return static_cast<uint8_t>(code);
    }
}
