// The 2D device: its slots, the draw area, frame pacing on the virtual
// clock, pixels, boxes, captures and the end of an off-screen target.
#include "graphics2d/device2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "device_fixture.h"
#include "frame/gp2x/upper_memory.h"
#include "pipeline/render_state.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

int UsedUpperBlocks() {
    int used = 0;
    for (uint32_t run : upperBlockTable) used += run != 0;
    return used;
}

TEST_F(DeviceTest, NewDeviceAndSlotResets) {
    auto fresh = std::make_unique<OpenGLLumiveil>();
    EXPECT_EQ(fresh->opened, 0);
    EXPECT_EQ(fresh->currentTarget, -1);
    EXPECT_EQ(fresh->vertexAlpha, 0.0f);
    EXPECT_EQ(fresh->keyColor, 0x008000FFu);
    EXPECT_EQ(fresh->fontKeyColor, 0u);
    EXPECT_EQ(fresh->msPerFrame, 0.0);
    EXPECT_EQ(fresh->reservedList.count, 0);
    EXPECT_EQ(fresh->reservedList.growStep, 128);
    EXPECT_EQ(fresh->reservedList.initialCapacity, 512);
    EXPECT_EQ(fresh->fonts[31].glyphCount, 128);
    EXPECT_EQ(fresh->sprites[65535].keyColor, 0xF810);
    for (int i : {0, 1234, 65535}) {
        const SpriteInfo& info = fresh->spriteInfo[i];
        EXPECT_EQ(info.textureWidth, -1);
        EXPECT_EQ(info.textureHeight, -1);
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.frameWidth, 0);
    }

    // Deleting a slot keeps the cell size; the tags are cleared only once opened.
    for (OpenGLLumiveil* d : {fresh.get(), device2D}) {
        MakeSurface(d->sprites[9], 5, 5, PlainColor);
        d->spriteInfo[9] = SpriteInfo{5, 6, 5, 5, 5, 5, 2, 3};
        d->DeleteSprite(9);
        const SpriteInfo& info = d->spriteInfo[9];
        EXPECT_EQ(info.tag0, d->opened ? 0 : 5);
        EXPECT_EQ(info.tag1, d->opened ? 0 : 6);
        EXPECT_EQ(info.textureWidth, -1);
        EXPECT_EQ(info.width, 0);
        EXPECT_EQ(info.frameWidth, 2);
        EXPECT_EQ(info.frameHeight, 3);
        EXPECT_EQ(d->sprites[9].pixels, nullptr);
    }

    // Destroying the device gives every surface's upper memory back.
    int before = UsedUpperBlocks();
    MakeSurface(fresh->sprites[3], 40, 40, PlainColor);
    MakeSurface(fresh->screens[15], 320, 240, PlainColor);
    MakeSurface(fresh->fonts[2].glyphs[200], 8, 8, PlainColor);
    EXPECT_GT(UsedUpperBlocks(), before);
    fresh.reset();
    EXPECT_EQ(UsedUpperBlocks(), before);
}

TEST_F(DeviceTest, OpenScreenAndFramePeriods) {
    OpenGLLumiveil& d = *device2D;
    EXPECT_EQ(d.opened, 1);
    EXPECT_EQ(d.screenWidth, 320);
    EXPECT_EQ(d.screenHeight, 240);
    EXPECT_EQ(d.fullScreen, 0);
    EXPECT_EQ(d.msPerFrame, 1000.0 / 60);
    EXPECT_EQ(screenDriver.viewportW, 320);
    EXPECT_EQ(screenDriver.viewportH, 240);
    EXPECT_EQ(d.SetFullScreenFlag(), 1);
    EXPECT_EQ(d.fullScreen, 1);
    EXPECT_EQ(d.ClearFullScreenFlag(), 1);
    EXPECT_EQ(d.fullScreen, 0);
    EXPECT_EQ(d.StillRunning(), 1);
    struct Case {
        int fps;
        double ms;
    } cases[] = {{60, 1000.0 / 60}, {1, 1000.0}, {0, 2.0}, {-5, 2.0}, {INT32_MIN, 2.0}};
    for (const Case& c : cases) {
        d.SetFrameRateLimit(c.fps);
        EXPECT_EQ(d.msPerFrame, c.ms) << c.fps;
    }
    // The clock counts milliseconds since 1970 until the origin is reset.
    EXPECT_NEAR(d.MillisecondClock(), 1600000000000.0, 1000.0);
    d.ResetFrameClock();
    EXPECT_NEAR(d.MillisecondClock(), 0.0, 1.0);
}

TEST_F(DeviceTest, PresentFramePacesOnTheClock) {
    OpenGLLumiveil& d = *device2D;
    double opened = d.nextFrameTime;
    double period = 1000.0 / 60;

    // The first present waits only until the moment of opening has passed.
    double waited = d.PresentFrame();
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 1.1);
    EXPECT_EQ(d.nextFrameTime, opened + period);

    // The next one waits for the period; the result is the wait plus 1.
    double due = d.nextFrameTime;
    double before = d.MillisecondClock();
    waited = d.PresentFrame();
    double after = d.MillisecondClock();
    EXPECT_GT(after, due);
    EXPECT_NEAR(waited - 1.0, due - before, 0.1);
    EXPECT_EQ(d.nextFrameTime, due + period);

    // A frame three periods late returns at once and skips to the first
    // period boundary after now.
    SleepMicroseconds(3 * 16667 + 5000);
    waited = d.PresentFrame();
    after = d.MillisecondClock();
    EXPECT_LT(waited, 1.1);
    EXPECT_GT(d.nextFrameTime, after - 0.1);
    EXPECT_LE(d.nextFrameTime - period, after);
    double periods = (d.nextFrameTime - opened) / period;
    EXPECT_NEAR(periods, std::round(periods), 1e-3);

    // A new rate does not move the pending frame time.
    due = d.nextFrameTime;
    d.SetFrameRateLimit(0);
    EXPECT_EQ(d.nextFrameTime, due);
    d.PresentFrame();
    EXPECT_EQ(d.nextFrameTime, due + 2.0);
    waited = d.PresentFrame();
    EXPECT_NEAR(waited, 3.0, 0.1);

    // A period too small to move the frame time still lets a late frame end.
    d.SetFrameRateLimit(INT32_MAX);
    SleepMicroseconds(10000);
    waited = d.PresentFrame();
    EXPECT_LT(waited, 1.1);
    EXPECT_GE(d.nextFrameTime, d.MillisecondClock() - 0.1);
}

TEST_F(DeviceTest, PresentFramePreparesTheNextPage) {
    OpenGLLumiveil& d = *device2D;
    // A background in screen slot 0 fills every new back page.
    MakeSurface(d.screens[0], 320, 240, PlainColor);
    FillPattern();
    std::fill(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240, 0x1234);
    d.PresentFrame();
    for (int y = 0; y < 240; y += 7)
        for (int x = 0; x < 320; x += 3) ASSERT_EQ(Pixel(x, y), PlainColor(x, y));
    for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(screenDriver.depthBuffer[i], 0xFFFF) << i;

    // Without one, or with one that has a size but no pixels, it is black.
    for (bool sized : {false, true}) {
        d.screens[0].ReleaseSurface();
        if (sized) d.screens[0].CaptureScreenRect(500, 0, 520, 20, d.keyColor);
        ASSERT_EQ(d.screens[0].height, sized ? 20 : 0);
        FillPattern();
        screenDriver.FlipPages();
        FillPattern();
        d.PresentFrame();
        EXPECT_EQ(BackPage(), std::vector<uint16_t>(320 * 240, 0)) << sized;
    }
}

TEST_F(DeviceTest, DrawAreaFollowsTheScreen) {
    OpenGLLumiveil& d = *device2D;
    struct Case {
        int x, y, w, h;
        int keptW, keptH;
        int viewX, viewY, viewW, viewH;
        int clipLeft, clipRight;
    } cases[] = {
        {0, 0, 0, 0, 320, 240, 0, 0, 320, 240, 0, 320},
        {10, 10, 0, 0, 320, 240, 10, 10, 310, 230, 10, 320},
        {10, 10, 50, -1, 320, 240, 10, 10, 310, 230, 10, 320},
        {300, 0, 100, 50, 100, 50, 300, 0, 20, 50, 300, 320},
        {-10, -5, 50, 40, 50, 40, 0, 0, 50, 40, 0, 40},
        {400, 0, 10, 10, 10, 10, 400, 0, -80, 10, 320, 320},
    };
    for (const Case& c : cases) {
        d.SetDrawArea(c.x, c.y, c.w, c.h);
        EXPECT_EQ(d.drawX, c.x);
        EXPECT_EQ(d.drawY, c.y);
        EXPECT_EQ(d.drawWidth, c.keptW);
        EXPECT_EQ(d.drawHeight, c.keptH);
        EXPECT_EQ(screenDriver.viewportX, c.viewX) << c.x;
        EXPECT_EQ(screenDriver.viewportY, c.viewY) << c.x;
        EXPECT_EQ(screenDriver.viewportW, c.viewW) << c.x;
        EXPECT_EQ(screenDriver.viewportH, c.viewH) << c.x;
        EXPECT_EQ(sharedRasterizer.clipXMin, c.clipLeft) << c.x;
        EXPECT_EQ(sharedRasterizer.clipXMax, c.clipRight) << c.x;
        EXPECT_EQ(depthTestEnabled, 0);
    }
    // An area off the screen takes nothing: no draw, no capture, no stray write.
    FillPattern();
    std::vector<uint16_t> before = BackPage();
    MakeSurface(d.sprites[1], 8, 8, PlainColor);
    d.BlitSprite(1, 0, 0);
    d.BlitRotatedSprite(1, 0, 0, 30, 1.5f);
    d.FillBox(0, 0, 5, 5, 0xFFFFFF);
    EXPECT_EQ(d.CaptureSprite(2, 0, 0, 4, 4), 1);
    EXPECT_EQ(d.sprites[2].pixels, nullptr);
    EXPECT_EQ(BackPage(), before);
}

TEST_F(DeviceTest, PixelsAndLinesClipToTheScreen) {
    OpenGLLumiveil& d = *device2D;
    screenDriver.ClearBackPage();
    d.SetDrawArea(100, 100, 10, 10);
    d.PlotPixel(50.9f, 50.2f, 0x00FFFFFF);  // outside the draw area, on the screen
    EXPECT_EQ(Pixel(150, 150), 0xFFFF);
    EXPECT_EQ(d.ReadPixel(50, 50), 16317688u);
    for (float far : {220.0f, -101.0f, 1e30f, -1e30f, std::nanf("")}) {
        d.PlotPixel(far, 0, 0x00FFFFFF);
        d.PlotPixel(0, far, 0x00FFFFFF);
    }
    EXPECT_EQ(d.ReadPixel(220, 0), 0u);
    EXPECT_EQ(d.ReadPixel(0, -101), 0u);
    EXPECT_EQ(d.ReadPixel(INT32_MAX, INT32_MIN), 0u);
    int lit = 0;
    for (uint16_t p : BackPage()) lit += p != 0;
    EXPECT_EQ(lit, 2);  // (150, 150) and the NaN pixel at the origin
    EXPECT_EQ(Pixel(100, 100), 0xFFFF);

    d.PlotLine(0, 20, 3.9f, 20, 0x000000FF);
    for (int x = 100; x <= 103; ++x) EXPECT_EQ(Pixel(x, 120), 0xF800) << x;
    EXPECT_EQ(Pixel(104, 120), 0);
    EXPECT_EQ(screenDriver.ReadRawPixel(3, 20), 0xF800);
}

TEST_F(DeviceTest, ProbeKeyColorLeavesThePageAlone) {
    OpenGLLumiveil& d = *device2D;
    FillPattern();
    std::vector<uint16_t> before = BackPage();
    for (int16_t alpha : {0, -128, 100}) {
        screenDriver.SetPlotAlpha(alpha);
        EXPECT_EQ(d.ProbeKeyColor(), 0xF8008000u) << alpha;  // 248, 0, 128, 0
        EXPECT_EQ(BackPage(), before) << alpha;
    }
    d.keyColor = 0x00FFFFFF;
    EXPECT_EQ(d.ProbeKeyColor(), 0xF8FCF800u);
    d.keyColor = 0;
    EXPECT_EQ(d.ProbeKeyColor(), 0u);
    d.keyColor = kDefaultKeyColor;
    d.SetDrawArea(318, 0, 0, 0);  // (4, 4) of the area is off the screen
    EXPECT_EQ(d.ProbeKeyColor(), 0u);
}

TEST_F(DeviceTest, FilledBoxes) {
    OpenGLLumiveil& d = *device2D;
    struct Case {
        float x, y, w, h;
        int left, top, right, bottom;  // inclusive page pixels, draw area at (20, 20)
        int16_t alpha;
    } cases[] = {
        {10, 10, -3, 2, 28, 30, 30, 31, 0},  // columns 8..10 of rows 10..11
        {10, 10, 3, -2, 30, 29, 32, 30, 0},
        {-5, 45, 10, 20, 20, 65, 24, 69, 0},  // clipped left and bottom
        {-2e9f, -2e9f, 2.1e9f, 2.1e9f, 20, 20, 69, 69, 0},
        {-2e9f, -2e9f, 2.1e9f, 2.1e9f, 20, 20, 69, 69, -128},
        {-3e9f, -3e9f, 6e9f, 6e9f, 0, 0, -1, -1, 0},  // both edges saturate: -1 wide
        {3e9f, 0, 10, 10, 0, 0, -1, -1, 0},
        {0, 0, 3e9f, 1, 20, 20, 69, 20, 100},
        {-1e30f, 5, 1e30f, 1, 0, 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        d.SetDrawArea(20, 20, 50, 50);
        FillPattern();
        std::vector<uint16_t> expected = BackPage();
        screenDriver.SetPlotAlpha(c.alpha);
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                screenDriver.plot(&expected[y * 320 + x], 0x001F);
        d.FillBox(c.x, c.y, c.w, c.h, 0x00FF0000);
        EXPECT_EQ(BackPage(), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(DeviceTest, CapturedSpritesAndScreenSlots) {
    OpenGLLumiveil& d = *device2D;
    FillPattern();
    d.SetDrawArea(5, 5, 0, 0);
    EXPECT_EQ(d.CaptureSprite(7, 10, 20, 30, 15), 1);
    const SpriteInfo& info = d.spriteInfo[7];
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(info.textureWidth, 30);
    EXPECT_EQ(info.height, 15);
    EXPECT_EQ(info.textureHeight, 15);
    ASSERT_EQ(d.sprites[7].width, 30);
    EXPECT_EQ(d.sprites[7].pixels[0], Pixel(15, 25));
    EXPECT_EQ(d.sprites[7].pixels[14 * 30 + 29], Pixel(44, 39));

    // A screen slot is drawn at the draw area's origin, clipped to it.
    MakeSurface(d.screens[4], 30, 20, PlainColor);
    d.SetDrawArea(300, 230, 0, 0);
    screenDriver.ClearBackPage();
    d.DrawScreenSlot(4);
    for (int y = 225; y < 240; ++y)
        for (int x = 290; x < 320; ++x)
            EXPECT_EQ(Pixel(x, y), x >= 300 && y >= 230 ? PlainColor(x - 300, y - 230) : 0);
}

TEST_F(DeviceTest, PresentEndsAnOffscreenTarget) {
    OpenGLLumiveil& d = *device2D;
    FillPattern();
    std::vector<uint16_t> screen = BackPage();
    // Target 2 draws into sprite 40 of 50 x 40, selected as selection does it.
    d.offscreenTargets[2].spriteIndex = 40;
    d.spriteInfo[40].width = 50;
    d.spriteInfo[40].height = 40;
    d.SetDrawArea(0, 0, 50, 40);
    d.CaptureSprite(kScratchSprite, 0, 0, 50, 40);
    d.FillBox(0, 0, 50, 40, d.keyColor);
    d.currentTarget = 2;

    d.FillBox(-100, -100, 1000, 1000, 0x000000FF);  // red over the whole screen
    d.PresentFrame();
    EXPECT_EQ(d.currentTarget, -1);
    EXPECT_EQ(screenDriver.viewportW, 320);
    EXPECT_EQ(screenDriver.viewportH, 240);
    // The sprite holds the box; the shown page is the screen as it was.
    const SpriteSurface& target = d.sprites[40];
    ASSERT_EQ(target.width, 50);
    ASSERT_EQ(target.height, 40);
    for (int i = 0; i < 50 * 40; ++i) ASSERT_EQ(target.pixels[i], 0xF800) << i;
    EXPECT_EQ(d.spriteInfo[40].textureWidth, 50);
    EXPECT_EQ(std::vector<uint16_t>(screenDriver.frontPage, screenDriver.frontPage + 320 * 240),
              screen);

    // Without a target only the whole screen comes back.
    d.SetDrawArea(5, 5, 10, 10);
    d.RestoreMainScreen();
    EXPECT_EQ(screenDriver.viewportW, 320);
    EXPECT_EQ(d.currentTarget, -1);
}

}  // namespace
