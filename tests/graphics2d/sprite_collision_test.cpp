// Pixel-exact collision against a brute-force reference over random small
// surfaces, and the cases that decide the rules.
#include <gtest/gtest.h>

#include <random>

#include "device_fixture.h"

namespace {
// A point outside the surface is never solid; inside, a keyed surface is solid wherever its pixel
// differs from the key, and a key-less one everywhere, so key-coloured pixels of a key-less
// surface still count.
bool SolidAt(const SpriteSurface& s, int u, int v) {
    if (u < 0 || v < 0 || u >= s.width || v >= s.height) return false;
    return !s.hasKey || s.pixels[v * s.width + u] != s.keyColor;
}

// Every pixel of cell a against the pixel of cell b at the same point.
// Two key-less surfaces collide when their boxes meet, even at an edge.
bool Reference(const SpriteSurface& a, int ax, int ay, const FrameCell& ca, const SpriteSurface& b,
               int bx, int by, const FrameCell& cb) {
    // The comparison uses <=, so boxes that only share an edge or a corner count as meeting: for a
    // at 0 with width 4 and b at 4, max(0, 4) = 4 <= min(4, 8) = 4.
    if (!a.hasKey && !b.hasKey)
        return std::max(ax, bx) <= std::min(ax + ca.width, bx + cb.width) &&
               std::max(ay, by) <= std::min(ay + ca.height, by + cb.height);
    for (int v = 0; v < ca.height; ++v)
        for (int u = 0; u < ca.width; ++u) {
            if (!SolidAt(a, ca.left + u, ca.top + v)) continue;
            // Maps the page point of a's pixel into b's cell; for example ax = 3, u = 0 and bx = 0
            // give bu = 3.
            int bu = ax + u - bx, bv = ay + v - by;
            // Points outside b's cell are skipped even where b's surface has pixels there, so a
            // cell confines b to its own frame.
            if (bu < 0 || bv < 0 || bu >= cb.width || bv >= cb.height) continue;
            if (SolidAt(b, cb.left + bu, cb.top + bv)) return true;
        }
    return false;
}

// Sizes run from 0 to 6, so empty surfaces are tested; about two in three are keyed, and only
// those get transparent pixels.
void MakeRandomSurface(SpriteSurface& s, std::mt19937& random) {
    int w = random() % 7, h = random() % 7;
    bool keyed = random() % 3 != 0;
    MakeSurface(s, w, h, [&](int, int) {
        return keyed && random() % 2 == 0 ? kTransparent : static_cast<int>(random() % 0x8000);
    });
}

TEST_F(DeviceTest, SurfacesCollideAsThePixelsSay) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 4000; ++trial) {
        SpriteSurface a, b;
        MakeRandomSurface(a, random);
        MakeRandomSurface(b, random);
        // Positions from -4 to 8, so surfaces reach past each other on every side.
        int ax = random() % 13 - 4, ay = random() % 13 - 4;
        int bx = random() % 13 - 4, by = random() % 13 - 4;
        bool expected = Reference(a, ax, ay, FrameCell{0, 0, a.width, a.height}, b, bx, by,
                                  FrameCell{0, 0, b.width, b.height});
        ASSERT_EQ(CollideSurfaces(a, ax, ay, b, bx, by), expected ? 1 : 0)
            << "trial " << trial << ": " << a.width << "x" << a.height << " at " << ax << "," << ay
            << " and " << b.width << "x" << b.height << " at " << bx << "," << by;
        // Any rectangle inside both boxes: only its points count.
        int left = std::max(ax, bx), top = std::max(ay, by);
        int right = std::min(ax + a.width, bx + b.width);
        int bottom = std::min(ay + a.height, by + b.height);
        // Equal bounds pass, so a rectangle of zero width or height is still tried.
        if (right < left || bottom < top) continue;
        int l = left + random() % (right - left + 1), t = top + random() % (bottom - top + 1);
        // r and btm may equal l and t, which gives an empty rectangle; then only a key-less pair
        // can report an overlap.
        int r = l + random() % (right - l + 1), btm = t + random() % (bottom - t + 1);
        // A key-less pair overlaps in any rectangle inside both boxes, matching the box rule;
        // otherwise a point counts only if it is solid in both surfaces.
        bool inPart = !a.hasKey && !b.hasKey;
        for (int x = l; x < r; ++x)
            for (int y = t; y < btm; ++y)
                inPart |= SolidAt(a, x - ax, y - ay) && SolidAt(b, x - bx, y - by);
        ASSERT_EQ(SurfacesOverlap(a, ax, ay, b, bx, by, l, r, t, btm), inPart ? 1 : 0)
            << "trial " << trial << " rectangle " << l << "," << t << " " << r << "," << btm;
    }
}

TEST_F(DeviceTest, FramesCollideAsTheirCellsSay) {
    std::mt19937 random(77);
    OpenGLLumiveil& d = *device2D;
    for (int trial = 0; trial < 3000; ++trial) {
        for (int slot : {1, 2}) {
            MakeRandomSurface(d.sprites[slot], random);
            SpriteInfo& info = d.spriteInfo[slot];
            info.width = static_cast<int16_t>(d.sprites[slot].width);
            info.height = static_cast<int16_t>(d.sprites[slot].height);
            // Cell sizes from 0 to 3; a frame height of 0 with a non-zero width gives cells with
            // no rows.
            info.frameWidth = static_cast<int16_t>(random() % 4);  // 0: the whole sprite
            info.frameHeight = static_cast<int16_t>(random() % 4);
        }
        int frame1 = random() % 6, frame2 = random() % 6;
        int x1 = random() % 11 - 3, y1 = random() % 11 - 3;
        int x2 = random() % 11 - 3, y2 = random() % 11 - 3;
        // A strip narrower than its cell, or a cell whose row starts below
        // the strip, has no pixels to overlap with.
        auto cell = [&d](int slot, int frame) {
            const SpriteInfo& info = d.spriteInfo[slot];
            // A cell width of 0 takes the whole sprite, whatever the frame number or cell height.
            if (info.frameWidth == 0) return FrameCell{0, 0, info.width, info.height};
            int perRow = info.width / info.frameWidth;
            // Example: width 5 and cell width 2 give perRow = 2, so frame 3 has left 2 and top 1 *
            // frameHeight. A row starting at or below the height, or no whole cell per row, gives
            // the -1 marker.
            if (perRow == 0 || frame / perRow * info.frameHeight >= info.height)
                return FrameCell{-1, -1, -1, -1};
            return FrameCell{frame % perRow * info.frameWidth, frame / perRow * info.frameHeight,
                             info.frameWidth, info.frameHeight};
        };
        FrameCell c1 = cell(1, frame1), c2 = cell(2, frame2);
        int got = d.FramesOverlap(1, frame1, x1, y1, 2, frame2, x2, y2);
        // A marked cell overlaps nothing, even where two key-less boxes would meet.
        bool expected = c1.width >= 0 && c2.width >= 0 &&
                        Reference(d.sprites[1], x1, y1, c1, d.sprites[2], x2, y2, c2);
        ASSERT_EQ(got, expected ? 1 : 0) << "trial " << trial;
    }
    // Negative frames and cells far past the strip overlap nothing, even
    // where two key-less boxes would touch.
    MakeSurface(d.sprites[1], 4, 4, PlainColor);
    MakeSurface(d.sprites[2], 4, 4, PlainColor);
    d.spriteInfo[1] = SpriteInfo{0, 0, 4, 4, 4, 4, 2, 2};
    d.spriteInfo[2] = SpriteInfo{0, 0, 4, 4, 4, 4, 0, 0};
    // Frame 3 is the last cell inside the 4 x 4 strip, and frame 4, tested below, is the first
    // past it.
    EXPECT_EQ(d.FramesOverlap(1, 3, 0, 0, 2, 0, 0, 0), 1);
    // The extremes of int check that frame arithmetic on huge or negative numbers still finds no
    // cell.
    for (int frame : {-1, -7, 4, 1000, INT32_MIN, INT32_MAX})
        EXPECT_EQ(d.FramesOverlap(1, frame, 0, 0, 2, 0, 0, 0), 0) << frame;
    d.spriteInfo[1].frameWidth = 5;  // wider than the strip: no cells per row
    EXPECT_EQ(d.FramesOverlap(1, 0, 0, 0, 2, 0, 0, 0), 0);
    // The strip with no cells per row is tried in both argument orders.
    EXPECT_EQ(d.FramesOverlap(2, 0, 0, 0, 1, 0, 0, 0), 0);
}

TEST_F(DeviceTest, CollisionRules) {
    OpenGLLumiveil& d = *device2D;
    auto solid = [](int, int) { return 0x1234; };
    // A 4 x 4 ring: its border is solid and the 2 x 2 hole at (1, 1) to (2, 2) is key-coloured.
    auto ring = [](int u, int v) {
        return u == 0 || v == 0 || u == 3 || v == 3 ? 0x1234 : kTransparent;
    };
    MakeSurface(d.sprites[1], 4, 4, solid);                            // no key
    MakeSurface(d.sprites[2], 4, 4, solid);                            // no key
    MakeSurface(d.sprites[3], 4, 4, ring);                             // keyed ring
    MakeSurface(d.sprites[4], 4, 4, ring);                             // keyed ring
    MakeSurface(d.sprites[5], 4, 4, [](int, int) { return 0xFFFF; });  // white, no key
    MakeSurface(d.sprites[6], 2, 2, solid);                            // no key
    // In "the ring's hole and edge", the 2 x 2 box at (2, 2) covers (2, 2) to (3, 3) and so
    // reaches the ring's border at column 3; at (1, 1) it covers only the hole. Slot 9 is never
    // made: it meets a key-less box but not a keyed one.
    struct Case {
        const char* what;
        int sprite1, x1, y1, sprite2, x2, y2;
        int expected;
    } cases[] = {
        {"key-less boxes touching edge to edge", 1, 0, 0, 2, 4, 0, 1},
        {"key-less boxes touching at a corner", 1, 0, 0, 2, 4, 4, 1},
        {"keyed boxes touching edge to edge", 3, 0, 0, 4, 4, 0, 0},
        {"key-less boxes one pixel apart", 1, 0, 0, 2, 5, 0, 0},
        {"keyed ring over the key-less box's edge", 3, 3, 0, 1, 0, 0, 1},
        {"keyed ring's far corner over a key-less box", 3, -1, -1, 1, 0, 0, 1},
        {"only the ring's hole over a key-less box", 3, 0, 0, 6, 1, 1, 0},
        {"the ring's hole and edge over a key-less box", 3, 0, 0, 6, 2, 2, 1},
        {"white pixels of a key-less sprite are solid", 3, 2, 2, 5, 0, 0, 1},
        {"empty slot inside a key-less box", 9, 1, 1, 1, 0, 0, 1},
        {"empty slot inside a keyed box", 9, 1, 1, 3, 0, 0, 0},
        {"key-less box over an empty slot", 1, 0, 0, 9, 2, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(d.SpritesOverlap(c.sprite1, c.sprite2, c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.what;

    // Without a cell size the frame test uses the whole sprite.
    d.spriteInfo[3].width = d.spriteInfo[3].height = 4;
    d.spriteInfo[4].width = d.spriteInfo[4].height = 4;
    d.spriteInfo[1].width = d.spriteInfo[1].height = 4;
    // Frames 5 and 7 lie past any cell, yet with no cell size the whole ring is used: at (3, 3)
    // ring 3's pixel (3, 3) meets ring 4's pixel (0, 0), while at (4, 0) the keyed rings only
    // touch.
    EXPECT_EQ(d.FramesOverlap(3, 5, 0, 0, 4, 7, 3, 3), 1);
    EXPECT_EQ(d.FramesOverlap(3, 5, 0, 0, 4, 7, 4, 0), 0);
    // Cells of 2 x 2: frame 3 of the ring is its bottom-right corner.
    d.spriteInfo[3].frameWidth = d.spriteInfo[3].frameHeight = 2;
    EXPECT_EQ(d.FramesOverlap(3, 3, 0, 0, 1, 0, 1, 1), 1);  // pixel (3, 3) over the box
    EXPECT_EQ(d.FramesOverlap(3, 3, 0, 0, 1, 0, 0, 1), 1);
    // Frame 0 at (1, 1) puts ring pixel (1, 1), a hole pixel, at page (2, 2), the only one of its
    // points inside the box at (2, 2).
    EXPECT_EQ(d.FramesOverlap(3, 0, 1, 1, 1, 0, 2, 2), 0);  // the hole pixel (1, 1) only
}
}  // namespace
