// Buttons and windows: extents, the colours of each theme and state, caption
// places, focus dots and title bars, read back from the page.
#include "toolkit/widgets.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"

namespace {
// Every pixel of the back page is set to this before each draw, so any pixel still equal to it was
// left untouched by the widget.
constexpr uint16_t kBackdrop = 0x1234;
// These are 24-bit colours. The page holds 16-bit values, so each expectation converts them with
// Rgb565, while kBackdrop is compared raw.
constexpr uint32_t kWhite = 0xFFFFFF, kGrey150 = 0x969696, kGrey153 = 0x999999, kGrey178 = 0xB2B2B2,
                   kGrey200 = 0xC8C8C8, kGrey204 = 0xCCCCCC, kGrey229 = 0xE5E5E5,
                   kDisabledText = 0x92A1A1, kDisabledFrame = 0xBAC7C9, kDots = 0x283C50,
                   kGold = 0x00CAFF, kDarkGold = 0x02B6E7;
// Marks a case with no focus dots. The test then expects the middle light ring colour where a dot
// would be.
constexpr int kNone = -1;

class WidgetTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // 'A' is a single pixel at its top-left corner.
        std::string font(6144, '\0');
        // LoadPixelFont reads 128 glyphs of 6 columns by 8 rows, 48 bytes each, ordered by glyph,
        // then column, then row. So byte 65 * 48 is column 0, row 0 of code 65, and the rest of
        // the table stays blank.
        font[65 * 48] = 1;
        WriteBytes("PFont.bpa", font);
        // Must follow WriteBytes, since loading reads the file just written.
        LoadPixelFont();
        Backdrop();
    }
    static void Backdrop() {
        for (int i = 0; i < 320 * 240; ++i) screenDriver.backPage[i] = kBackdrop;
    }
};

// Each case fixes, for one drawing function and state, the colours of the three rings on the top
// and right edges, the fill, the frame, the dots and the caption.
TEST_F(WidgetTest, ButtonColoursByThemeAndState) {
    using Draw = void (*)(double, double, double, const RuntimeString&);
    const struct {
        Draw draw;
        double state;
        // Index k - 1 holds ring k, counted inward from the frame: light is sampled on the top
        // edge, dark on the right edge.
        uint32_t light[3], dark[3], fill;
        int dots;
        uint32_t frame;
        // The caption's top-left pixel sits this far from the button's corner in x, and one
        // further in y; it is 6 where the button is drawn pressed.
        int captionOffset;
        uint32_t caption;
    } cases[] = {
        {DrawButtonClassic,
         0,
         {kWhite, kWhite, kWhite},
         {kGrey150, kGrey150, kGrey150},
         kGrey200,
         kNone,
         0,
         5,
         0},
        {DrawButtonClassic,
         1,
         {kGrey150, kGrey150, kGrey150},
         {kWhite, kWhite, kWhite},
         kGrey200,
         0,
         0,
         6,
         0},
        {DrawButtonClassic,
         2,
         {kWhite, kWhite, kWhite},
         {kGrey150, kGrey150, kGrey150},
         kGrey204,
         kNone,
         0,
         5,
         0},
        {DrawButtonClassic,
         3,
         {kWhite, kGrey229, kGrey204},
         {kGrey150, kGrey150, kGrey150},
         kGrey204,
         kNone,
         kDisabledFrame,
         5,
         kDisabledText},
        {DrawButtonClassic,
         4,
         {kWhite, kGrey229, kGrey204},
         {kGrey153, kGrey178, kGrey204},
         kGrey204,
         kDots,
         kDisabledFrame,
         5,
         kDisabledText},
        {DrawButtonGold,
         0,
         {kWhite, kGrey229, kGrey204},
         {kGrey153, kGrey178, kGrey204},
         kGrey204,
         kNone,
         0,
         5,
         0},
        {DrawButtonGold,
         1,
         {kGold, kGold, kGrey204},
         {kDarkGold, kDarkGold, kGrey204},
         kGrey204,
         kDots,
         0,
         6,
         0},
        {DrawButtonGold,
         2,
         {kWhite, kGrey229, kGrey204},
         {kGrey153, kGrey178, kGrey204},
         kGrey204,
         kNone,
         0,
         5,
         0},
        {DrawButtonGold,
         3,
         {kWhite, kGrey229, kGrey204},
         {kGrey153, kGrey178, kGrey204},
         kGrey204,
         kNone,
         kDisabledFrame,
         5,
         kDisabledText},
        {DrawButtonGold,
         4,
         {kWhite, kGrey229, kGrey204},
         {kGrey153, kGrey178, kGrey204},
         kGrey204,
         kDots,
         kDisabledFrame,
         5,
         kDisabledText},
    };
    // 22 is 10 plus 6 for each of the two characters, and 18 is the button height, so x2 and y2
    // are the right and bottom frame lines.
    const int x = 40, y = 50, x2 = x + 22, y2 = y + 18;  // two characters
    for (const auto& c : cases) {
        // Each case redraws over a fresh backdrop so that pixels left by the previous case cannot
        // pass its checks.
        Backdrop();
        c.draw(x, y, c.state, "AA");
        std::string where =
            std::to_string(c.state) + (c.draw == DrawButtonGold ? " gold" : " classic");
        // Frame with cut corners, exactly the extent of the caption.
        EXPECT_EQ(Pixel(x + 2, y), Rgb565(c.frame)) << where;
        EXPECT_EQ(Pixel(x2, y + 9), Rgb565(c.frame)) << where;
        EXPECT_EQ(Pixel(x + 9, y2), Rgb565(c.frame)) << where;
        // These three backdrop checks show the corner is cut and nothing is drawn past the right
        // or bottom frame line.
        EXPECT_EQ(Pixel(x, y), kBackdrop) << where;
        EXPECT_EQ(Pixel(x2 + 1, y + 9), kBackdrop) << where;
        EXPECT_EQ(Pixel(x + 9, y2 + 1), kBackdrop) << where;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(Pixel(x + 9, y + k), Rgb565(c.light[k - 1])) << where << " ring " << k;
            EXPECT_EQ(Pixel(x2 - k, y + 9), Rgb565(c.dark[k - 1])) << where << " ring " << k;
        }
        // y + 12 lies below the caption row and inside the rings, so it shows the plain fill.
        EXPECT_EQ(Pixel(x + 9, y + 12), Rgb565(c.fill)) << where;
        // Caption pixels of both characters, six apart.
        for (int i : {0, 6}) {
            // Because 'A' is one pixel, the caption shows as exactly two pixels on row y + offset
            // + 1, at x + offset and x + offset + 6; offset 5 gives (45, 56) and (51, 56).
            EXPECT_EQ(Pixel(x + c.captionOffset + i, y + c.captionOffset + 1), Rgb565(c.caption))
                << where;
        }
        // This is the offset the case does not use (11 - 5 = 6 and 11 - 6 = 5); the caption must
        // not appear there too, so the fill shows instead.
        int otherOffset = 11 - c.captionOffset;
        EXPECT_EQ(Pixel(x + otherOffset, y + otherOffset + 1), Rgb565(c.fill)) << where;
        // Dots every third pixel along the inside of the frame.
        if (c.dots != kNone) {
            // Stepping by threes from x + 2 = 42 reaches x2 - 2 = 60 exactly, so the dots meet
            // both side frames.
            for (int i = x + 2; i <= x2 - 2; i += 3) {
                EXPECT_EQ(Pixel(i, y + 2), Rgb565(c.dots)) << where << " " << i;
                EXPECT_EQ(Pixel(i, y2 - 2), Rgb565(c.dots)) << where << " " << i;
            }
            for (int j : {y + 2, y + 5, y + 8, y + 11, y + 14}) {
                EXPECT_EQ(Pixel(x + 2, j), Rgb565(c.dots)) << where << " " << j;
                EXPECT_EQ(Pixel(x2 - 2, j), Rgb565(c.dots)) << where << " " << j;
            }
            // The pixel between two dots has another colour, so the dots are spaced and do not
            // form a line.
            EXPECT_NE(Pixel(x + 3, y + 2), Rgb565(c.dots)) << where;
        } else {
            // Without dots, that inner corner shows the middle light ring.
            EXPECT_EQ(Pixel(x + 2, y + 2), Rgb565(c.light[1])) << where;
        }
    }
}

TEST_F(WidgetTest, EmptyCaptionAndStatesWithoutALook) {
    // With no characters the button is only 10 wide, so its right frame lies at x + 10.
    DrawButtonGold(100, 100, 0, "");
    EXPECT_EQ(Pixel(110, 109), 0) << "right frame at x + 10";
    EXPECT_EQ(Pixel(111, 109), kBackdrop);
    Backdrop();
    // None of these is one of the states 0 to 4, so neither function may draw anything, and the
    // whole page must still be backdrop afterwards.
    for (double state : {5.0, -1.0, 1.5, double{NAN}}) {
        DrawButtonClassic(100, 100, state, "AA");
        DrawButtonGold(100, 100, state, "AA");
    }
    EXPECT_EQ(PixelsOf(kBackdrop).size(), 320u * 240u);
}

TEST_F(WidgetTest, WindowsWithAndWithoutTitle) {
    const struct {
        bool gold;
        const char* title;
    } cases[] = {{false, ""}, {false, "A"}, {true, ""}, {true, "A"}};
    // The frame is sampled at y1 + 30, below any title bar: the outer line is black, then come two
    // light lines on the left, and a dark line lies just inside x2.
    const int x1 = 50, y1 = 60, x2 = 150, y2 = 120;
    const uint32_t fill = 0x804020;
    for (const auto& c : cases) {
        Backdrop();
        (c.gold ? DrawWindowGold : DrawWindowClassic)(x1, y1, x2, y2, c.title, fill);
        uint32_t light = c.gold ? kGold : kWhite, dark = c.gold ? kDarkGold : 0;
        std::string where = std::string(c.gold ? "gold '" : "classic '") + c.title + "'";
        EXPECT_EQ(Pixel(x1, y1 + 30), 0) << where;
        EXPECT_EQ(Pixel(x1 + 1, y1 + 30), Rgb565(light)) << where;
        EXPECT_EQ(Pixel(x1 + 2, y1 + 30), Rgb565(light)) << where;
        EXPECT_EQ(Pixel(x2 - 1, y1 + 30), Rgb565(dark)) << where;
        // Bottom edge from the outside in: dark at y2 - 2, black at y2 - 3, then the fill.
        EXPECT_EQ(Pixel(x1 + 50, y2 - 2), Rgb565(dark)) << where;
        EXPECT_EQ(Pixel(x1 + 50, y2 - 3), 0) << where;
        EXPECT_EQ(Pixel(x1 + 50, y2 - 4), Rgb565(fill)) << where;
        // A title adds a bar in the light colour over rows y1 + 3 to y1 + 12, reaching x2 - 3,
        // with a black line below it.
        if (*c.title != '\0') {
            for (int k = 3; k <= 12; ++k) {
                EXPECT_EQ(Pixel(x1 + 50, y1 + k), Rgb565(light)) << where << " bar row " << k;
                EXPECT_EQ(Pixel(x2 - 3, y1 + k), Rgb565(light)) << where << " bar end " << k;
            }
            EXPECT_EQ(Pixel(x1 + 50, y1 + 13), 0) << where;
            // The title's one pixel lands at (x1 + 3, y1 + 3), and its shadow lies one pixel down
            // and to the right.
            EXPECT_EQ(Pixel(x1 + 3, y1 + 3), Rgb565(0xFF0000)) << where << ": blue title";
            EXPECT_EQ(Pixel(x1 + 4, y1 + 4), 0) << where << ": its shadow";
        } else {
            // Without a title the black line sits at y1 + 3, and the fill starts right under it,
            // covering the rows a bar would take.
            EXPECT_EQ(Pixel(x1 + 50, y1 + 3), 0) << where;
            EXPECT_EQ(Pixel(x1 + 50, y1 + 4), Rgb565(fill)) << where;
            EXPECT_EQ(Pixel(x1 + 50, y1 + 13), Rgb565(fill)) << where;
        }
    }
}
}  // namespace
