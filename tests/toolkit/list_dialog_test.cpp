// The list dialog driven by scripted buttons and touches on the virtual
// clock: its answers, the geometry it lays out and chosen pixels it draws.
#include "toolkit/list_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_script.h"
#include "toolkit_fixture.h"

namespace {
class ListDialogTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        InitToolkit(0);
        for (int i = 0; i < 320 * 240; ++i) screenDriver.backPage[i] = kBackdrop;
        GrabScreen();
    }

    static void Fill(RuntimeArray<RuntimeString>& array, const std::vector<const char*>& texts) {
        array.Dimension(static_cast<double>(texts.size()), 0, 0, 0);
        for (size_t i = 0; i < texts.size(); ++i)
            *array.At(static_cast<int>(i), 0, 0, 0) = texts[i];
    }

    static constexpr uint16_t kBackdrop = 0x0841;
    RuntimeArray<RuntimeString> lines, buttons;
};

TEST_F(ListDialogTest, LayoutAndLastFrame) {
    Fill(lines, {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"});  // 30 characters
    Fill(buttons, {"OK", "Cancel"});
    UseScript(DialogScript({"B"}));
    EXPECT_EQ(RunListDialog(lines, buttons, "", 0x00FF00), 0.0);

    ASSERT_EQ(listEntries.dim0, 2);
    const struct {
        const char* caption;
        double left, right;
    } entries[] = {{"OK", 123.5, 145.5}, {"Cancel", 150.5, 196.5}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(listEntries.At(i, 0, 0, 0)->caption.GetCString(), entries[i].caption);
        EXPECT_EQ(listEntries.At(i, 0, 0, 0)->left, entries[i].left);
        EXPECT_EQ(listEntries.At(i, 0, 0, 0)->right, entries[i].right);
    }
    // The window spans 65-255 by 85-155, the buttons stand at y 130.
    EXPECT_EQ(Shown(64, 120), kBackdrop);
    EXPECT_EQ(Shown(65, 120), 0);
    EXPECT_EQ(Shown(255, 120), 0);
    EXPECT_EQ(Shown(256, 120), kBackdrop);
    EXPECT_EQ(Shown(160, 85), 0);
    EXPECT_EQ(Shown(160, 155), 0);
    EXPECT_EQ(Shown(160, 84), kBackdrop);
    EXPECT_EQ(Shown(100, 120), Rgb565(0x00FF00)) << "fill";
    EXPECT_EQ(Shown(71, 105), 0) << "black line text from (70, 105)";
    EXPECT_EQ(Shown(133, 131), Rgb565(0x00CAFF)) << "the focused button ringed in gold";
    EXPECT_EQ(Shown(160, 131), Rgb565(0xFFFFFF)) << "the other one plain";
    EXPECT_EQ(Shown(125, 130), 0) << "frame top";
    for (int k = 0; k < 256; ++k) ASSERT_EQ(*keyState.At(k, 0, 0, 0), 0.0);
}

TEST_F(ListDialogTest, WithoutLinesTheWindowIsTenWide) {
    Fill(buttons, {"Yes"});
    UseScript(DialogScript({"B"}));
    EXPECT_EQ(RunListDialog(lines, buttons, "", 0x00FF00), 0.0);
    EXPECT_EQ(Shown(150, 139), Rgb565(0xCCCCCC)) << "the button is wider than the window";
    EXPECT_EQ(Shown(155, 95), 0);
    EXPECT_EQ(Shown(165, 95), 0);
    EXPECT_EQ(Shown(166, 95), kBackdrop);
    EXPECT_EQ(Shown(160, 90), 0);
    EXPECT_EQ(Shown(160, 89), kBackdrop);
    EXPECT_EQ(Shown(160, 150), 0);
}

TEST_F(ListDialogTest, FocusMovesOncePerPressAndWraps) {
    Fill(lines, {"Pick one"});
    Fill(buttons, {"A", "BB", "CCC"});
    const struct {
        std::string script;
        double expected;
    } cases[] = {
        {DialogScript({"RIGHT", "B"}), 1},
        {DialogScript({"LEFT", "B"}), 2},
        {DialogScript({"RIGHT", "RIGHT", "RIGHT", "B"}), 0},
        {DialogScript({"LEFT", "LEFT", "RIGHT", "B"}), 2},
        {"0 -\n500 RIGHT\n1500 -\n" + StepLines({"B"}, 2000), 1},
        {DialogScript({"B"}, "B+RIGHT"), 0},
    };
    for (const auto& c : cases) {
        UseScript(c.script);
        EXPECT_EQ(RunListDialog(lines, buttons, "", 0xFFFFFF), c.expected) << c.script;
    }
}

// The buttons "A", "BB", "CCC" stand from x 127.5, 143.5 and 165.5 at y 130.
TEST_F(ListDialogTest, PointerTapsChooseButtons) {
    Fill(lines, {"Pick one"});
    Fill(buttons, {"A", "BB", "CCC"});
    const struct {
        double pointer;
        std::vector<std::string> steps;
        double expected;
    } cases[] = {
        {1, {"- touch 180 140"}, 2},
        {1, {"- touch 150 135"}, 1},
        {1, {"- touch 100 140", "- touch 128 148"}, 0},
        {0, {"- touch 180 140", "RIGHT", "B"}, 1},
    };
    for (const auto& c : cases) {
        InitToolkit(c.pointer);
        UseScript(DialogScript(c.steps));
        EXPECT_EQ(RunListDialog(lines, buttons, "", 0xFFFFFF), c.expected)
            << c.pointer << " " << c.steps[0];
    }
}

// B pressed in the frame that sees a tap wins with the focused button. Which
// frame first sees a button depends on where in the frame it starts, so B and
// the tap start together at a range of times; those that land in one frame
// answer 0, the others the tapped button.
TEST_F(ListDialogTest, BInTheFrameOfATapWins) {
    Fill(buttons, {"A", "BB", "CCC"});
    InitToolkit(1);
    int sameFrame = 0;
    for (int ms = 500; ms < 540; ms += 3) {
        UseScript("0 -\n" + std::to_string(ms) + " B touch 180 140\n" + std::to_string(ms + 100) +
                  " -\n");
        double answer = RunListDialog(lines, buttons, "", 0xFFFFFF);
        EXPECT_TRUE(answer == 0 || answer == 2) << ms << ": " << answer;
        sameFrame += answer == 0;
    }
    EXPECT_GT(sameFrame, 0);
}
}  // namespace
