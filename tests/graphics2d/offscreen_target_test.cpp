// Off-screen targets: texture sizes, refused sizes, drawing into a target
// and getting the screen back, in every blend mode.
#include <gtest/gtest.h>

#include <vector>

#include "device_fixture.h"
#include "graphics2d/draw_commands.h"

namespace {
std::vector<uint16_t> FrontPage() {
    return std::vector<uint16_t>(screenDriver.frontPage, screenDriver.frontPage + 320 * 240);
}

TEST_F(DeviceTest, TargetTextureSizes) {
    OpenGLLumiveil& d = *device2D;
    struct Case {
        double w, h;
        int textureW, textureH;  // 0: refused
    } cases[] = {
        {1, 1, 2, 2},         {100, 128, 128, 128}, {129, 3.9, 256, 4}, {16384, 2, 16384, 2},
        {0, 10, 0, 0},        {10, -1, 0, 0},       {-1e300, 5, 0, 0},  {16385, 2, 0, 0},
        {1e300, 1e300, 0, 0}, {4096, 8192, 0, 0},  // larger than upper memory
    };
    for (const Case& c : cases) {
        MakeSurface(d.sprites[20], 3, 3, PlainColor);
        d.spriteInfo[20] = SpriteInfo{0, 0, 3, 3, 3, 3, 1, 1};
        d.offscreenTargets[4].spriteIndex = 0;
        MAKEOFFSCREEN(4.5, 20, c.w, c.h);
        const SpriteInfo& info = d.spriteInfo[20];
        const SpriteSurface& s = d.sprites[20];
        if (c.textureW == 0) {  // the sprite and the target stay as they were
            EXPECT_EQ(s.width, 3) << c.w << "x" << c.h;
            EXPECT_EQ(info.width, 3) << c.w << "x" << c.h;
            EXPECT_EQ(d.offscreenTargets[4].spriteIndex, 0);
            continue;
        }
        EXPECT_EQ(d.offscreenTargets[4].spriteIndex, 20);
        EXPECT_EQ(info.width, static_cast<int>(c.w));
        EXPECT_EQ(info.height, static_cast<int>(c.h));
        EXPECT_EQ(info.textureWidth, c.textureW) << c.w;
        EXPECT_EQ(info.textureHeight, c.textureH) << c.h;
        EXPECT_EQ(info.frameWidth, 1);  // the cell size is kept
        ASSERT_EQ(s.width, c.textureW);
        ASSERT_EQ(s.height, c.textureH);
        EXPECT_EQ(s.hasKey, 1);
        EXPECT_EQ(s.keyColor, 0xF810);
        for (int i = 0; i < s.width * s.height; ++i) ASSERT_EQ(s.pixels[i], 0xF810);
        for (int r = 0; r < s.height; ++r) ASSERT_EQ(s.rowHasKey[r], 1);
    }
    // Target numbers outside 0..31 are ignored.
    MakeSurface(d.sprites[21], 3, 3, PlainColor);
    MAKEOFFSCREEN(32, 21, 8, 8);
    MAKEOFFSCREEN(-1, 21, 8, 8);
    EXPECT_EQ(d.sprites[21].width, 3);
}

TEST_F(DeviceTest, DrawingIntoATarget) {
    OpenGLLumiveil& d = *device2D;
    MAKEOFFSCREEN(3, 40, 50, 40);
    FillPattern();
    // Some screen pixels in the corner have the key colour: they are screen.
    for (int x = 0; x < 10; ++x) Pixel(x, 5) = 0xF810;
    std::vector<uint16_t> screen = BackPage();

    SETDRAWAREA(100, 100, 10, 10);
    SELECTOFFSCREEN(3.7);
    EXPECT_EQ(d.currentTarget, 3);
    EXPECT_EQ(screenDriver.viewportW, 50);
    EXPECT_EQ(screenDriver.viewportH, 40);
    // The corner shows the blank target: all key colour.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(Pixel(x, y), 0xF810);
    FILLBOX(-100, -100, 1000, 1000, 0x0000FF);  // lands in the corner only
    FILLBOX(0, 0, 10, 10, 0x8000FF);            // the key colour: a hole
    SELECTOFFSCREEN(-0.5);                      // truncates to 0, but is negative
    EXPECT_EQ(d.currentTarget, -1);
    EXPECT_EQ(BackPage(), screen);
    // The whole screen is the draw area again, not the program's earlier one.
    EXPECT_EQ(screenDriver.viewportX, 0);
    EXPECT_EQ(screenDriver.viewportW, 320);

    const SpriteSurface& target = d.sprites[40];
    ASSERT_EQ(target.width, 50);
    ASSERT_EQ(target.height, 40);
    EXPECT_EQ(d.spriteInfo[40].textureWidth, 50);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(target.pixels[y * 50 + x], x < 10 && y < 10 ? 0xF810 : 0xF800);

    // Drawn later, the hole is transparent.
    screenDriver.ClearBackPage();
    BLITSPRITE(40, 200, 100);
    EXPECT_EQ(Pixel(205, 105), 0);
    EXPECT_EQ(Pixel(215, 105), 0xF800);

    // Selecting it again shows what was drawn, and adds to it.
    FillPattern();
    screen = BackPage();
    SELECTOFFSCREEN(3);
    EXPECT_EQ(Pixel(5, 5), 0xF810);
    EXPECT_EQ(Pixel(20, 20), 0xF800);
    FILLBOX(0, 0, 5, 5, 0x00FF00);
    d.PresentFrame();  // ends the target first
    EXPECT_EQ(FrontPage(), screen);
    EXPECT_EQ(d.currentTarget, -1);
    EXPECT_EQ(target.pixels[0], 0x07E0);
    EXPECT_EQ(target.pixels[7 * 50 + 7], 0xF810);
    EXPECT_EQ(target.pixels[20 * 50 + 20], 0xF800);
}

TEST_F(DeviceTest, TargetsIgnoreTheBlendMode) {
    MAKEOFFSCREEN(0, 41, 30, 20);
    for (double alpha : {-0.5, 0.5}) {
        FillPattern();
        std::vector<uint16_t> screen = BackPage();
        SETBLENDING(alpha);
        int mode = screenDriver.plotAlpha;
        SELECTOFFSCREEN(0);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(Pixel(x, y), 0xF810) << alpha;
        EXPECT_EQ(screenDriver.plotAlpha, mode);
        SELECTOFFSCREEN(-1);
        EXPECT_EQ(BackPage(), screen) << alpha;
        EXPECT_EQ(screenDriver.plotAlpha, mode);
        SETBLENDING(0);
    }
}

TEST_F(DeviceTest, TargetsWithoutAnArea) {
    OpenGLLumiveil& d = *device2D;
    FillPattern();
    std::vector<uint16_t> screen = BackPage();
    SETDRAWAREA(10, 10, 20, 20);
    // Target 5 was never made: it names sprite 0, which is empty. Target 6's
    // sprite was deleted after it was made.
    MAKEOFFSCREEN(6, 42, 16, 16);
    d.DeleteSprite(42);
    for (double n : {5.0, 6.0, 32.0, 1e300}) {
        SELECTOFFSCREEN(n);
        EXPECT_EQ(d.currentTarget, -1) << n;
        EXPECT_EQ(screenDriver.viewportX, 10) << n;
        EXPECT_EQ(screenDriver.viewportW, 20) << n;
    }
    EXPECT_EQ(BackPage(), screen);

    // Selecting one target while another is selected ends the first.
    MAKEOFFSCREEN(7, 43, 8, 8);
    MAKEOFFSCREEN(8, 44, 16, 4);
    SELECTOFFSCREEN(7);
    FILLBOX(0, 0, 8, 8, 0xFFFFFF);
    SELECTOFFSCREEN(8);
    EXPECT_EQ(d.currentTarget, 8);
    EXPECT_EQ(d.sprites[43].pixels[63], 0xFFFF);
    EXPECT_EQ(Pixel(3, 6), screen[6 * 320 + 3]);  // below target 8's area
    SELECTOFFSCREEN(-1);
    EXPECT_EQ(BackPage(), screen);
}
}  // namespace
