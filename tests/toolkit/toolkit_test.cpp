// The toolkit's start-up, text routines, colour split, point test and shapes.
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "toolkit/shapes.h"
#include "toolkit/text_utilities.h"
#include "toolkit_fixture.h"

namespace {
constexpr uint32_t kColour = 0x20C040;

class ToolkitSetupTest : public ToolkitTest {};

// Any nonzero flag, here 1 or -2, turns the pointer on. kPadB is zeroed and a font cell is set to
// 7 before each init, so the checks see InitToolkit write both again.
TEST_F(ToolkitSetupTest, InitLoadsFontSetsKeysAndFillsLayout) {
    for (double flag : {0.0, 1.0, -2.0}) {
        kPadB = 0;
        *pixelFont.At(65, 0, 0, 0) = 7;
        keyboardKeys.Dimension(128, 0, 0, 0);
        InitToolkit(flag);
        EXPECT_EQ(pointerEnabled, flag != 0 ? 1.0 : 0.0) << flag;
        const double keys[] = {kPadUp,    kPadDown,   kPadLeft,  kPadRight,   kPadA,
                               kPadB,     kPadX,      kPadY,     kPadL,       kPadR,
                               kPadStart, kPadSelect, kPadVolUp, kPadVolDown, kPadStick};
        // The codes are in the same order as the keys; B is 32 and A is 30, the codes the
        // key-state tests use.
        const double codes[] = {200, 208, 203, 205, 30, 32, 31, 17, 42, 54, 28, 15, 201, 209, 57};
        for (int i = 0; i < 15; ++i) EXPECT_EQ(keys[i], codes[i]) << i;
        EXPECT_NE(*pixelFont.At(65, 0, 0, 0), 7.0) << "the font is loaded";
        // Spot checks of the layout: key 53's caption is 25 characters long, and key 50's shift
        // caption ends in two blanks.
        EXPECT_STREQ(keyboardKeys.At(0, 0, 0, 0)->caption.GetCString(), "\\");
        EXPECT_STREQ(keyboardKeys.At(2, 0, 0, 0)->shiftCaption.GetCString(), "\"");
        EXPECT_EQ(keyboardKeys.At(53, 0, 0, 0)->caption.GetLength(), 25u);
        EXPECT_STREQ(keyboardKeys.At(50, 0, 0, 0)->shiftCaption.GetCString(), "Shift  ");
        EXPECT_EQ(keyboardKeys.At(57, 0, 0, 0)->x, 259.0);
        EXPECT_EQ(keyboardKeys.At(57, 0, 0, 0)->upKey, 50.0);
        EXPECT_EQ(keyboardKeys.At(58, 0, 0, 0)->caption.GetLength(), 0u) << "58-127 stay empty";
    }
    EXPECT_EQ(grabSpriteId, 100.0);
    EXPECT_EQ(keyRepeatDelay, 175.0);
}

TEST(ToolkitText, RoutinesOnTheirCases) {
    // FormatNumberPadded puts zeros before the number when the third argument is 1 and after it
    // when it is 0. It keeps a longer number whole, truncates the width 5.5 to 5, and places zeros
    // before a minus sign, as in "00-3".
    const struct {
        RuntimeString got;
        const char* want;
    } cases[] = {
        {FormatNumberPadded(7, 2, 1), "07"},
        {FormatNumberPadded(7, 2, 0), "70"},
        {FormatNumberPadded(123, 2, 1), "123"},
        {FormatNumberPadded(12345, 5, 1), "12345"},
        {FormatNumberPadded(42, 5.5, 1), "00042"},
        {FormatNumberPadded(-3, 4, 1), "00-3"},
        {CentreText("abc", 10), "   abc   "},
        {CentreText("abc", 4), "abc"},
        {CentreText("abc", 3), " abc "},
        {CentreText("abc", -8), " abc "},
        {RepeatText("ab", 3), "ababab"},
        {RepeatText("ab", 2.5), "abab"},
        {RepeatText("ab", 0.9), ""},
        {RepeatTextTimes(2, "xy"), "xyxy"},
        {TrimLeadingBlanks("   x"), "x"},
        {TrimLeadingBlanks("   "), ""},
        {TrimLeadingBlanks("\t x"), "\t x"},
        {ReplaceCharAt("abc", 1, "XY"), "aXYc"},
        {ReplaceCharAt("abc", 0, "Z"), "Zbc"},
        {ReplaceCharAt("abc", 2, "Z"), "abZ"},
        {ReplaceCharAt("abc", 5, "Z"), "abcZ"},
        {ReplaceCharAt("", 0, "Z"), "Z"},
        {ChooseText("a", "b", 0), "a"},
        {ChooseText("a", "b", -0.5), "b"},
    };
    // CentreText("abc", 10) pads three blanks on each side, widths 3 and -8 give one blank on each
    // side, and width 4 gives none. RepeatText truncates its count, TrimLeadingBlanks stops at a
    // tab, and ReplaceCharAt puts the whole new text in place of one character or appends it past
    // the end.
    for (const auto& c : cases) EXPECT_STREQ(c.got.GetCString(), c.want);
}

TEST(ToolkitText, ScramblingIsUndoneAndNeverMakesNul) {
    // Covers every nonzero byte value: scrambling must keep all 255 characters and change the
    // text, and each of the two routines must undo the other.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    RuntimeString text(all.c_str());
    RuntimeString scrambled = ScrambleText(text);
    ASSERT_EQ(scrambled.GetLength(), 255u);
    EXPECT_NE(std::string(scrambled.GetCString()), all);
    EXPECT_STREQ(UnscrambleText(scrambled).GetCString(), all.c_str());
    EXPECT_STREQ(ScrambleText(UnscrambleText(text)).GetCString(), all.c_str());
}

// Colours split with the low byte as red: 16711935 is 0xFF00FF, giving 255, 0, 255; -1 gives all 0
// and 1e20 gives all 255.
TEST(ToolkitNumbers, SplitColourAndPointInBox) {
    const struct {
        double colour, red, green, blue;
    } colours[] = {{16711935, 255, 0, 255},
                   {65535, 255, 255, 0},
                   {0x123456, 0x56, 0x34, 0x12},
                   {-1, 0, 0, 0},
                   {1e20, 255, 255, 255}};  // saturating
    for (const auto& c : colours) {
        double r, g, b;
        SplitColour(c.colour, r, g, b);
        EXPECT_EQ(r, c.red) << c.colour;
        EXPECT_EQ(g, c.green) << c.colour;
        EXPECT_EQ(b, c.blue) << c.colour;
    }
    // These calls differ only in their first two arguments: 10, 10 and 8.5, 8.5 answer 1, while
    // 20, 10 answers 0.
    EXPECT_EQ(IsPointInBox(10, 10, 10, 10, 5, 5), 1.0);
    EXPECT_EQ(IsPointInBox(8.5, 8.5, 10, 10, 5, 5), 1.0);
    EXPECT_EQ(IsPointInBox(20, 10, 10, 10, 5, 5), 0.0);
    EXPECT_EQ(ReturnOne(), 1.0);
}

class ShapeTest : public ToolkitTest {};

TEST_F(ShapeTest, BevelBoxAndRoundedFrameCorners) {
    ClearPage();
    DrawBevelBox(10, 20, 30, 40, 0xFFFFFF, 0x0000FF, 0x00FF00);
    EXPECT_EQ(Pixel(10, 20), Rgb565(0xFFFFFF));
    EXPECT_EQ(Pixel(30, 20), Rgb565(0x0000FF)) << "top right ends dark";
    EXPECT_EQ(Pixel(10, 40), Rgb565(0xFFFFFF)) << "bottom left ends light";
    EXPECT_EQ(Pixel(30, 40), Rgb565(0x0000FF));
    EXPECT_EQ(Pixel(20, 30), Rgb565(0x00FF00));

    ClearPage();
    // Each side runs 21 pixels with two cut at each end, leaving 17. Light takes the top row and
    // left column plus (11, 21) and (11, 39); dark takes the bottom row and right column plus (29,
    // 21) and (29, 39).
    DrawRoundedFrame(10, 20, 30, 40, 0xFFFFFF, 0x0000FF);
    PixelSet light = PixelsOf(Rgb565(0xFFFFFF)), dark = PixelsOf(Rgb565(0x0000FF));
    EXPECT_EQ(light.size(), 17u + 17u + 2u);
    EXPECT_EQ(dark.size(), 17u + 17u + 2u);
    for (auto p : {std::make_pair(11, 21), {11, 39}, {12, 20}, {10, 22}})
        EXPECT_TRUE(light.count(p));
    for (auto p : {std::make_pair(29, 21), {29, 39}, {28, 40}, {30, 38}})
        EXPECT_TRUE(dark.count(p));
    EXPECT_EQ(Pixel(10, 20), 0) << "corners are cut";
    EXPECT_EQ(Pixel(20, 30), 0) << "nothing filled";
}

TEST_F(ShapeTest, EllipseOutlineDegenerateAndRound) {
    // A zero x radius draws a vertical line of 2 * 5 + 1 pixels, but a zero y radius leaves only
    // the centre; NaN, infinite and huge radii draw nothing.
    const struct {
        double rx, ry;
        PixelSet expected;
    } cases[] = {
        {0, 0, {{100, 100}}},
        {7, 0, {{100, 100}}},
        {0,
         5,
         {{100, 95},
          {100, 96},
          {100, 97},
          {100, 98},
          {100, 99},
          {100, 100},
          {100, 101},
          {100, 102},
          {100, 103},
          {100, 104},
          {100, 105}}},
        {NAN, 5, {}},
        {5, INFINITY, {}},
        {1e300, 1e300, {}},
    };
    for (const auto& c : cases) {
        ClearPage();
        DrawEllipseOutline(100, 100, c.rx, c.ry, kColour);
        EXPECT_EQ(PixelsOf(Rgb565(kColour)), c.expected) << c.rx << " " << c.ry;
    }
    // A real ellipse: every point lies within a pixel of the curve, the four
    // extremes are reached and the outline is closed (8-connected).
    ClearPage();
    DrawEllipseOutline(160, 120, 40, 25, kColour);
    PixelSet points = PixelsOf(Rgb565(kColour));
    for (auto p : points) {
        double u = p.first - 160.0, v = p.second - 120.0;
        // The normalised distance from the centre must be 1 within 1.5 pixels, measured against
        // the smaller radius, 25.
        EXPECT_NEAR(std::hypot(u / 40, v / 25), 1.0, 1.5 / 25) << u << " " << v;
    }
    for (auto p : {std::make_pair(200, 120), {120, 120}, {160, 95}, {160, 145}})
        EXPECT_TRUE(points.count(p)) << p.first << " " << p.second;
    for (auto p : points) {
        int neighbours = 0;
        for (int du = -1; du <= 1; ++du)
            for (int dv = -1; dv <= 1; ++dv)
                neighbours += (du || dv) && points.count({p.first + du, p.second + dv});
        // Requiring at least two of the eight neighbours to be set means the outline has no gaps
        // and no loose ends.
        EXPECT_GE(neighbours, 2) << p.first << " " << p.second;
    }
}

TEST_F(ShapeTest, FilledEllipseRows) {
    ClearPage();
    DrawFilledEllipse(0, 0, 20, 10, kColour);
    PixelSet points = PixelsOf(Rgb565(kColour));
    for (int row = 0; row <= 10; ++row) {
        // The box spans 0 to 20 by 0 to 10, with its centre at (10, 5). Row r has half-width
        // sqrt(25 - (r - 5)^2) * 2, truncated at both ends: row 1 gives 6, so x runs from 4 to 16,
        // and row 0 gives only x 10.
        double u = row - 5, hw = std::sqrt(25 - u * u) * 10 / 5;
        for (int x = 0; x <= 20; ++x)
            EXPECT_EQ(points.count({x, row}) == 1,
                      x >= static_cast<int>(10 - hw) && x <= static_cast<int>(10 + hw))
                << x << " " << row;
    }
    EXPECT_EQ(Pixel(0, 11), 0);

    // Height 0 still draws one row of 21 pixels across width 20, while a negative, NaN or infinite
    // size draws nothing.
    const struct {
        double w, h;
        size_t count;
    } cases[] = {{20, -1, 0}, {20, 0, 21}, {NAN, 10, 0}, {20, INFINITY, 0}};
    for (const auto& c : cases) {
        ClearPage();
        DrawFilledEllipse(50, 50, c.w, c.h, kColour);
        EXPECT_EQ(PixelsOf(Rgb565(kColour)).size(), c.count) << c.w << " " << c.h;
    }
}
}  // namespace
