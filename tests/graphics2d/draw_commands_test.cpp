// The drawing commands: number conversions and checks, blending, scaled
// sprites, animation cells, the background, sizes and the screen mode.
#include "graphics2d/draw_commands.h"
#include "graphics2d/screen_transitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "device_fixture.h"
#include "frame/frame_command.h"
#include "frame/gp2x/presenter.h"
#include "frame/project_settings.h"

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both ends of the slot table get a surface, so an outside number that was clamped or wrapped onto
// slot 0 or 65535 would draw, capture or measure something and fail one of the checks below.
TEST_F(DeviceTest, NumbersOutsideTheTablesDoNothing) {
    OpenGLLumiveil& d = *device2D;
    MakeSurface(d.sprites[0], 8, 8, PlainColor);
    MakeSurface(d.sprites[65535], 8, 8, PlainColor);
    // The last two values give slot 0 cells of 4 x 4, so the frame commands would also have a cell
    // to draw if an outside number reached it.
    d.spriteInfo[0] = SpriteInfo{0, 0, 8, 8, 8, 8, 4, 4};
    // Each command receives the number to test; MAKEOFFSCREEN is tried with it in either position,
    // and the checks on currentTarget and on slot 5 after the loop show that neither call had any
    // effect.
    std::vector<std::function<void(double)>> commands = {
        [](double s) { BLITSPRITE(s, 0, 0); },
        [](double s) { BLITSTRETCHED(s, 0, 0, 20, 20); },
        [](double s) { BLITSCALED(s, 10, 10, 2, 2); },
        [](double s) { BLITROTATED(s, 10, 10, 30); },
        [](double s) { BLITROTATEDSCALED(s, 10, 10, 30, 2); },
        [](double s) { BLITFRAME(s, 1, 0, 0); },
        [](double s) { BLITFRAMEROTATED(s, 1, 0, 0, 30, 2); },
        [](double s) { BLITFRAMESTRETCHED(s, 1, 0, 0, 20, 20); },
        [](double s) { CAPTURESPRITE(s, 0, 0, 4, 4); },
        [](double s) { MAKEOFFSCREEN(0, s, 16, 16); },
        [](double s) { MAKEOFFSCREEN(s, 5, 16, 16); },
        [](double s) { SELECTOFFSCREEN(s); },
        [](double s) {
            // Starting at 7 shows that MEASURESPRITE writes 0 for an outside number instead of
            // leaving the caller's values as they were.
            double w = 7, h = 7;
            MEASURESPRITE(s, w, h);
            EXPECT_EQ(w, 0);
            EXPECT_EQ(h, 0);
        },
        [](double s) {
            // An outside number on either side of an overlap test gives no overlap, not an error.
            EXPECT_EQ(TESTSPRITEOVERLAP(s, 0, 0, 0, 0, 0), 0.0);
            EXPECT_EQ(TESTSPRITEOVERLAP(0, 0, 0, s, 0, 0), 0.0);
            EXPECT_EQ(TESTFRAMEOVERLAP(s, 0, 0, 0, 0, 0, 0, 0), 0.0);
            EXPECT_EQ(TESTFRAMEOVERLAP(0, 0, 0, 0, s, 0, 0, 0), 0.0);
        },
    };
    // The patterned page is kept so that any stray draw during the loop shows up as a difference.
    FillPattern();
    std::vector<uint16_t> page = BackPage();
    // Negative numbers, the first number past the last slot, a fraction above it, and magnitudes
    // far beyond the int range.
    for (double number : {-1.0, 65536.0, 70000.5, -1e300, 1e300})
        for (const auto& command : commands) command(number);
    EXPECT_EQ(BackPage(), page);
    EXPECT_EQ(d.currentTarget, -1);
    EXPECT_EQ(d.spriteInfo[5].width, 0);
    // Numbers are truncated toward zero, so these name real slots.
    double w = 0, h = 0;
    // 65535.9 becomes 65535 and -0.9 becomes 0, and both are 8 x 8 surfaces.
    MEASURESPRITE(65535.9, w, h);
    EXPECT_EQ(w, 8);
    MEASURESPRITE(-0.9, w, h);
    EXPECT_EQ(h, 8);
    // -0.5 and 65535.5 name slots 0 and 65535, and (7.9, 7.9) becomes (7, 7), so the two 8 x 8
    // boxes share pixel (7, 7).
    EXPECT_EQ(TESTSPRITEOVERLAP(-0.5, 0, 0, 65535.5, 7.9, 7.9), 1.0);
    EXPECT_EQ(TESTSPRITEOVERLAP(0, 0, 0, 65535, 8, 8.5), 1.0);  // key-less boxes touch
    // At x 9 the second box starts at column 9 and the first ends at column 7, so column 8
    // separates them.
    EXPECT_EQ(TESTSPRITEOVERLAP(0, 0, 0, 65535, 9, 0), 0.0);
}

TEST_F(DeviceTest, CoordinatesAndColoursAreTruncated) {
    OpenGLLumiveil& d = *device2D;
    // 0x07E0 is the full green field of a 565 pixel.
    MakeSurface(d.sprites[3], 2, 2, [](int, int) { return 0x07E0; });
    screenDriver.ClearBackPage();
    // 10.99 becomes 10 and -0.99 becomes 0; rounding down instead would start the sprite on row
    // -1.
    BLITSPRITE(3, 10.99, -0.99);
    EXPECT_EQ(Pixel(10, 0), 0x07E0);
    EXPECT_EQ(Pixel(11, 1), 0x07E0);
    EXPECT_EQ(Pixel(12, 0), 0);

    // Coordinates become (100, 100); the colour truncates to 0xFFFFFF and is stored as 565, and
    // reading it back shifts the fields up (31 << 3 = 248, 63 << 2 = 252), which gives 0xF8FCF8.
    PLOTPIXEL(100.7, 100.2, 16777215.9);
    EXPECT_EQ(READPIXEL(100.9, 100.9), 16317688.0);  // red 248, green 252, blue 248
    PLOTPIXEL(101, 100, -5);                         // a negative colour is black
    EXPECT_EQ(READPIXEL(101, 100), 0.0);
    PLOTPIXEL(102, 100, 1e12);  // beyond 32 bits: all bits set
    EXPECT_EQ(Pixel(102, 100), 0xFFFF);
    // A coordinate off the screen or NaN reads as black, not as a stray memory value.
    EXPECT_EQ(READPIXEL(-1, 0), 0.0);
    EXPECT_EQ(READPIXEL(1e300, kNaN), 0.0);

    // The line runs from (0, 50) to (3, 50) and includes its end point. Colour 255 lands in the
    // red field 0xF800, just as 0xFF0000 lands in blue below, so the low byte of a colour is red.
    PLOTLINE(0, 50.5, 3.9, 50.2, 255);
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(Pixel(x, 50), 0xF800) << x;
    EXPECT_EQ(Pixel(4, 50), 0);

    FILLBOX(10, 10, -3, 2, 0xFF0000);  // columns 8..10 of rows 10..11
    for (int x = 7; x <= 11; ++x)
        for (int y = 9; y <= 12; ++y)
            EXPECT_EQ(Pixel(x, y), x >= 8 && x <= 10 && y >= 10 && y <= 11 ? 0x001F : 0)
                << x << "," << y;

    // 10.7 and 10.2 become 10, and a width of 0 or a height of -0.5 (which truncates to 0) reaches
    // the screen edge: 320 - 10 = 310 and 240 - 10 = 230.
    SETDRAWAREA(10.7, 10.2, 0, -0.5);
    EXPECT_EQ(screenDriver.viewportX, 10);
    EXPECT_EQ(screenDriver.viewportW, 310);
    EXPECT_EQ(screenDriver.viewportH, 230);
    // The driver's viewport is clipped to the screen (320 - 300 = 20), while the device keeps the
    // requested width of 100.
    SETDRAWAREA(300, 0, 100, 50);
    EXPECT_EQ(screenDriver.viewportW, 20);
    EXPECT_EQ(d.drawWidth, 100);
    // -1e300 saturates to INT32_MIN instead of overflowing, and a NaN width acts as no width, so
    // the area spans all 320 columns.
    SETDRAWAREA(-1e300, 1e300, kNaN, 1e300);
    EXPECT_EQ(d.drawX, INT32_MIN);
    EXPECT_EQ(d.drawWidth, 320);
}

TEST_F(DeviceTest, BlendingModes) {
    OpenGLLumiveil& d = *device2D;
    // Positive alpha gives plotAlpha as alpha times 255, truncated, and negative alpha gives the
    // same with a minus sign; any nonzero alpha gives at least 1. vertexAlpha is the magnitude
    // clamped to 1, and an alpha of 0 or NaN gives 1.
    struct Case {
        double alpha;
        int plotAlpha;
        float vertexAlpha;
    } cases[] = {
        {0, 0, 1.0f},       {0.001, 1, 0.001f}, {-0.001, -1, 0.001f}, {0.5, 127, 0.5f},
        {-0.5, -127, 0.5f}, {1, 255, 1.0f},     {-1, -255, 1.0f},     {-2, -255, 1.0f},
        {200, 255, 1.0f},  // 51,000 as a 16-bit value would turn negative
        {-200, -255, 1.0f}, {1e300, 255, 1.0f}, {-1e300, -255, 1.0f}, {kNaN, 0, 1.0f},
    };
    for (const Case& c : cases) {
        // The reset to 0.25 ensures that a case which leaves vertexAlpha untouched fails.
        d.vertexAlpha = 0.25f;
        SETBLENDING(c.alpha);
        EXPECT_EQ(screenDriver.plotAlpha, c.plotAlpha) << c.alpha;
        EXPECT_EQ(d.vertexAlpha, c.vertexAlpha) << c.alpha;
    }
}

TEST_F(DeviceTest, StretchedAndScaledSprites) {
    OpenGLLumiveil& d = *device2D;
    MakeSurface(d.sprites[4], 10, 6, PlainColor);
    d.spriteInfo[4].width = 10;
    d.spriteInfo[4].height = 6;
    // Clears the page, runs one command, and returns the whole page for comparison.
    auto draw = [](const std::function<void()>& command) {
        screenDriver.ClearBackPage();
        command();
        return BackPage();
    };
    // Scale 1 is the sprite at its own size.
    EXPECT_EQ(draw([] { BLITSCALED(4, 50, 60, 1, 1); }),
              draw([] { BLITSTRETCHED(4, 50, 60, 10, 6); }));
    // Scaling keeps the centre: twice the size starts half a size earlier.
    std::vector<uint16_t> scaled = draw([] { BLITSCALED(4, 50, 60, 2, 3); });
    // The centre of the 10 x 6 sprite at (50, 60) is (55, 63); at 20 x 18 the box starts at 55 -
    // 10 = 45 and 63 - 9 = 54.
    EXPECT_EQ(scaled, draw([] { BLITSTRETCHED(4, 45, 54, 20, 18); }));
    // Scans a window around the box so that pixels outside the box are checked as well as those
    // inside.
    for (int y = 50; y < 80; ++y)
        for (int x = 40; x < 70; ++x) {
            bool inside = x >= 45 && x < 65 && y >= 54 && y < 72;
            ASSERT_EQ(scaled[y * 320 + x] != 0, inside) << x << "," << y;
        }
    // The corner pixels hold source (0, 0) and (9, 5), so the scaled image is neither flipped nor
    // shifted.
    EXPECT_EQ(scaled[54 * 320 + 45], PlainColor(0, 0));
    EXPECT_EQ(scaled[71 * 320 + 64], PlainColor(9, 5));
    // A box of no width or height draws nothing.
    EXPECT_EQ(draw([] { BLITSCALED(4, 50, 60, 0, 1); }), std::vector<uint16_t>(320 * 240, 0));
}

TEST_F(DeviceTest, RotatedSpriteLandsWhereThePlainOneWould) {
    OpenGLLumiveil& d = *device2D;
    MakeSurface(d.sprites[6], 32, 32, PlainColor);
    screenDriver.ClearBackPage();
    BLITSPRITE(6, 100, 80);
    std::vector<uint16_t> plain = BackPage();
    screenDriver.ClearBackPage();
    BLITROTATED(6, 100, 80, 0);
    EXPECT_EQ(BackPage(), plain);
    // A quarter turn keeps the centre: a 32 x 32 square within a pixel of
    // the plain sprite's.
    MakeSurface(d.sprites[6], 32, 32, [](int, int) { return 0x1234; });
    screenDriver.ClearBackPage();
    BLITROTATEDSCALED(6, 100, 80, 90, 1);
    // Finds the bounding box of the non-black pixels and counts them.
    int left = 320, top = 240, right = -1, bottom = -1, count = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (Pixel(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                ++count;
            }
    // Exactly 1024 pixels means the quarter turn left no gaps and drew no pixel twice.
    EXPECT_EQ(count, 32 * 32);
    EXPECT_EQ(right - left, 31);
    EXPECT_EQ(bottom - top, 31);
    EXPECT_NEAR(left, 100, 1);
    EXPECT_NEAR(top, 80, 1);
}

TEST_F(DeviceTest, AnimationCells) {
    OpenGLLumiveil& d = *device2D;
    // A 16 x 12 strip of 8 x 4 cells: two per row, three rows.
    MakeSurface(d.sprites[7], 16, 12, PlainColor);
    // The last two values, the cell size, are 0, so no frame can be drawn yet.
    d.spriteInfo[7] = SpriteInfo{0, 0, 16, 12, 16, 12, 0, 0};
    // The position (20.6, 30.2) becomes (20, 30).
    auto drawn = [](double frame) {
        screenDriver.ClearBackPage();
        BLITFRAME(7, frame, 20.6, 30.2);
        return BackPage();
    };
    const std::vector<uint16_t> black(320 * 240, 0);
    EXPECT_EQ(drawn(0), black);  // no cell size yet
    // Frames count along rows, two per row: frame 3 is column 1 of row 1 at (8, 4), and 5.9
    // becomes 5, column 1 of row 2 at (8, 8). Frames below 0 or from 6 upward draw nothing, and
    // NaN acts as frame 0.
    d.SetFrameSize(7, 8, 4);
    struct Case {
        double frame;
        int left, top;  // -1: nothing drawn
    } cases[] = {{0, 0, 0},   {1, 8, 0},       {3, 8, 4},        {5.9, 8, 8}, {-1, -1, -1},
                 {6, -1, -1}, {1e300, -1, -1}, {-1e300, -1, -1}, {kNaN, 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint16_t> page = drawn(c.frame);
        std::vector<uint16_t> expected = black;
        if (c.left >= 0)
            for (int v = 0; v < 4; ++v)
                for (int u = 0; u < 8; ++u)
                    expected[(30 + v) * 320 + 20 + u] = PlainColor(c.left + u, c.top + v);
        EXPECT_EQ(page, expected) << c.frame;
    }
    // A cell wider than the strip, or of negative size, has no place.
    for (auto size : {std::pair<int, int>{17, 4}, {-8, 4}, {8, -4}, {0, 4}, {8, 0}}) {
        d.SetFrameSize(7, size.first, size.second);
        EXPECT_EQ(drawn(0), black) << size.first << "x" << size.second;
        EXPECT_EQ(drawn(-3), black) << size.first << "x" << size.second;
    }
    // The cell size survives deletion; cells of a frame test follow it.
    d.SetFrameSize(7, 8, 4);
    // Frame 3 at (0, 0) covers 0..7 by 0..3, and frame 0 at (7, 3) shares pixel (7, 3). At (9, 0)
    // a gap column is left between them, and frame -1 never overlaps.
    EXPECT_EQ(TESTFRAMEOVERLAP(7, 3, 0, 0, 7, 0, 7, 3), 1.0);
    EXPECT_EQ(TESTFRAMEOVERLAP(7, 3, 0, 0, 7, 0, 9, 0), 0.0);
    EXPECT_EQ(TESTFRAMEOVERLAP(7, -1, 0, 0, 7, 0, 0, 0), 0.0);
    d.DeleteSprite(7);
    EXPECT_EQ(d.spriteInfo[7].frameWidth, 8);
    EXPECT_EQ(d.spriteInfo[7].frameHeight, 4);
}

TEST_F(DeviceTest, BackgroundSlot) {
    OpenGLLumiveil& d = *device2D;
    FillPattern();
    std::vector<uint16_t> picture = BackPage();
    // Copies the back page into background slot 0 at the full screen size.
    CAPTUREBACKGROUND();
    ASSERT_EQ(d.screens[0].width, 320);
    // Presenting a frame redraws the background slot onto the new back page.
    d.PresentFrame();
    EXPECT_EQ(BackPage(), picture);
    CLEARBACKGROUND();
    EXPECT_EQ(d.screens[0].pixels, nullptr);
    EXPECT_EQ(BackPage(), std::vector<uint16_t>(320 * 240, 0));
    // With no background, the next back page after presenting is cleared instead of keeping the
    // pattern.
    FillPattern();
    d.PresentFrame();
    EXPECT_EQ(BackPage(), std::vector<uint16_t>(320 * 240, 0));
}

TEST_F(DeviceTest, SettingsAndSizes) {
    OpenGLLumiveil& d = *device2D;
    // One call sets the key colour for both sprites and fonts.
    SETKEYCOLOR(0x00FF00);
    EXPECT_EQ(d.keyColor, 0x00FF00u);
    EXPECT_EQ(d.fontKeyColor, 0x00FF00u);
    SETKEYCOLOR(-1);
    EXPECT_EQ(d.keyColor, 0u);
    // 25.9 becomes 25 frames per second, and 1000 / 25 gives 40 ms.
    SETFRAMERATE(25.9);
    EXPECT_EQ(d.msPerFrame, 40.0);
    SETFRAMERATE(-1e300);
    EXPECT_EQ(d.msPerFrame, 2.0);
    double w = 0, h = 0;
    MEASURESCREEN(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(QUERYFULLSCREEN(), 0.0);
    d.SetFullScreenFlag();
    EXPECT_EQ(QUERYFULLSCREEN(), 1.0);
    // Changes the size that is reported, while the driver's viewport stays at 320.
    d.SetScreenSize(160, 120);
    MEASURESCREEN(w, h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(screenDriver.viewportW, 320);  // the draw area follows the driver
}

TEST_F(DeviceTest, FrameCommandAndScreenMode) {
    OpenGLLumiveil& d = *device2D;
    MakeSurface(d.screens[0], 320, 240, PlainColor);
    SETBLENDING(-0.5);
    SETDRAWAREA(10, 10, 20, 20);
    FillPattern();
    // Under the virtual clock, FINISHFRAME moves the current time into frameTimePrev and advances
    // frameTimeNow.
    double before = frameTimeNow;
    FINISHFRAME();
    EXPECT_EQ(frameTimePrev, before);
    EXPECT_GT(frameTimeNow, before);
    // Finishing a frame resets the blending and the draw area set above.
    EXPECT_EQ(screenDriver.plotAlpha, 0);
    EXPECT_EQ(d.vertexAlpha, 1.0f);
    EXPECT_EQ(screenDriver.viewportW, 320);
    // The new back page holds background slot 0 and not the pattern; every 13th row and 7th column
    // are sampled.
    for (int y = 0; y < 240; y += 13)
        for (int x = 0; x < 320; x += 7) ASSERT_EQ(Pixel(x, y), PlainColor(x, y));

    // The mode is kept for the next start; the open screen keeps its size
    // and its flag, and five frames are presented.
    unsigned shown = ShownFrameCount();
    // 640.5 becomes 640.
    SETSCREENMODE(640.5, 480, 1);
    EXPECT_EQ(screenWidthSetting, 640);
    EXPECT_EQ(screenHeightSetting, 480);
    EXPECT_EQ(fullScreenSetting, 1);
    EXPECT_EQ(ShownFrameCount(), shown + 5);
    EXPECT_EQ(d.screenWidth, 320);
    EXPECT_EQ(QUERYFULLSCREEN(), 0.0);
}
}  // namespace
