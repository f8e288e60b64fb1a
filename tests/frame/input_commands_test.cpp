// The input commands and the text-entry line, driven by input scripts on the
// virtual clock with a headless screen.
#include "frame/input_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/frame_command.h"
#include "frame/gp2x/presenter.h"
#include "frame/startup.h"
#include "graphics2d/device_fixture.h"
#include "input_fixture.h"

namespace {
using input_script::AdvanceTo;

// Fixture for the input commands: each test starts with the touchscreen on, the default font
// loaded, the input device opened under those settings and no remembered key character. The host
// settings are restored afterwards.
class InputCommandTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Taken before any change, so TearDown can put back every field a test alters, including
        // the touchscreen switch.
        saved = Settings();
        Settings().touchscreen = true;
        // ENTERTEXT and WRITETEXT draw text, and the cursor test compares the drawn pixels.
        LoadDefaultFont(*device2D, 0);
        // Opened after the touchscreen is switched on; a device opened without it has no touch
        // input, as PointerCommands shows at its end.
        input_script::OpenDevice();
        lastKeyChar = 0;
    }
    void TearDown() override {
        // Closed while the test's settings still hold, then the settings are restored.
        input_script::CloseDevice();
        Settings() = saved;
        DeviceTest::TearDown();
    }
    // The script from a restarted clock; the frame pacing starts again with it.
    static void UseScript(const std::string& lines) {
        // Unlike the frame tests' Script, this keeps the device already open and only restarts the
        // script and its clock.
        input_script::Use(lines);
        // The next frame is made due at the restarted clock, so frame pacing does not measure from
        // a time left by an earlier script.
        device2D->nextFrameTime = device2D->MillisecondClock();
    }
    HostSettings saved;
};

// KEYHELD polls by itself and keeps only the low byte of the code: 257 reads as 1, 201 + 256 * 7 =
// 1993 as 201, and 200 + 512 as 200.
TEST_F(InputCommandTest, KeyHeldPollsAndUsesTheLowByteOfTheCode) {
    UseScript("0 VOLUP+VOLDOWN\n10 UPRIGHT\n20 -\n");
    const struct {
        double ms;
        std::vector<double> held, free;
    } steps[] = {
        {1, {1, 257, 201, 209, 201 + 256 * 7}, {200, 205, 0, 255}},
        {11, {200, 205, 200 + 512}, {1, 257, 201, 203, 208}},
        {21, {}, {1, 200, 205, 201}},
    };
    for (const auto& s : steps) {
        // Moves the virtual clock just past the script line being checked.
        AdvanceTo(s.ms);
        for (double code : s.held) EXPECT_EQ(KEYHELD(code), 1.0) << s.ms << " " << code;
        for (double code : s.free) EXPECT_EQ(KEYHELD(code), 0.0) << s.ms << " " << code;
    }
}

// The buttons are polled once, then the live input is emptied, so every expected value can only
// come from that earlier poll. Axis queries divide by 32767: B+UPLEFT gives -1 / 32767 on both X
// and Y.
TEST_F(InputCommandTest, JoystickQueriesReadTheLastPoll) {
    const struct {
        const char* buttons;
        double x, y, rx, rz, b0, b1, b4;
    } cases[] = {
        {"-", 0, 0, 0, 0, 0, 0, 0},          {"A", 0, 0, 0, 0, 1, 0, 0},
        {"B+UPLEFT", -1, -1, 0, 0, 0, 1, 0}, {"R+VOLUP+PUSH", 0, 0, 1, -1, 0, 0, 1},
        {"L+DOWN", 0, 1, -1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        UseScript(std::string("0 ") + c.buttons + "\n");
        inputDevice->PollButtons();
        UseScript("0 -\n");  // the queries must not poll again
        EXPECT_EQ(JOYAXISX(0), c.x / 32767) << c.buttons;
        // Index 3 reads the same pad as index 0.
        EXPECT_EQ(JOYAXISY(3), c.y / 32767) << c.buttons;
        EXPECT_EQ(JOYAXISRX(0), c.rx / 32767) << c.buttons;
        EXPECT_EQ(JOYAXISRZ(0), c.rz / 32767) << c.buttons;
        EXPECT_EQ(JOYAXISZ(0), 0.0);
        EXPECT_EQ(JOYAXISRY(0), 0.0);
        EXPECT_EQ(HATDIRX(0), 0.0);
        EXPECT_EQ(HATDIRY(0), 0.0);
        EXPECT_EQ(JOYBUTTONHELD(0, 0), c.b0) << c.buttons;
        // 4.9 truncates to button 4, which PUSH sets.
        EXPECT_EQ(JOYBUTTONHELD(0, 4.9), c.b4) << c.buttons;
        // Indices below 0 or past the 32 buttons read as not held.
        for (double outside : {-1.0, 32.0, 1e12, -1e12})
            EXPECT_EQ(JOYBUTTONHELD(0, outside), 0.0) << outside;
        // Set to 9 first, so an output the call leaves unwritten fails the checks.
        double x = 9, y = 9, b1 = 9, b2 = 9;
        JOYPOINTER(x, y, b1, b2);
        // Unlike the axis queries, JOYPOINTER returns the raw -1, 0 or 1, with buttons 0 and 1 as
        // b1 and b2.
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(b1, c.b0);
        EXPECT_EQ(b2, c.b1);
    }
    EXPECT_EQ(JOYSTICKCOUNT(), 1.0);
    EXPECT_STREQ(JOYSTICKNAME(0).GetCString(), "GP2X");
    EXPECT_STREQ(JOYSTICKNAME(1).GetCString(), "");
    EXPECT_STREQ(JOYSTICKNAME(-0.5).GetCString(), "GP2X");  // truncated toward zero
    // Only checked to return.
    JOYRUMBLE(0, 1, 2, 3);
}

// A types a comma once; the second read is empty because the held key does not type again.
TEST_F(InputCommandTest, ReadKeyCharGivesOneCharacterText) {
    UseScript("0 A\n");
    EXPECT_STREQ(READKEYCHAR().GetCString(), ",");
    EXPECT_EQ(READKEYCHAR().GetLength(), 0u);
}

TEST_F(InputCommandTest, PointerCommands) {
    double x, y, b1, b2;
    UseScript("0 -\n");
    // Clamped to the 320 by 240 screen: 500.9 gives 319 and -3.9 gives 0. It sets both the
    // command's result and the device's own pointer.
    MOVEPOINTER(500.9, -3.9);
    POINTERSTATE(x, y, b1, b2);
    EXPECT_EQ(std::vector<double>({x, y, b1, b2}), std::vector<double>({319, 0, 0, 0}));
    EXPECT_EQ(inputDevice->pointerX, 319);
    EXPECT_EQ(inputDevice->pointerY, 0);

    // A touch counts as button 1 held.
    UseScript("0 - touch 100 50\n10 - touch 105 48\n20 -\n");
    POINTERSTATE(x, y, b1, b2);
    EXPECT_EQ(std::vector<double>({x, y, b1, b2}), std::vector<double>({100, 50, 1, 0}));
    AdvanceTo(10);
    const double axes[] = {5, -2, 0, 1, 0, 0, 0, 0};  // dx dy wheel b1 b2 b3, then nothing
    for (int n = 0; n < 8; ++n) {
        // Each reading measures from the last touch; re-arm it at (100, 50).
        inputDevice->lastX = 100;
        inputDevice->lastY = 50;
        // At 10 ms the touch is at (105, 48), so dx = 105 - 100 = 5 and dy = 48 - 50 = -2. Index 6
        // and the out-of-range -1 both read 0.
        EXPECT_EQ(POINTERAXIS(n == 7 ? -1 : n), axes[n]) << n;
    }
    // Any nonzero value shows the pointer.
    SETPOINTERFLAG(0.5);
    EXPECT_EQ(inputDevice->pointerVisible, 1);
    SETPOINTERFLAG(0);
    EXPECT_EQ(inputDevice->pointerVisible, 0);

    // Reopened without the touchscreen: the script's touch then holds no button.
    input_script::CloseDevice();
    Settings().touchscreen = false;
    input_script::OpenDevice();
    UseScript("0 - touch 100 50\n");
    EXPECT_EQ(POINTERAXIS(3), 0.0);
}

// ENTERTEXT starts from the given text and returns when START is newly pressed. A released and
// pressed again types twice.
TEST_F(InputCommandTest, EnterTextEditsTheLineUntilStart) {
    const struct {
        const char* script;
        const char* before;
        std::string after;
    } cases[] = {
        {"0 START\n", "abc", "abc"},
        {"0 -\n100 A\n150 -\n200 A\n250 -\n300 START\n", "x", "x,,"},
        {"0 A\n400 A+START\n", "", ","},  // held A types once; START wins as the lower code
        {"0 RIGHT\n100 UP\n150 VOLUP\n200 START\n", "", "\xCD\xC8\xC9"},
    };
    for (const auto& c : cases) {
        UseScript(c.script);
        RuntimeString text(c.before);
        ENTERTEXT(text, 10, 20);
        EXPECT_EQ(std::string(text.GetCString()), c.after) << c.script;
        // ENTERTEXT leaves screens[3] without pixels after it returns.
        EXPECT_EQ(device2D->screens[3].pixels, nullptr);
    }
    UseScript("0 B\n100 START\n");
    EXPECT_STREQ(ASKFILENAME().GetCString(), "File: ");
    // PUSH types the digit 9 each time it is newly pressed, so two presses give 99.
    UseScript("0 PUSH\n100 -\n150 PUSH\n200 START\n");
    EXPECT_EQ(ENTERNUMBER(0, 0), 99.0);
    // START still held from the last line is no new key: it must be let go.
    UseScript("0 START\n50 -\n100 START\n");
    // The first START is ignored, the release at 50 ms ends that hold, and the START at 100 ms
    // ends the entry with no text, which reads as 0.
    EXPECT_EQ(ENTERNUMBER(0, 0), 0.0);
}

// The line is drawn over what the program had drawn, with the cursor after
// 21 frames without a character and blinking every 21 such frames.
TEST_F(InputCommandTest, EnterTextDrawsTheLineAndBlinkingCursor) {
    // Indexed by the cursor state, to prove each of the three start times draws one state or the
    // other, and that both occur.
    bool seen[2] = {false, false};
    for (double startMs : {300.0, 500.0, 900.0}) {
        auto drawBackdrop = [] {
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) Pixel(x, y) = static_cast<uint16_t>(PlainColor(x, y));
        };
        drawBackdrop();
        UseScript("0 -\n50 A\n60 -\n" + std::to_string(startMs) + " START\n");
        // So that ShownFrameCount counts only the frames shown by this ENTERTEXT.
        RestartFrameCount();
        RuntimeString text;
        // The position truncates to (10, 20), as the expected WRITETEXT uses.
        ENTERTEXT(text, 10.7, 20.9);
        ASSERT_STREQ(text.GetCString(), ",");

        // One frame before the loop, one per step but the last; one step typed.
        int idleSteps = static_cast<int>(ShownFrameCount()) - 2;
        // Example: 30 frames give 28 idle steps, 28 / 21 = 1 is odd, so the cursor is on; 20
        // frames give 18, 18 / 21 = 0, so it is off.
        bool cursorOn = idleSteps / 21 % 2 == 1;
        seen[cursorOn] = true;
        drawBackdrop();
        WRITETEXT(cursorOn ? ",_" : ",", 10, 20);
        // The last page the screen driver showed must equal the backdrop with the line redrawn on
        // the back page.
        std::vector<uint16_t> shown(screenDriver.frontPage, screenDriver.frontPage + 320 * 240);
        EXPECT_EQ(shown, BackPage()) << "START at " << startMs << ", cursor " << cursorOn;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both cursor states must be drawn";
}

// With the combination off, the frame command returns and the buttons still read held, code 1
// included.
TEST_F(InputCommandTest, QuitCombinationInTheFrameCommand) {
    UseScript("0 VOLUP+VOLDOWN\n");
    quitComboEnabled = 0;
    FINISHFRAME();
    EXPECT_EQ(KEYHELD(1), 1.0);
    quitComboEnabled = 1;
    // stdout is redirected to stderr so the exit report reaches the death test's match.
    EXPECT_EXIT(
        {
            debugOutputSetting = 1;
            dup2(2, 1);
            FINISHFRAME();
        },
        testing::ExitedWithCode(0), "-End On Line\n0\n");
}
}  // namespace
