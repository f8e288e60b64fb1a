// The on-screen keyboard driven by scripted buttons on the virtual clock: the
// texts it answers and chosen pixels of its last frame.
#include "toolkit/keyboard_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_script.h"
#include "toolkit_fixture.h"

namespace {
// Calls InitToolkit(0) after the base set-up, which lays out keyboardKeys and leaves the pointer
// off.
class KeyboardDialogTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        InitToolkit(0);
    }
};

// Paths from the starting key "a" (15).
const std::vector<std::string> kToEnterFromA = {"LEFT", "LEFT", "UP", "UP", "UP"};

// Takes a by value, so the vectors passed in stay as they were and the joined steps come back as a
// new vector.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each case passes restricted, maximumLength and tabKey to RunKeyboardDialog and plays its steps
// through DialogScript. In the first case, B on "a" types "A", RIGHT and B type "b", and LEFT
// returns to "a" so that kToEnterFromA reaches Enter.
TEST_F(KeyboardDialogTest, TypedTexts) {
    const struct {
        const char* what;
        double restricted, maximumLength, tabKey;
        std::vector<std::string> steps;
        const char* heldAtOpen;
        const char* expected;
    } cases[] = {
        {"first letter shifted once", 1, 10, 0,
         Join({"B", "RIGHT", "B", "LEFT"}, Join(kToEnterFromA, {"B"})), "-", "Ab"},
        {"Esc drops the text", 1, 10, 0, {"B", "LEFT", "B"}, "-", ""},
        {"a button held at open waits for its release", 1, 10, 0, Join(kToEnterFromA, {"B"}), "B",
         ""},
        {"CapsL turns shift-once off, then locks", 1, 10, 0,
         Join({"DOWN", "LEFT", "B", "B", "RIGHT", "B", "B", "LEFT", "B", "RIGHT", "B", "UP"},
              Join(kToEnterFromA, {"B"})),
         "-", "KKk"},
        {"restricted digits need shift off", 1, 10, 0,
         Join({"UP", "B", "DOWN", "B", "UP", "B", "DOWN"}, Join(kToEnterFromA, {"B"})), "-", "A1"},
        {"unrestricted keys all type",
         0,
         10,
         0,
         {"LEFT", "LEFT", "UP", "B", "RIGHT", "UP", "B", "LEFT", "UP", "B"},
         "-",
         "*<"},
        {"restricted keys 51 and 57 never type",
         1,
         10,
         0,
         {"LEFT", "LEFT", "UP", "B", "RIGHT", "UP", "B", "LEFT", "UP", "B"},
         "-",
         ""},
        {"blanks pass the maximum, del removes one",
         1,
         2,
         0,
         {"B", "B", "B", "DOWN", "DOWN", "DOWN", "B", "B", "RIGHT", "RIGHT", "RIGHT", "RIGHT",
          "DOWN", "B", "UP", "UP", "UP", "B"},
         "-",
         "Aa "},
        {"del on nothing does nothing",
         1,
         10,
         0,
         {"LEFT", "LEFT", "B", "B", "RIGHT", "RIGHT", "B", "LEFT", "LEFT", "UP", "UP", "UP", "B"},
         "-",
         "A"},
        {"shift key gives one capital", 1, 10, 0,
         Join({"B", "DOWN", "LEFT", "DOWN", "B", "RIGHT", "B", "B", "UP", "UP"},
              Join(kToEnterFromA, {"B"})),
         "-", "ATt"},
        {"tab key does nothing", 1, 10, 1,
         Join({"B", "DOWN", "LEFT", "DOWN", "B", "RIGHT", "B", "B", "UP", "UP"},
              Join(kToEnterFromA, {"B"})),
         "-", "Att"},
    };
    // After every run, the shift key (40) shows "Shift " in both captions and the dialog has left
    // every keyState and keyHeld entry at 0.
    for (const auto& c : cases) {
        UseScript(DialogScript(c.steps, c.heldAtOpen));
        RuntimeString text = RunKeyboardDialog(c.restricted, c.maximumLength, c.tabKey, 0);
        EXPECT_STREQ(text.GetCString(), c.expected) << c.what;
        EXPECT_STREQ(keyboardKeys.At(40, 0, 0, 0)->caption.GetCString(), "Shift ") << c.what;
        EXPECT_STREQ(keyboardKeys.At(40, 0, 0, 0)->shiftCaption.GetCString(), "Shift ") << c.what;
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(*keyState.At(k, 0, 0, 0), 0.0) << c.what << ": states cleared on exit";
            ASSERT_EQ(*keyHeld.At(k, 0, 0, 0), 0.0) << c.what;
        }
    }
}

// Holding a direction moves once per repeat wait, from the second frame of
// the press on: a second of RIGHT from "a" lands a few letters on, and a
// press of 100 ms (the other tests) moves exactly one key.
TEST_F(KeyboardDialogTest, HeldDirectionRepeats) {
    // RIGHT is held for a full second from 500; the steps from 2000 then type one letter and leave
    // the dialog.
    UseScript("0 -\n500 RIGHT\n1500 -\n" +
              StepLines({"B", "UP", "UP", "LEFT", "LEFT", "LEFT", "UP", "B"}, 2000));
    RuntimeString text = RunKeyboardDialog(1, 10, 0, 0);
    ASSERT_EQ(text.GetLength(), 1u);
    // The moves are counted as the typed capital's distance from "A"; the range 3 to 6 leaves room
    // for where the frames fall within the second.
    int moves = static_cast<int>(text.GetCharAt(0)) - 'A';
    EXPECT_GE(moves, 3);
    EXPECT_LE(moves, 6);
}

TEST_F(KeyboardDialogTest, LastFrameInBothThemes) {
    // Theme 0 is gold and 1 is classic. Each run grabs a freshly filled screen, so the window is
    // drawn over the same backdrop.
    for (double classic : {0.0, 1.0}) {
        // The grabbed screen is the background outside the window.
        for (int i = 0; i < 320 * 240; ++i) screenDriver.backPage[i] = 0x0841;
        GrabScreen();
        UseScript(DialogScript(Join({"B", "RIGHT", "B", "LEFT"}, Join(kToEnterFromA, {"B"}))));
        // Both themes must answer "Ab" so that the pixel checks below describe the same final
        // text.
        ASSERT_STREQ(RunKeyboardDialog(1, 10, 0, classic).GetCString(), "Ab");
        // Rgb565 reads the low byte as red, so the gold theme's fill 0x0000FF is red and its ink
        // 0x00FF00 is green; classic uses white for both.
        uint32_t fill = classic != 0 ? 0xFFFFFF : 0x0000FF;
        uint32_t ink = classic != 0 ? 0xFFFFFF : 0x00FF00;
        std::string where = classic != 0 ? "classic" : "gold";
        EXPECT_EQ(Shown(5, 5), 0x0841) << where;
        EXPECT_EQ(Shown(150, 131), Rgb565(fill)) << where;
        EXPECT_EQ(Shown(15, 150), 0) << where << ": outline";
        EXPECT_EQ(Shown(290, 118), 0) << where << ": empty text field";
        EXPECT_EQ(Shown(22, 118), Rgb565(0x969696)) << where << ": sunken field's left edge";
        EXPECT_EQ(Shown(297, 118), Rgb565(0xFAFAFA)) << where << ": its right edge";
        EXPECT_EQ(Shown(26, 114), Rgb565(ink)) << where << ": top of the A";
        // After "Ab" the cursor stands at x 37, and x 36 just before it is black.
        EXPECT_EQ(Shown(37, 121), Rgb565(0xFFFFFF)) << where << ": cursor after two letters";
        EXPECT_EQ(Shown(36, 121), 0) << where;
        // The focused Enter key (39 at 235, 40), key a (15) and the key "?"
        // (11), disabled in restricted mode.
        EXPECT_EQ(Shown(22 + 235 + 9, 134 + 40 + 1), Rgb565(classic != 0 ? 0x969696 : 0x00CAFF))
            << where;
        // Key positions are offset by the keyboard origin (22, 134). Key "a" at (31, 20) shows
        // white a pixel inside its corner, and key 11 at x 209 shows 0xBAC7C9 on its top edge.
        EXPECT_EQ(Shown(22 + 31 + 9, 134 + 20 + 1), Rgb565(0xFFFFFF)) << where;
        EXPECT_EQ(Shown(22 + 209 + 5, 134), Rgb565(0xBAC7C9)) << where;
    }
}
}  // namespace
