// The input device: button word decoding, key codes, typed characters and
// the calibrated touchscreen.
#include "frame/input_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/system.h"
#include "input_fixture.h"

namespace {
// One bit per contact of the polled button word; a script line may also give the word in hex, and
// 0x1000 reads back as kA.
constexpr uint32_t kUp = 1u << 0, kUpLeft = 1u << 1, kLeft = 1u << 2, kDownLeft = 1u << 3,
                   kDown = 1u << 4, kDownRight = 1u << 5, kRight = 1u << 6, kUpRight = 1u << 7,
                   kStart = 1u << 8, kSelect = 1u << 9, kL = 1u << 10, kR = 1u << 11, kA = 1u << 12,
                   kB = 1u << 13, kX = 1u << 14, kY = 1u << 15, kVolUp = 1u << 16,
                   kVolDown = 1u << 17, kPush = 1u << 18;

// Decodes a word on a fresh device without polling. The record is first filled with 0x5A bytes, a
// pattern that is neither 0 nor -1, so any field ReadJoystick skips fails the checks. Index 7 is
// still accepted with a result of 1.
JoypadRecord Decode(uint32_t word) {
    InputDevice device;
    device.buttonWord = word;
    JoypadRecord record;
    std::memset(&record, 0x5A, sizeof record);  // every field must be written
    EXPECT_EQ(device.ReadJoystick(record, 7), 1);
    return record;
}

// A diagonal contact alone sets both axes. A pure contact held with it sets only its own axis and
// drops the diagonal, and opposite contacts cancel. L and R drive RX; VOLUP and VOLDOWN drive RZ.
TEST(JoypadRecordTest, AxesFollowTheContactsAndTheDiagonalRule) {
    struct {
        uint32_t word;
        int x, y, rx, rz;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {kUp, 0, -1, 0, 0},
        {kDown, 0, 1, 0, 0},
        {kLeft, -1, 0, 0, 0},
        {kRight, 1, 0, 0, 0},
        {kUpRight, 1, -1, 0, 0},
        {kUpLeft, -1, -1, 0, 0},
        {kDownLeft, -1, 1, 0, 0},
        {kDownRight, 1, 1, 0, 0},
        {kUp | kUpRight, 0, -1, 0, 0},    // the pure contact wins
        {kRight | kUpRight, 1, 0, 0, 0},  //
        {kDown | kDownLeft, 0, 1, 0, 0},  //
        {kUp | kRight, 0, 0, 0, 0},       // pure up with pure right cancels
        {kLeft | kRight, 0, 0, 0, 0},     //
        {kL | kR, 0, 0, 0, 0},            //
        {kL, 0, 0, -1, 0},                //
        {kR, 0, 0, 1, 0},                 //
        {kVolUp, 0, 0, 0, -1},            //
        {kVolDown, 0, 0, 0, 1},           //
        {kVolUp | kVolDown, 0, 0, 0, 0},  //
    };
    for (const auto& c : cases) {
        JoypadRecord r = Decode(c.word);
        EXPECT_EQ(r.x, c.x) << std::hex << c.word;
        EXPECT_EQ(r.y, c.y) << std::hex << c.word;
        EXPECT_EQ(r.rx, c.rx) << std::hex << c.word;
        EXPECT_EQ(r.rz, c.rz) << std::hex << c.word;
        EXPECT_EQ(r.z, 0);
        EXPECT_EQ(r.ry, 0);
        EXPECT_EQ(r.sliders[0], 0);
        EXPECT_EQ(r.sliders[1], 0);
        // There is no hat: every POV entry reads -1.
        for (int32_t hat : r.pov) EXPECT_EQ(hat, -1);
    }
}

// Button i is the i-th entry of the order below, so PUSH is button 4. With every bit set, only the
// first 11 buttons read held; higher bits add none.
TEST(JoypadRecordTest, EachButtonLandsInItsOwnByte) {
    const uint32_t order[] = {kA, kB, kX, kY, kPush, kStart, kSelect, kVolDown, kVolUp, kL, kR};
    for (int i = 0; i < 11; ++i) {
        JoypadRecord r = Decode(order[i]);
        for (int b = 0; b < 32; ++b) EXPECT_EQ(r.buttons[b], b == i ? 1 : 0) << i << " " << b;
    }
    JoypadRecord all = Decode(0xFFFFFFFF);
    for (int b = 0; b < 32; ++b) EXPECT_EQ(all.buttons[b], b < 11 ? 1 : 0) << b;
}

// All 256 codes are checked, so a button holds exactly its listed codes. The direction codes
// follow the decoded axes: up gives 200, left 203, right 205 and down 208. Cancelled axes hold
// none, as with up plus right or every bit set. VOLUP with VOLDOWN also holds code 1.
TEST(KeyCodeTest, ButtonsHoldTheirCodesAndNoOthers) {
    struct {
        uint32_t word;
        std::set<uint32_t> held;
    } cases[] = {
        {0, {}},
        {kA, {30, 44}},
        {kB, {32, 45}},
        {kX, {29, 31}},
        {kY, {17, 58}},
        {kStart, {28}},
        {kSelect, {15}},
        {kL, {42}},
        {kR, {54}},
        {kPush, {57}},
        {kVolUp, {201}},
        {kVolDown, {209}},
        {kVolUp | kVolDown, {1, 201, 209}},
        {kUp, {200}},
        {kUpLeft, {200, 203}},
        {kDownRight, {205, 208}},
        {kUp | kUpRight, {200}},
        {kUp | kRight, {}},
        {0xFFFFFFFF, {1, 15, 17, 28, 29, 30, 31, 32, 42, 44, 45, 54, 57, 58, 201, 209}},
    };
    for (const auto& c : cases) {
        JoypadRecord r = Decode(c.word);
        for (uint32_t code = 0; code < 256; ++code)
            EXPECT_EQ(KeyCodeHeld(r, code), c.held.count(code) == 1)
                << "word " << std::hex << c.word << std::dec << " code " << code;
    }
}

// Some codes map to 8 or 10, a listed set maps to 0, and the other codes tried map to themselves.
TEST(KeyCodeTest, CharactersOfKeyCodes) {
    const std::vector<std::pair<uint32_t, int>> cases = {
        {14, 8},  {28, 10}, {156, 10}, {29, 0},  {42, 0},    {54, 0},    {56, 0},
        {58, 0},  {69, 0},  {221, 0},  {0, 0},   {1, 0},     {31, 0},    {8, 8},
        {10, 10}, {32, 32}, {44, 44},  {57, 57}, {200, 200}, {255, 255},
    };
    for (const auto& [code, character] : cases) EXPECT_EQ(KeyCodeToChar(code), character) << code;
}

// Each step is read 1 ms after its line, so that line is in force. ReadKeyChar polls on its own,
// and a second poll after clearing the word shows the word comes from the script, not from a
// leftover. START held from 0 to 10 types once; after the release at 20 it types again at 30.
TEST_F(InputTest, ScriptDrivesTheButtonWordAndTypedCharacters) {
    input_script::OpenDevice();
    input_script::Use(
        "0 START\n"
        "10 START\n"
        "20 -\n"
        "30 START\n"
        "40 A\n"  // A straight after START is a new key
        "50 B\n"
        "60 PUSH\n"
        "70 VOLUP+VOLDOWN\n"
        "80 VOLDOWN\n"
        "90 L+A\n"
        "100 X+Y+L+R+SELECT\n"
        "110 RIGHT\n"
        "120 0x1000\n"
        "130 -\n");
    const struct {
        double ms;
        uint32_t word;
        int character;
    } steps[] = {
        {0, kStart, 10},
        {10, kStart, 0},
        {20, 0, 0},
        {30, kStart, 10},
        {40, kA, ','},
        {50, kB, ' '},
        {60, kPush, '9'},
        {70, kVolUp | kVolDown, 201},
        {80, kVolDown, 209},
        {90, kL | kA, ','},
        {100, kX | kY | kL | kR | kSelect, 0},
        {110, kRight, 205},
        {120, kA, ','},
        {130, 0, 0},
    };
    for (const auto& s : steps) {
        input_script::AdvanceTo(s.ms + 1);
        EXPECT_EQ(inputDevice->ReadKeyChar(), s.character) << "at " << s.ms;
        EXPECT_EQ(inputDevice->buttonWord, s.word) << "at " << s.ms;
        // Cleared, so only the following poll can restore the expected word.
        inputDevice->buttonWord = 0;
        inputDevice->PollButtons();
        EXPECT_EQ(inputDevice->buttonWord, s.word) << "at " << s.ms;
    }
}

// Polled every 5 ms for a second: A held from 0 to 500 ms types once, and the press at 600 ms
// types again.
TEST_F(InputTest, HoldingAKeyTypesItOnce) {
    input_script::OpenDevice();
    input_script::Use("0 A\n500 -\n600 A\n");
    std::string typed;
    for (double ms = 0; ms < 1000; ms += 5) {
        input_script::AdvanceTo(ms);
        if (uint8_t c = inputDevice->ReadKeyChar()) typed += static_cast<char>(c);
    }
    EXPECT_EQ(typed, ",,");
    // KeyCharPending consumes: once the character is read, nothing is pending.
    input_script::Use("0 B\n");
    // Forgets the A typed by the loop above, so B counts as a new key.
    lastKeyChar = 0;
    EXPECT_TRUE(inputDevice->KeyCharPending());
    EXPECT_FALSE(inputDevice->KeyCharPending());
}

// With the button file closed, each poll reports an error and reads nothing held. Two reports
// appear because ReadKeyChar polls again.
TEST_F(InputTest, MissingButtonDeviceReadsNothingHeld) {
    input_script::OpenDevice();
    input_script::Use("0 A\n");
    CloseDeviceFile(inputDevice->gpioFd);
    inputDevice->gpioFd = -1;
    testing::internal::CaptureStdout();
    inputDevice->PollButtons();
    EXPECT_EQ(inputDevice->ReadKeyChar(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPIO READ ERROR\nGPIO READ ERROR\n");
    EXPECT_EQ(inputDevice->buttonWord, 0u);
}

TEST_F(InputTest, OpenAndCloseFollowTheModel) {
    Settings().touchscreen = true;
    EXPECT_EQ(input_script::OpenDevice(), "");
    EXPECT_GT(inputDevice->gpioFd, 0);
    EXPECT_GT(inputDevice->touchFd, 0);
    EXPECT_EQ(inputDevice->GetJoystickCount(), 1);
    // Starts nonempty, so an empty expected name proves GetJoystickName wrote it.
    char name[5] = "x";
    for (auto [index, expected] : {std::pair{0, "GP2X"}, {1, ""}, {-1, ""}}) {
        inputDevice->GetJoystickName(name, index);
        EXPECT_STREQ(name, expected) << index;
    }
    // Closing zeroes both descriptors and leaves the pointer visible.
    inputDevice->CloseInput();
    EXPECT_EQ(inputDevice->gpioFd, 0);
    EXPECT_EQ(inputDevice->touchFd, 0);
    EXPECT_EQ(inputDevice->pointerVisible, 1);
    delete inputDevice;
    inputDevice = nullptr;

    Settings().touchscreen = false;
    // Without the touchscreen, opening reports the missing device, leaves no touch descriptor, and
    // reading the pointer gives 0 with no button held.
    EXPECT_EQ(input_script::OpenDevice(), "wm97xx device not present\n\n");
    EXPECT_LT(inputDevice->touchFd, 0);
    input_script::Use("0 - touch 100 100\n");
    PointerSample sample;
    EXPECT_EQ(inputDevice->ReadPointer(sample), 0);
    EXPECT_EQ(sample.button1, 0);
}
// Every test and case starts from the default calibration and with no pointercal file on disk.
class TouchTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        Settings().touchscreen = true;
        const int32_t defaults[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
        std::copy(defaults, defaults + 7, touchCalibration);
        std::remove(PointercalPath().c_str());
    }
    void TearDown() override {
        std::remove(PointercalPath().c_str());
        InputTest::TearDown();
    }
    static std::string PointercalPath() { return HandheldPath("/etc/pointercal"); }
    static void WritePointercal(const std::string& text) {
        // Creates the folder the pointercal file goes into, under the platform folder.
        std::system(("mkdir -p '" + PlatformFolder() + "/etc'").c_str());
        std::ofstream(PointercalPath()) << text;
    }
};

// Each whitespace-separated number in the file replaces the next entry in order. A short file
// keeps the remaining defaults, values past the seventh are ignored, "+3x" reads as 3, "abc" as 0,
// and out-of-range values clamp to the int32 limits.
TEST_F(TouchTest, PointercalReplacesTheCalibrationInOrder) {
    const struct {
        const char* file;
        std::vector<int32_t> calibration;
    } cases[] = {
        {nullptr, {6203, 0, -1501397, 0, -4200, 16132680, 65536}},
        {"1 2 3", {1, 2, 3, 0, -4200, 16132680, 65536}},
        {"1  -2 +3x 4 5 6 7 8\n", {1, -2, 3, 4, 5, 6, 7}},
        {"-1 abc 99999999999 -99999999999", {-1, 0, INT32_MAX, INT32_MIN, -4200, 16132680, 65536}},
    };
    for (const auto& c : cases) {
        if (c.file != nullptr) WritePointercal(c.file);
        input_script::OpenDevice();
        EXPECT_EQ(std::vector<int32_t>(touchCalibration, touchCalibration + 7), c.calibration)
            << (c.file != nullptr ? c.file : "no file");
        // Restores the defaults, removes the file and closes the device before the next case.
        TearDown();
        SetUp();
    }
}

// A touch given in screen pixels lands on that pixel whatever the panel's
// calibration, and one outside the screen is ignored; without a divisor no
// touch lands.
TEST_F(TouchTest, TouchesLandOnTheirPixelsThroughAnyCalibration) {
    const char* const kHalf = "6203 0 -1501397 0 -4200 16132680 131072";
    const char* const kMirrored = "-6203 0 25000000 0 4200 -1000000 65536";
    const char* const kDivided = "3101 0 -750698 0 -2100 8066340 32768";
    const char* const kNoDivisor = "6203 0 -1501397 0 -4200 16132680 0";
    const struct {
        const char* file;
        int x, y;  // the touched pixel
        bool inside;
    } cases[] = {
        {nullptr, 166, 117, true},  {nullptr, 0, 0, true},       {nullptr, 319, 239, true},
        {nullptr, 320, 10, false},  {nullptr, -1, 10, false},    {nullptr, 10, 240, false},
        {kHalf, 166, 117, true},    {kHalf, 100, 50, true},      {kMirrored, 0, 239, true},
        {kMirrored, 319, 0, true},  {kMirrored, 320, 5, false},  {kDivided, 0, 0, true},
        {kDivided, 211, 97, true},  {kDivided, 5, -1, false},    {kNoDivisor, 166, 117, false},
    };
    for (const auto& c : cases) {
        std::string where = std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                            (c.file != nullptr ? c.file : "defaults");
        if (c.file != nullptr) WritePointercal(c.file);
        input_script::OpenDevice();
        input_script::Use("0 - touch " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n");
        PointerSample sample;
        // A reading is returned even for a touch off the screen; only button1 tells whether it
        // landed. An ignored touch leaves the pointer where a fresh device puts it, at (100, 100).
        EXPECT_EQ(inputDevice->ReadPointer(sample), 1) << where;
        EXPECT_EQ(sample.button1, c.inside ? 1 : 0) << where;
        EXPECT_EQ(inputDevice->pointerX, c.inside ? c.x : 100) << where;
        EXPECT_EQ(inputDevice->pointerY, c.inside ? c.y : 100) << where;
        if (c.inside) {
            EXPECT_EQ(sample.dx, c.x) << where;  // from the start, (0, 0)
            EXPECT_EQ(sample.dy, c.y) << where;
        }
        TearDown();
        SetUp();
    }
}

// A reading of the released screen succeeds with no button held. PointerActive is true only while
// touched; it then sets pollFlag, which is cleared first to show this, and records the touch as
// lastX and lastY.
TEST_F(TouchTest, ReleasedScreenAndPointerActive) {
    input_script::OpenDevice();
    input_script::Use("0 -\n10 - touch 40 30\n20 -\n");
    PointerSample sample;
    EXPECT_EQ(inputDevice->ReadPointer(sample), 1);
    EXPECT_EQ(sample.button1, 0);
    EXPECT_FALSE(inputDevice->PointerActive());
    input_script::AdvanceTo(11);
    inputDevice->pollFlag = 0;
    EXPECT_TRUE(inputDevice->PointerActive());
    EXPECT_EQ(inputDevice->pollFlag, 1);
    EXPECT_EQ(inputDevice->lastX, 40);
    EXPECT_EQ(inputDevice->lastY, 30);
    input_script::AdvanceTo(21);
    EXPECT_FALSE(inputDevice->PointerActive());
    EXPECT_EQ(inputDevice->pointerX, 40);  // the last touch stays
}
}  // namespace
