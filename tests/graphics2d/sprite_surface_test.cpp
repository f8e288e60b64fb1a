// Surfaces: conversions, making them, and drawing them in every plot mode
// against SDL's own blits and reference loops.
#include "graphics2d/sprite_surface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "frame/gp2x/upper_memory.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(ColorConversion, ChannelsKeepTheirTopBits) {
    struct Case {
        uint32_t color;
        uint16_t rgb565;
        uint32_t back;
    } cases[] = {
        {0x00FFFFFF, 0xFFFF, 16317688},  // white reads back as 248, 252, 248
        {kDefaultKeyColor, 0xF810, 0x008000F8}, {0x000000FF, 0xF800, 0x000000F8},
        {0x0000FF00, 0x07E0, 0x0000FC00},       {0x00FF0000, 0x001F, 0x00F80000},
        {0xFF07070F, 0x0820, 0x00000408},  // top byte ignored, low bits lost
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToRgb565(c.color), c.rgb565) << std::hex << c.color;
        EXPECT_EQ(Rgb565ToColor(c.rgb565), c.back) << std::hex << c.color;
    }
    EXPECT_EQ(RgbaToRgb565(255, 0, 128), 0xF810);
    EXPECT_EQ(RgbaToRgb565(7, 3, 7), 0);
}

// One blit to compare: a surface shape, a draw area, a position and a
// source rectangle (right and bottom -1: the whole surface).
struct BlitCase {
    int w, h;
    bool keyed;
    int areaX, areaY, areaW, areaH;
    int x, y;
    int srcLeft, srcTop, srcRight, srcBottom;
};

std::vector<BlitCase> BlitCases() {
    std::vector<BlitCase> cases;
    const int sizes[][2] = {{1, 1}, {7, 5}, {13, 9}, {32, 32}};
    const int areas[][4] = {{0, 0, 0, 0}, {17, 11, 100, 80}, {301, 229, 0, 0}};
    for (const auto& size : sizes)
        for (const auto& area : areas)
            for (bool keyed : {false, true}) {
                int w = size[0], h = size[1];
                int aw = area[2] > 0 ? area[2] : 320 - area[0];
                int ah = area[3] > 0 ? area[3] : 240 - area[1];
                // Inside, clipped on every side and corner, wholly outside.
                const int positions[][2] = {{3, 2},           {-3, 4},         {4, -2},
                                            {aw - w / 2, 1},  {1, ah - h / 2}, {-w / 2, -h / 2},
                                            {aw - 1, ah - 1}, {aw + 5, 0},     {0, -h - 1}};
                for (const auto& at : positions)
                    cases.push_back({w, h, keyed, area[0], area[1], area[2], area[3], at[0], at[1],
                                     0, 0, -1, -1});
                // A source rectangle, also one that reaches past the surface.
                cases.push_back(
                    {w, h, keyed, area[0], area[1], area[2], area[3], -2, 5, w / 3, h / 2, w, h});
                cases.push_back(
                    {w, h, keyed, area[0], area[1], area[2], area[3], 6, -1, 1, 1, w + 9, h + 9});
            }
    return cases;
}

std::string Describe(const BlitCase& c) {
    return std::to_string(c.w) + "x" + std::to_string(c.h) + (c.keyed ? " keyed" : "") + " area " +
           std::to_string(c.areaX) + "," + std::to_string(c.areaY) + " at " + std::to_string(c.x) +
           "," + std::to_string(c.y) + " src " + std::to_string(c.srcLeft) + "," +
           std::to_string(c.srcTop);
}

// A keyed surface has a transparent ring of pixels and a transparent column.
void MakeCaseSurface(SpriteSurface& s, const BlitCase& c) {
    MakeSurface(s, c.w, c.h, [&c](int u, int v) {
        if (c.keyed && (u == 0 || v == c.h - 1 || u == c.w / 2)) return kTransparent;
        return PlainColor(u, v);
    });
}

int SourceRight(const SpriteSurface& s, const BlitCase& c) {
    return c.srcRight < 0 ? s.width : c.srcRight;
}
int SourceBottom(const SpriteSurface& s, const BlitCase& c) {
    return c.srcBottom < 0 ? s.height : c.srcBottom;
}

// Sets the case's draw area and draws the surface.
void DrawCase(const SpriteSurface& s, const BlitCase& c) {
    device2D->SetDrawArea(c.areaX, c.areaY, c.areaW, c.areaH);
    s.BlitSurface(c.x, c.y, c.srcLeft, c.srcTop, SourceRight(s, c), SourceBottom(s, c));
}

// The case drawn opaque by SDL's own blit onto page, clipped to the draw
// area DrawCase set.
void SdlBlit(const SpriteSurface& s, const BlitCase& c, std::vector<uint16_t>& page) {
    SDL_Surface* target =
        SDL_CreateRGBSurfaceFrom(page.data(), 320, 240, 16, 640, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* sprite = SDL_CreateRGBSurfaceFrom(s.pixels, s.width, s.height, 16, s.width * 2,
                                                   0xF800, 0x07E0, 0x001F, 0);
    if (s.hasKey) SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, s.keyColor);
    SDL_Rect clip{
        static_cast<Sint16>(screenDriver.viewportX), static_cast<Sint16>(screenDriver.viewportY),
        static_cast<Uint16>(screenDriver.viewportW), static_cast<Uint16>(screenDriver.viewportH)};
    SDL_SetClipRect(target, &clip);
    SDL_Rect from{static_cast<Sint16>(c.srcLeft), static_cast<Sint16>(c.srcTop),
                  static_cast<Uint16>(SourceRight(s, c) - c.srcLeft),
                  static_cast<Uint16>(SourceBottom(s, c) - c.srcTop)};
    SDL_Rect to{static_cast<Sint16>(screenDriver.viewportX + c.x),
                static_cast<Sint16>(screenDriver.viewportY + c.y), 0, 0};
    SDL_BlitSurface(sprite, &from, target, &to);
    SDL_FreeSurface(sprite);
    SDL_FreeSurface(target);
}

// The case drawn onto page one visible source pixel at a time through the
// driver's plot function; the key is compared on flagged rows only.
void PlotLoop(const SpriteSurface& s, const BlitCase& c, std::vector<uint16_t>& page) {
    const ScreenDriver& d = screenDriver;
    int right = std::min(SourceRight(s, c), s.width);
    int bottom = std::min(SourceBottom(s, c), s.height);
    for (int v = std::max(c.srcTop, 0); v < bottom; ++v)
        for (int u = std::max(c.srcLeft, 0); u < right; ++u) {
            int x = c.x + u - c.srcLeft, y = c.y + v - c.srcTop;
            if (x < 0 || y < 0 || x >= d.viewportW || y >= d.viewportH) continue;
            uint16_t p = s.pixels[v * s.width + u];
            if (s.hasKey && s.rowHasKey[v] && p == s.keyColor) continue;
            d.plot(&page[(d.viewportY + y) * 320 + d.viewportX + x], p);
        }
}

TEST_F(DeviceTest, OpaqueBlitsMatchSdl) {
    for (const BlitCase& c : BlitCases()) {
        SpriteSurface s;
        MakeCaseSurface(s, c);
        FillPattern();
        std::vector<uint16_t> expected = BackPage();
        DrawCase(s, c);
        SdlBlit(s, c, expected);
        ASSERT_EQ(BackPage(), expected) << Describe(c);
    }
}

// Blended and additive drawing: every visible source pixel through the
// driver's plot function.
TEST_F(DeviceTest, BlendedAndAdditiveBlitsMatchTheReferenceLoop) {
    for (int16_t alpha : {-100, -255, 77, 255}) {
        for (const BlitCase& c : BlitCases()) {
            SpriteSurface s;
            MakeCaseSurface(s, c);
            FillPattern();
            std::vector<uint16_t> expected = BackPage();
            screenDriver.SetPlotAlpha(alpha);
            DrawCase(s, c);
            PlotLoop(s, c, expected);
            ASSERT_EQ(BackPage(), expected) << "alpha " << alpha << " " << Describe(c);
        }
    }
}

TEST_F(DeviceTest, KeyComparisonByModeAndRowFlags) {
    // Row 0 holds an opaque pixel of the key's colour but no transparent
    // pixel, so its flag is 0; row 1 holds a transparent pixel.
    SpriteSurface s;
    MakeSurface(s, 3, 2, [](int u, int v) {
        if (v == 1 && u == 1) return kTransparent;
        return u == 0 && v == 0 ? 0xF810 : 0x7BEF;
    });
    ASSERT_EQ(s.hasKey, 1);
    ASSERT_EQ(s.rowHasKey[0], 0);
    ASSERT_EQ(s.rowHasKey[1], 1);
    // A surface without transparent pixels: key 0xFFFF, and white is drawn.
    SpriteSurface white;
    MakeSurface(white, 2, 1, [](int, int) { return 0xFFFF; });
    ASSERT_EQ(white.hasKey, 0);
    ASSERT_EQ(white.keyColor, kNoKeyRgb565);

    for (int16_t alpha : {0, -128, 100}) {
        screenDriver.ClearBackPage();
        screenDriver.SetPlotAlpha(alpha);
        s.BlitSurface(10, 10, 0, 0, 3, 2);
        white.BlitSurface(20, 10, 0, 0, 2, 1);
        // The hardware compares every pixel; the per-pixel path only flagged rows.
        EXPECT_EQ(Pixel(10, 10) != 0, alpha != 0) << alpha;
        EXPECT_EQ(Pixel(11, 11), 0) << alpha;
        EXPECT_NE(Pixel(10, 11), 0) << alpha;
        EXPECT_NE(Pixel(20, 10), 0) << alpha;
        EXPECT_NE(Pixel(21, 10), 0) << alpha;
    }
}

// Nearest neighbour with the 16.16 steps of one integer division per axis.
void ScaledReference(const SpriteSurface& s, int x1, int y1, int x2, int y2,
                     std::vector<uint16_t>& page) {
    const ScreenDriver& d = screenDriver;
    int left = std::min(x1, x2), top = std::min(y1, y2);
    int dw = std::abs(x2 - x1), dh = std::abs(y2 - y1);
    if (dw == 0 || dh == 0) return;
    int64_t stepX = 65536 / dw, stepY = 65536 / dh;
    for (int r = 0; r < dh; ++r)
        for (int c = 0; c < dw; ++c) {
            int x = left + c, y = top + r;
            if (x < 0 || y < 0 || x >= d.viewportW || y >= d.viewportH) continue;
            uint16_t p =
                s.pixels[((r * s.height * stepY) >> 16) * s.width + ((c * s.width * stepX) >> 16)];
            if (s.hasKey && p == s.keyColor) continue;
            d.plot(&page[(d.viewportY + y) * 320 + d.viewportX + x], p);
        }
}

TEST_F(DeviceTest, ScaledBlitsSampleTheNearestPixel) {
    SpriteSurface s;
    MakeSurface(s, 8, 4, [](int u, int v) { return u == 3 ? kTransparent : PlainColor(u, v); });

    // Power-of-two factors are exact: doubling repeats, halving skips.
    screenDriver.ClearBackPage();
    s.BlitSurfaceScaled(10, 20, 26, 28);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c) {
            uint16_t p = s.pixels[(r / 2) * 8 + c / 2];
            EXPECT_EQ(Pixel(10 + c, 20 + r), p == s.keyColor ? 0 : p) << c << "," << r;
        }
    screenDriver.ClearBackPage();
    s.BlitSurfaceScaled(10, 20, 14, 22);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Pixel(10 + c, 20 + r), s.pixels[r * 2 * 8 + c * 2]);

    // Other factors round the step down: 8 to 24 columns is not exactly 3 each.
    struct Box {
        int x1, y1, x2, y2;
        int areaX, areaY, areaW, areaH;
        int16_t alpha;
    } boxes[] = {
        {10, 10, 34, 23, 0, 0, 0, 0, 0},      {34, 23, 10, 10, 0, 0, 0, 0, 0},
        {-5, -7, 20, 9, 0, 0, 0, 0, 0},       {300, 230, 345, 260, 0, 0, 0, 0, 0},
        {5, 5, 11, 7, 40, 30, 50, 20, 0},     {-3, 10, 60, 25, 40, 30, 50, 20, -90},
        {45, -2, 52, 25, 40, 30, 50, 20, 90}, {10, 10, 10, 40, 0, 0, 0, 0, 0},
        {10, 10, 40, 10, 0, 0, 0, 0, 0},      {100, 100, 97, 131, 0, 0, 0, 0, 0},
    };
    for (const Box& b : boxes) {
        device2D->SetDrawArea(b.areaX, b.areaY, b.areaW, b.areaH);
        screenDriver.SetPlotAlpha(b.alpha);
        FillPattern();
        std::vector<uint16_t> expected = BackPage();
        ScaledReference(s, b.x1, b.y1, b.x2, b.y2, expected);
        s.BlitSurfaceScaled(b.x1, b.y1, b.x2, b.y2);
        EXPECT_EQ(BackPage(), expected) << b.x1 << "," << b.y1 << " " << b.x2 << "," << b.y2;
    }
    // Boxes far beyond the page do not wrap into it.
    FillPattern();
    std::vector<uint16_t> before = BackPage();
    s.BlitSurfaceScaled(INT32_MAX - 5, 0, INT32_MAX, 3);
    s.BlitSurfaceScaled(INT32_MIN, INT32_MIN, INT32_MIN + 300, INT32_MIN + 200);
    EXPECT_EQ(BackPage(), before);
}

// Random surfaces of odd and even sizes with random keys (some opaque
// pixels of the key's colour, in rows with and without transparent ones),
// random draw areas, positions, source rectangles and boxes, in every plot
// mode: plain blits against SDL's own or the plot loop, stretched ones
// against the nearest-neighbour loop.
TEST_F(DeviceTest, RandomBlitsMatchSdlAndTheReferenceLoops) {
    std::mt19937 random(3);
    auto between = [&random](int low, int high) {
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    for (int round = 0; round < 800; ++round) {
        BlitCase c{};
        c.w = between(1, 70);
        c.h = between(1, 40);
        c.areaX = between(0, 200);
        c.areaY = between(0, 150);
        c.areaW = round % 3 == 0 ? 0 : between(1, 320);
        c.areaH = round % 3 == 0 ? 0 : between(1, 240);
        device2D->SetDrawArea(c.areaX, c.areaY, c.areaW, c.areaH);
        int areaW = screenDriver.viewportW, areaH = screenDriver.viewportH;
        c.x = between(-c.w, areaW);
        c.y = between(-c.h, areaH);
        c.srcRight = c.srcBottom = -1;
        if (round % 3 == 1) {
            c.srcLeft = between(0, c.w - 1);
            c.srcTop = between(0, c.h - 1);
            c.srcRight = between(c.srcLeft + 1, c.w + 3);
            c.srcBottom = between(c.srcTop + 1, c.h + 3);
        }
        uint32_t key = round % 2 == 0 ? kDefaultKeyColor : random() & 0xFFFFFF;
        int transparent = between(0, 4), keyColored = between(0, 1);  // in eighths
        SpriteSurface s;
        MakeSurface(
            s, c.w, c.h,
            [&](int, int) {
                int r = between(0, 7);
                if (r < transparent) return kTransparent;
                return r < 8 - keyColored ? static_cast<int>(random() & 0xFFFF)
                                          : static_cast<int>(ColorToRgb565(key));
            },
            key);
        int16_t alpha = static_cast<int16_t>(round % 3 == 0   ? 0
                                             : round % 3 == 1 ? -between(1, 255)
                                                              : between(1, 255));
        screenDriver.SetPlotAlpha(alpha);
        FillPattern();
        std::vector<uint16_t> expected = BackPage();
        DrawCase(s, c);
        if (alpha == 0)
            SdlBlit(s, c, expected);
        else
            PlotLoop(s, c, expected);
        ASSERT_EQ(BackPage(), expected)
            << "round " << round << " alpha " << alpha << " " << Describe(c);

        int x1 = between(-80, areaW + 10), y1 = between(-60, areaH + 10);
        int x2 = x1 + between(-150, 150), y2 = y1 + between(-120, 120);
        if (round % 4 == 0) x2 = x1 + 2 * c.w, y2 = y1 + 2 * c.h;  // doubled
        FillPattern();
        expected = BackPage();
        ScaledReference(s, x1, y1, x2, y2, expected);
        s.BlitSurfaceScaled(x1, y1, x2, y2);
        ASSERT_EQ(BackPage(), expected) << "round " << round << " alpha " << alpha << " box " << x1
                                        << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(ParabolicSine, FixedPointValues) {
    struct Case {
        float degrees;
        int sine, cosine;
    } cases[] = {
        {0, 0, 65536},       {90, 65536, 0},   {45, 46387, 46387}, {30, 32768, 56797},
        {1, 1129, 65526},    {180, 0, -65536}, {270, -65536, 0},   {360, 0, 65536},
        {-90, -65536, 0},    {450, 65536, 0},  {-360, 0, 65536},   {720, 0, 65536},
        {-719, 1129, 65526},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParabolicSine(c.degrees), c.sine) << c.degrees;
        EXPECT_EQ(ParabolicSine(c.degrees + 90.0f), c.cosine) << c.degrees;
    }
    // Angles with no whole turn left in their precision still finish; NaN is 0.
    for (float huge : {1e30f, -1e30f, std::numeric_limits<float>::max()}) {
        int s = ParabolicSine(huge);
        EXPECT_LE(std::abs(s), 65536) << huge;
    }
    EXPECT_EQ(ParabolicSine(std::nanf("")), 0);
    EXPECT_EQ(ParabolicSine(std::numeric_limits<float>::infinity()), 0);
}

TEST_F(DeviceTest, QuarterTurnsArePixelPermutations) {
    const int sizes[][2] = {{7, 5}, {6, 6}, {25, 25}, {32, 32}, {1, 9}};
    for (const auto& size : sizes) {
        int w = size[0], h = size[1];
        SpriteSurface s;
        MakeSurface(s, w, h, [](int u, int v) { return u == v ? kTransparent : PlainColor(u, v); });
        for (int quarter = 0; quarter < 4; ++quarter) {
            SpriteSurface out;
            s.RotateSurface(90.0f * quarter, out);
            int side = 142 * std::max(w, h) / 100, half = side / 2;
            ASSERT_EQ(out.width, side);
            ASSERT_EQ(out.height, side);
            // Counter-clockwise on a screen whose y grows downwards: what was
            // right of the centre goes up.
            std::vector<uint16_t> expected(side * side, s.keyColor);
            for (int v = 0; v < h; ++v)
                for (int u = 0; u < w; ++u) {
                    int du = u - w / 2, dv = v - h / 2;
                    int turned[4][2] = {{du, dv}, {dv, -du}, {-du, -dv}, {-dv, du}};
                    int i = half + turned[quarter][0], j = half + turned[quarter][1];
                    if (i >= 0 && i < side && j >= 0 && j < side)
                        expected[j * side + i] = s.pixels[v * w + u];
                }
            std::vector<uint16_t> got(out.pixels, out.pixels + side * side);
            EXPECT_EQ(got, expected) << w << "x" << h << " turned " << 90 * quarter;
            EXPECT_EQ(out.hasKey, 1);
            for (int j = 0; j < side; ++j) {
                bool keyed = false;
                for (int i = 0; i < side; ++i) keyed |= got[j * side + i] == out.keyColor;
                EXPECT_EQ(out.rowHasKey[j], keyed ? 1 : 0) << j;
            }
        }
    }
}

// Any angle: every pixel of the square from the rotation's formula written
// out, and the rows holding the key flagged.
TEST_F(DeviceTest, TurnsAtAnyAngleFollowTheFormula) {
    std::mt19937 random(9);
    for (int round = 0; round < 80; ++round) {
        int w = 1 + static_cast<int>(random() % 40), h = 1 + static_cast<int>(random() % 40);
        float angle = static_cast<float>(random() % 7200) / 10.0f - 360.0f;
        SpriteSurface s;
        MakeSurface(s, w, h, [&](int, int) {
            unsigned r = random() % 8;
            return r == 0 ? kTransparent : r == 1 ? 0xF810 : static_cast<int>(random() & 0xFFFF);
        });
        SpriteSurface out;
        s.RotateSurface(angle, out);
        int side = 142 * std::max(w, h) / 100, half = side >> 1;
        ASSERT_EQ(out.width, side);
        int64_t sine = ParabolicSine(angle), cosine = ParabolicSine(angle + 90.0f);
        bool anyKeyed = false;
        for (int j = 0; j < side; ++j) {
            bool keyed = false;
            for (int i = 0; i < side; ++i) {
                int64_t dx = i - half, dy = j - half;
                int64_t sx = ((dx * cosine) >> 16) - ((dy * sine) >> 16) + w / 2;
                int64_t sy = ((dx * sine) >> 16) + ((dy * cosine) >> 16) + h / 2;
                bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                uint16_t expected = inside ? s.pixels[sy * w + sx] : s.keyColor;
                ASSERT_EQ(out.pixels[j * side + i], expected)
                    << w << "x" << h << " turned " << angle << " at " << i << "," << j;
                keyed |= expected == s.keyColor;
            }
            ASSERT_EQ(out.rowHasKey[j], keyed ? 1 : 0) << j;
            anyKeyed |= keyed;
        }
        EXPECT_EQ(out.hasKey, anyKeyed ? 1 : 0);
    }
}

TEST_F(DeviceTest, RotatedSpritesAreCentredWhereThePlainOnesLie) {
    SpriteSurface& s = device2D->sprites[5];
    MakeSurface(s, 32, 32,
                [](int u, int v) { return u + v == 20 ? kTransparent : PlainColor(u, v); });
    SpriteSurface out;
    s.RotateSurface(0.0f, out);
    ASSERT_EQ(out.width, 45);  // the border of (45 - 32) / 2 = 6 pixels is key colour
    for (int j = 0; j < 45; ++j)
        for (int i = 0; i < 45; ++i) {
            bool inside = i >= 6 && i < 38 && j >= 6 && j < 38;
            EXPECT_EQ(out.pixels[j * 45 + i],
                      inside ? s.pixels[(j - 6) * 32 + i - 6] : out.keyColor);
        }

    screenDriver.ClearBackPage();
    device2D->BlitSprite(5, 100.7f, 50.2f);
    std::vector<uint16_t> plain = BackPage();
    for (float angle : {0.0f, 360.0f, -720.0f, std::nanf("")}) {
        screenDriver.ClearBackPage();
        device2D->BlitRotatedSprite(5, 100.7f, 50.2f, angle, 1.0f);
        EXPECT_EQ(BackPage(), plain) << angle;
    }
    // Zoomed: the 90 x 90 box keeps the centre, (100 + 16, 50 + 16); a
    // negative zoom draws like its absolute value.
    screenDriver.ClearBackPage();
    std::vector<uint16_t> expected = BackPage();
    ScaledReference(out, 116 - 45, 66 - 45, 116 + 45, 66 + 45, expected);
    for (float zoom : {2.0f, -2.0f}) {
        screenDriver.ClearBackPage();
        device2D->BlitRotatedSprite(5, 100, 50, 0.0f, zoom);
        EXPECT_EQ(BackPage(), expected) << zoom;
    }
}

TEST_F(DeviceTest, CaptureHalfOffTheDrawAreaIsKeyedOutside) {
    FillPattern();
    device2D->SetDrawArea(20, 30, 100, 80);
    SpriteSurface s;
    s.CaptureScreenRect(-10, 70, 30, 90, kDefaultKeyColor);  // left third off, bottom half off
    ASSERT_EQ(s.width, 40);
    ASSERT_EQ(s.height, 20);
    EXPECT_EQ(s.hasKey, 1);
    EXPECT_EQ(s.keyColor, 0xF810);
    for (int v = 0; v < 20; ++v) {
        EXPECT_EQ(s.rowHasKey[v], 1) << v;
        for (int u = 0; u < 40; ++u) {
            bool inside = u >= 10 && 70 + v < 80;
            uint16_t expected = inside ? Pixel(20 - 10 + u, 30 + 70 + v) : 0xF810;
            EXPECT_EQ(s.pixels[v * 40 + u], expected) << u << "," << v;
        }
    }

    // Corners in either order; wholly inside without key pixels: key 0xFFFF.
    SpriteSurface a, b;
    a.CaptureScreenRect(5, 6, 12, 9, kDefaultKeyColor);
    b.CaptureScreenRect(5, 6, -2, 3, kDefaultKeyColor);  // also from (5, 6), 7 x 3
    ASSERT_EQ(a.width, 7);
    ASSERT_EQ(b.height, 3);
    EXPECT_EQ(std::vector<uint16_t>(a.pixels, a.pixels + 21),
              std::vector<uint16_t>(b.pixels, b.pixels + 21));
    EXPECT_EQ(a.hasKey, 0);
    EXPECT_EQ(a.keyColor, kNoKeyRgb565);
    EXPECT_EQ(a.pixels[0], Pixel(25, 36));
    // A key-coloured page pixel flags its row.
    Pixel(25, 37) = 0xF810;
    a.CaptureScreenRect(5, 6, 12, 9, kDefaultKeyColor);
    EXPECT_EQ(a.hasKey, 1);
    EXPECT_EQ(a.rowHasKey[0] + a.rowHasKey[1] * 2 + a.rowHasKey[2] * 4, 2);
}

TEST_F(DeviceTest, SurfaceWithSizeButNoPixelsIsEmptyEverywhere) {
    FillPattern();
    std::vector<uint16_t> before = BackPage();
    SpriteSurface off;
    off.CaptureScreenRect(400, 10, 420, 30, kDefaultKeyColor);
    ASSERT_EQ(off.width, 20);
    ASSERT_EQ(off.height, 20);
    ASSERT_EQ(off.pixels, nullptr);

    off.BlitSurface(0, 0, 0, 0, 20, 20);
    off.BlitSurfaceScaled(0, 0, 40, 40);
    off.BlitBackground();
    EXPECT_EQ(BackPage(), before);
    SpriteSurface turned, copy;
    off.RotateSurface(30.0f, turned);
    EXPECT_EQ(turned.width, 0);
    EXPECT_EQ(turned.pixels, nullptr);
    copy.CopySurface(off);
    EXPECT_EQ(copy.pixels, nullptr);
    off.TransposeSurface();
    EXPECT_EQ(off.pixels, nullptr);
    SpriteSurface keyed;
    MakeSurface(keyed, 4, 4, [](int u, int) { return u == 0 ? kTransparent : 0x1111; });
    // Without a key it is a solid box, as a key-less surface always is; no pixel is read.
    EXPECT_EQ(CollideSurfaces(off, 0, 0, keyed, 5, 5), 1);
    EXPECT_EQ(CollideSurfaces(keyed, 5, 5, off, 0, 0), 1);
}

TEST_F(DeviceTest, SizesThatDoNotFitAreRefused) {
    FillPattern();
    struct Rect {
        int x1, y1, x2, y2;
    } rects[] = {
        {0, 0, 100000, 100000},          // 20 GB
        {0, 0, 65536, 32769},            // 2^32 + 2^17 bytes: wraps to a small request
        {-5, -5, INT32_MAX, INT32_MAX},  // more than an int can count
        {INT32_MIN, 0, INT32_MAX, 1},
    };
    for (const Rect& r : rects) {
        SpriteSurface s;
        CaptureStdout();
        s.CaptureScreenRect(r.x1, r.y1, r.x2, r.y2, kDefaultKeyColor);
        EXPECT_EQ(GetCapturedStdout(), "Out of memory\n") << r.x2;
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.height, 0);
        EXPECT_EQ(s.pixels, nullptr);
    }
    // A rotation whose square does not fit leaves its output empty, silently.
    SpriteSurface wide, turned;
    MakeSurface(wide, 5000, 1, PlainColor);
    MakeSurface(turned, 2, 2, PlainColor);
    CaptureStdout();
    wide.RotateSurface(10.0f, turned);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(turned.width, 0);
    EXPECT_EQ(turned.pixels, nullptr);
}

TEST_F(DeviceTest, SurfaceFromPartOfAnImage) {
    std::vector<uint8_t> bytes(6 * 4 * 4);
    for (int i = 0; i < 24; ++i) {
        bytes[i * 4] = static_cast<uint8_t>(i * 8);  // red tells the pixel
        bytes[i * 4 + 3] = i == 15 ? 0 : 255;        // (3, 2) transparent
    }
    RgbaImage image;
    image.width = 6;
    image.height = 4;
    image.data = bytes.data();
    image.capacity = 96;

    // Right and bottom past the image are lowered in the caller's record.
    PixelRect rect{2, 100, 1, 100};
    SpriteSurface s;
    s.SurfaceFromImage(image, 0x0000FF00, &rect);
    EXPECT_EQ(rect.right, 5);
    EXPECT_EQ(rect.bottom, 3);
    ASSERT_EQ(s.width, 4);
    ASSERT_EQ(s.height, 3);
    EXPECT_EQ(s.keyColor, 0x07E0);
    EXPECT_EQ(s.hasKey, 1);
    EXPECT_EQ(s.rowHasKey[0], 0);
    EXPECT_EQ(s.rowHasKey[1], 1);
    EXPECT_EQ(s.pixels[0], RgbaToRgb565(8 * 8, 0, 0));
    EXPECT_EQ(s.pixels[1 * 4 + 1], 0x07E0);
    // A rectangle that starts before the image reads only the image.
    PixelRect before{-3, 1, -2, 0};
    s.SurfaceFromImage(image, 0, &before);
    ASSERT_EQ(s.width, 2);
    ASSERT_EQ(s.height, 1);
    EXPECT_EQ(s.keyColor, kNoKeyRgb565);
    EXPECT_EQ(s.pixels[1], RgbaToRgb565(8, 0, 0));
    // An image without its bytes makes an empty surface.
    image.capacity = 95;
    s.SurfaceFromImage(image, 0, nullptr);
    EXPECT_EQ(s.pixels, nullptr);
    image.data = nullptr;
}

TEST_F(DeviceTest, CopyTransposeAndMarker) {
    SpriteSurface s, copy;
    MakeSurface(s, 3, 2, [](int u, int v) { return u == 2 && v == 0 ? kTransparent : u + 10 * v; });
    copy.CopySurface(s);
    ASSERT_EQ(copy.width, 3);
    EXPECT_NE(copy.pixels, s.pixels);
    EXPECT_EQ(std::vector<uint16_t>(copy.pixels, copy.pixels + 6),
              std::vector<uint16_t>(s.pixels, s.pixels + 6));
    EXPECT_EQ(copy.hasKey, 1);
    EXPECT_EQ(copy.rowHasKey[0], 1);

    copy.TransposeSurface();
    ASSERT_EQ(copy.width, 2);
    ASSERT_EQ(copy.height, 3);
    EXPECT_EQ(std::vector<uint16_t>(copy.pixels, copy.pixels + 6),
              (std::vector<uint16_t>{0, 10, 1, 11, 0xF810, 12}));
    EXPECT_EQ(copy.rowHasKey[0] + copy.rowHasKey[1] * 2 + copy.rowHasKey[2] * 4, 4);

    SpriteSurface marker;
    marker.MakeMarkerSurface();
    ASSERT_EQ(marker.width, 14);
    ASSERT_EQ(marker.height, 14);
    EXPECT_EQ(marker.hasKey, 0);
    EXPECT_EQ(marker.keyColor, kNoKeyRgb565);
    int white = 0;
    for (int i = 0; i < 14 * 14; ++i) {
        EXPECT_TRUE(marker.pixels[i] == 0x001F || marker.pixels[i] == 0xFFFF);
        white += marker.pixels[i] == 0xFFFF;
    }
    EXPECT_EQ(white, 17);  // three per row 4..9, two of them one pixel in row 7
    EXPECT_EQ(marker.pixels[4 * 14 + 10], 0xFFFF);
    EXPECT_EQ(marker.pixels[4 * 14 + 11], 0xFFFF);
}

TEST_F(DeviceTest, WholeScreenAndBackground) {
    FillPattern();
    std::vector<uint16_t> pattern = BackPage();
    SpriteSurface s;
    s.keyColor = 0x1234;
    s.CaptureWholeScreen();  // the key is kept, no row is flagged
    ASSERT_EQ(s.width, 320);
    ASSERT_EQ(s.height, 240);
    EXPECT_EQ(s.keyColor, 0x1234);
    EXPECT_EQ(s.hasKey, 0);
    device2D->SetDrawArea(50, 50, 10, 10);  // not honoured by the background
    screenDriver.ClearBackPage();
    s.BlitBackground();
    EXPECT_EQ(BackPage(), pattern);

    // A wider surface gives the page its first 320 columns.
    MakeSurface(s, 330, 3, PlainColor);
    screenDriver.ClearBackPage();
    s.BlitBackground();
    for (int x = 0; x < 320; ++x) EXPECT_EQ(Pixel(x, 2), PlainColor(x, 2)) << x;
    EXPECT_EQ(Pixel(0, 3), 0);
}
}  // namespace
