// Key states over scripted buttons on the virtual clock.
#include "toolkit/key_states.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/expect_fatal.h"
#include "toolkit_fixture.h"

namespace {
using input_script::AdvanceTo;

// Each test starts from ToolkitTest's set-up: keyHeld and keyState dimensioned to 256 and a script
// with nothing held.
class KeyStateTest : public ToolkitTest {};

// One update at each time; B is code 32, A code 30, START code 28.
TEST_F(KeyStateTest, EdgesOfPressesAndReleases) {
    UseScript(
        "0 START\n"  // down before the first update
        "100 B\n"    // B for three updates
        "400 -\n"    //
        "600 A\n"    // A for one update
        "700 -\n");
    // Expected states follow press, hold and release: B is held from 100 to 400, so it reads 2 at
    // the update at 150, 1 at 250 and 350, -1 at 450 after its release, and 0 from 550 on.
    const struct {
        double ms;
        double start, b, a;
    } steps[] = {
        {10, 2, 0, 0},  {150, -1, 2, 0}, {250, 0, 1, 0},  {350, 0, 1, 0}, {450, 0, -1, 0},
        {550, 0, 0, 0}, {650, 0, 0, 2},  {750, 0, 0, -1}, {850, 0, 0, 0},
    };
    // No update has run yet, so even START, down from time 0, reads 0.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(GetKeyState(k), 0.0) << "before any update";
    for (const auto& s : steps) {
        AdvanceTo(s.ms);
        UpdateKeyStates();
        EXPECT_EQ(GetKeyState(28), s.start) << s.ms;
        EXPECT_EQ(GetKeyState(32), s.b) << s.ms;
        EXPECT_EQ(GetKeyState(30), s.a) << s.ms;
        // keyHeld for B is set exactly while its state is 2 or 1.
        EXPECT_EQ(*keyHeld.At(32, 0, 0, 0) != 0, s.b > 0) << s.ms;
    }
}

TEST_F(KeyStateTest, ReadsTruncateAndNeedNoUpdate) {
    UseScript("0 VOLDOWN\n100 -\n");
    UpdateKeyStates();
    *keyState.At(255, 0, 0, 0) = 1;
    *keyState.At(0, 0, 0, 0) = -1;
    AdvanceTo(200);
    // No update runs after the release at 100, so VOLDOWN (209) still reads 2 at 200. Codes
    // truncate toward zero, so 209.9 reads 209 and -0.5 reads 0.
    const struct {
        double code, state;
    } reads[] = {{209, 2}, {209.9, 2}, {255.9, 1}, {-0.5, -1}, {0, -1}};
    for (const auto& r : reads) EXPECT_EQ(GetKeyState(r.code), r.state) << r.code;
    for (double code : {256.0, -1.0, 1e300}) EXPECT_FATAL_ERROR(GetKeyState(code), 9) << code;
}

TEST_F(KeyStateTest, ClearMakesAHeldKeyFresh) {
    UseScript("0 B\n");
    UpdateKeyStates();
    UpdateKeyStates();
    // Two updates with B down give 1; after the clear, the next update treats the still-held B as
    // a new press.
    ASSERT_EQ(GetKeyState(32), 1.0);
    ClearKeyStates();
    EXPECT_EQ(GetKeyState(32), 0.0);
    UpdateKeyStates();
    EXPECT_EQ(GetKeyState(32), 2.0);
}

TEST_F(KeyStateTest, WaitAllKeysUpReturnsOnceEveryButtonIsReleased) {
    UseScript("0 A+B\n300 B\n700 -\n");
    WaitAllKeysUp();
    // A goes up at 300 but B stays down until 700, so the wait cannot end before 700.
    EXPECT_GE(HostClockMilliseconds(), 700);
    EXPECT_LT(HostClockMilliseconds(), 760);
    EXPECT_EQ(GetKeyState(32), 0.0) << "the wait updates no state";
}

TEST_F(KeyStateTest, ArraysNotDimensionedEndWithError9) {
    keyHeld.Dimension(0, 0, 0, 0);
    keyState.Dimension(0, 0, 0, 0);
    EXPECT_FATAL_ERROR(UpdateKeyStates(), 9);
    EXPECT_FATAL_ERROR(ClearKeyStates(), 9);
    EXPECT_FATAL_ERROR(GetKeyState(0), 9);
}
}  // namespace
