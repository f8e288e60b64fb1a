// The drawers against references written here from the sampling rules: a
// top-left-rule coverage test by edge functions, exact barycentric values,
// and guard margins around the clip rectangle that must stay untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "rasterizer/raster_target.h"
#include "rasterizer/rasterizer.h"
#include "rasterizer/shader_variant_table.h"

namespace swr {
namespace {

constexpr int kWidth = 48, kHeight = 40;
constexpr int kClipX = 4, kClipY = 4, kClipW = 40, kClipH = 32;
constexpr uint16_t kBackground = 0x1234;
constexpr uint16_t kFarDepth = 0xFFFF;

PipelineVertex V(int x, int y, uint32_t z = 0, std::vector<int> varyings = {}, int w = 0x10000) {
    PipelineVertex v = {};
    v.x = x;
    v.y = y;
    v.z = static_cast<int32_t>(z);
    v.w = w;
    for (size_t k = 0; k < varyings.size(); ++k) v.varyings[k] = varyings[k];
    return v;
}

// The target and texture, set as the pipeline's setters set them.
void SetTarget(uint16_t* color, uint16_t* depth, int pitch, int height) {
    rasterColorBuffer = color;
    rasterDepthBuffer = depth;
    rasterPitch = pitch;
    rasterHeight = height;
}
void BindTexture(uint16_t* texels, int width, int height) {
    boundTexturePixels = texels;
    boundTextureWidth = width;
    boundTextureHeight = height;
}
void SetTextureKey(uint16_t key, bool enabled) {
    textureKeyColor = key;
    textureKeyEnabled = enabled ? 1 : 0;
}

class Drawers : public ::testing::Test {
  protected:
    std::vector<uint16_t> color = std::vector<uint16_t>(kWidth * kHeight, kBackground);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, kFarDepth);
    std::vector<uint16_t> texture;
    RasterizerSubdivAffine r;

    void SetUp() override {
        SetTarget(color.data(), depth.data(), kWidth, kHeight);
        SetTextureKey(0, false);
        BindTexture(nullptr, 0, 0);
        r.SetClipRect(kClipX, kClipY, kClipW, kClipH);
        r.perspectiveEnabled = 0;
        Use(0);
    }
    void TearDown() override { SetTarget(nullptr, nullptr, 0, 0); }

    void Use(int variant) { InstallRasterRoutines(&r, variant); }
    uint16_t& At(int x, int y) { return color[y * kWidth + x]; }
    uint16_t& DepthAt(int x, int y) { return depth[y * kWidth + x]; }
    bool Drawn(int x, int y) { return At(x, y) != kBackground; }
    static bool InClip(int x, int y) {
        return x >= kClipX && x < kClipX + kClipW && y >= kClipY && y < kClipY + kClipH;
    }
    void ExpectNothingOutsideClip() {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (InClip(x, y)) continue;
                ASSERT_EQ(At(x, y), kBackground) << x << "," << y;
                ASSERT_EQ(DepthAt(x, y), kFarDepth) << x << "," << y;
            }
        }
    }
    void Clear() {
        std::fill(color.begin(), color.end(), kBackground);
        std::fill(depth.begin(), depth.end(), kFarDepth);
    }
};

// Top-left rule with edge functions: for a triangle with positive doubled
// area (counter-clockwise as displayed, y down) a sample is inside when every
// edge function is positive, or zero on a left edge (going down) or a top
// edge (horizontal, going left).
bool Covers(const PipelineVertex* t[3], int64_t sx, int64_t sy) {
    for (int i = 0; i < 3; ++i) {
        const PipelineVertex& p = *t[i];
        const PipelineVertex& q = *t[(i + 1) % 3];
        int64_t ex = int64_t{q.x} - p.x, ey = int64_t{q.y} - p.y;
        int64_t f = ey * (sx - p.x) - ex * (sy - p.y);
        bool topLeft = ey > 0 || (ey == 0 && ex < 0);
        if (f < 0 || (f == 0 && !topLeft)) return false;
    }
    return true;
}

int64_t DoubledArea(const PipelineVertex& a, const PipelineVertex& b, const PipelineVertex& c) {
    return (int64_t{a.x} - b.x) * (int64_t{c.y} - a.y) -
           (int64_t{a.y} - b.y) * (int64_t{c.x} - a.x);
}

// Barycentric value of varying k at a sample, in double.
double Interpolate(const PipelineVertex* t[3], double sx, double sy, int k) {
    auto cross = [](const PipelineVertex& p, const PipelineVertex& q, double x, double y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    double area = cross(*t[0], *t[1], t[2]->x, t[2]->y);
    double w0 = cross(*t[1], *t[2], sx, sy) / area;
    double w1 = cross(*t[2], *t[0], sx, sy) / area;
    double w2 = cross(*t[0], *t[1], sx, sy) / area;
    // k = -1 is the depth, taken as unsigned.
    auto value = [k](const PipelineVertex* v) {
        return k < 0 ? static_cast<double>(static_cast<uint32_t>(v->z)) : v->varyings[k];
    };
    return w0 * value(t[0]) + w1 * value(t[1]) + w2 * value(t[2]);
}

TEST_F(Drawers, TrianglesCoverExactlyTheTopLeftSamples) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-100, 16 * kWidth + 100);
    int drawnTriangles = 0;
    for (int round = 0; round < 400; ++round) {
        Clear();
        // Whole-pixel, half-pixel and arbitrary 28.4 positions all occur.
        int snap = round % 3 == 0 ? 16 : round % 3 == 1 ? 8 : 1;
        PipelineVertex v[3];
        for (PipelineVertex& p : v) p = V(coord(rng) / snap * snap, coord(rng) / snap * snap);
        if (DoubledArea(v[0], v[1], v[2]) < 0) std::swap(v[1], v[2]);
        const PipelineVertex* t[3] = {&v[0], &v[1], &v[2]};
        r.RasterizeTriangle(t[0], t[1], t[2]);
        bool visible = DoubledArea(v[0], v[1], v[2]) > 15;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bool expected = visible && InClip(x, y) && Covers(t, 16 * x, 16 * y);
                ASSERT_EQ(Drawn(x, y), expected) << "round " << round << " pixel " << x << "," << y;
                if (expected) {
                    ASSERT_EQ(At(x, y), 0xFFFF);
                }
            }
        }
        drawnTriangles += visible;
    }
    EXPECT_GT(drawnTriangles, 300);
}

TEST_F(Drawers, TriangleEdgeCases) {
    struct Case {
        PipelineVertex a, b, c;
        std::vector<std::pair<int, int>> pixels;
    };
    const int o = 16 * 10;  // inside the clip rectangle
    const Case cases[] = {
        {V(o, o), V(o, o + 16), V(o + 1, o), {{10, 10}}},   // doubled area 16: one sample
        {V(o, o), V(o, o + 15), V(o + 1, o), {}},           // 15: nothing
        {V(o, o), V(o + 1, o), V(o, o + 16), {}},           // the other order
        {V(o, o + 1), V(o, o + 15), V(o + 64, o + 8), {}},  // between two sample rows
        // Flat top on a sample line draws that row; flat bottom does not.
        {V(o, o), V(o, o + 32), V(o + 32, o), {{10, 10}, {11, 10}, {10, 11}}},
        {V(o, o + 32), V(o + 32, o + 32), V(o + 32, o), {{11, 11}}},
    };
    for (const Case& c : cases) {
        Clear();
        r.RasterizeTriangle(&c.a, &c.b, &c.c);
        int count = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) count += Drawn(x, y);
        }
        EXPECT_EQ(count, static_cast<int>(c.pixels.size()));
        for (auto [x, y] : c.pixels) EXPECT_TRUE(Drawn(x, y)) << x << "," << y;
    }
}

TEST_F(Drawers, SharedEdgesDrawEverySampleOnce) {
    Use(kFeatureColor);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(0, 16 * kWidth);
    for (int round = 0; round < 100; ++round) {
        Clear();
        PipelineVertex q[4];
        for (PipelineVertex& p : q) p = V(coord(rng), coord(rng), 0, {0x1000, 0x1000, 0x1000});
        // Two triangles on either side of the edge q0-q2, each in its
        // drawable order.
        if ((DoubledArea(q[0], q[1], q[2]) > 0) == (DoubledArea(q[0], q[3], q[2]) > 0)) continue;
        PipelineVertex t1[3] = {q[0], q[1], q[2]}, t2[3] = {q[0], q[2], q[3]};
        for (PipelineVertex* t : {t1, t2}) {
            if (DoubledArea(t[0], t[1], t[2]) < 0) std::swap(t[1], t[2]);
        }
        // Each triangle into a fresh buffer; the hits are counted per pixel.
        std::vector<int> hits(kWidth * kHeight, 0);
        for (PipelineVertex* t : {t1, t2}) {
            std::fill(color.begin(), color.end(), kBackground);
            r.RasterizeTriangle(&t[0], &t[1], &t[2]);
            for (int i = 0; i < kWidth * kHeight; ++i) hits[i] += color[i] != kBackground;
        }
        for (int i = 0; i < kWidth * kHeight; ++i) ASSERT_LE(hits[i], 1) << "round " << round;
    }
}

TEST_F(Drawers, TriangleValuesFollowTheirVertices) {
    // Colour fields and depth against exact barycentric values, in both
    // paths; the perspective path with w = 1 everywhere is affine too.
    Use(kFeatureColor | kFeatureDepth);
    const PipelineVertex a = V(16 * 5, 16 * 5, 0x01000000, {0x10000, 0, 0x8000});
    const PipelineVertex b = V(16 * 8, 16 * 33, 0x20000000, {0, 0x10000, 0x8000});
    const PipelineVertex c = V(16 * 42, 16 * 20, 0x3F000000, {0x8000, 0x8000, 0x8000});
    const PipelineVertex* t[3] = {&a, &b, &c};
    for (int perspective : {0, 1}) {
        Clear();
        r.perspectiveEnabled = perspective;
        r.RasterizeTriangle(&a, &b, &c);
        int checked = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!Drawn(x, y)) continue;
                double red = Interpolate(t, 16 * x, 16 * y, 0) * 255 / 65536 / 8;
                double green = Interpolate(t, 16 * x, 16 * y, 1) * 255 / 65536 / 4;
                // The colour rule floors; interpolation may land just below.
                EXPECT_NEAR(At(x, y) >> 11, std::floor(red), 1) << x << "," << y;
                EXPECT_NEAR((At(x, y) >> 5) & 63, std::floor(green), 1) << x << "," << y;
                EXPECT_EQ(At(x, y) & 31, 15);  // 0.5 everywhere
                double z = Interpolate(t, 16 * x, 16 * y, -1) / 65536;
                EXPECT_NEAR(DepthAt(x, y), std::floor(z), 1) << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 300);
    }
    r.perspectiveEnabled = 0;
}

TEST_F(Drawers, ConstantValuesAreExactOnTheAffinePathAndRebuiltOnThePerspectivePath) {
    Use(kFeatureColor);
    const PipelineVertex a = V(16 * 5, 16 * 5, 0, {0x8081, 0x8081, 0x8081}, 0x30000);
    const PipelineVertex b = V(16 * 8, 16 * 33, 0, {0x8081, 0x8081, 0x8081}, 0x10000);
    const PipelineVertex c = V(16 * 42, 16 * 20, 0, {0x8081, 0x8081, 0x8081}, 0x7000);
    r.RasterizeTriangle(&a, &b, &c);
    for (uint16_t pixel : color) EXPECT_TRUE(pixel == kBackground || pixel == 0x8410);
    Clear();
    r.perspectiveEnabled = 1;
    r.RasterizeTriangle(&a, &b, &c);
    int low = 0;
    for (uint16_t pixel : color) {
        EXPECT_TRUE(pixel == kBackground || pixel == 0x8410 || pixel == 0x7BEF) << pixel;
        low += pixel == 0x7BEF;
    }
    EXPECT_GT(low, 0);
}

TEST_F(Drawers, PerspectiveSpansAreExactEverySixteenColumns) {
    // A wide quad whose right side is eight times as far: u/w and 1/w are
    // linear on the screen, so u at each 16-column segment end is the
    // perspective formula's value, and between ends it steps linearly.
    // Row 0 lies in one triangle whose spans start at column 0.
    Use(kFeatureTex);
    std::vector<uint16_t> texels(4096);
    for (int i = 0; i < 4096; ++i) texels[i] = static_cast<uint16_t>(i);
    BindTexture(texels.data(), 4096, 1);
    r.SetClipRect(0, 0, kWidth, kHeight);
    r.perspectiveEnabled = 1;
    const int w0 = 0x10000, w1 = 0x80000;
    PipelineVertex q[4] = {V(0, 0, 0, {0, 0}, w0), V(0, 16 * 4, 0, {0, 0}, w0),
                           V(16 * 40, 16 * 4, 0, {0xFFFF, 0}, w1),
                           V(16 * 40, 0, 0, {0xFFFF, 0}, w1)};
    r.RasterizeTriangle(&q[0], &q[1], &q[2]);
    r.RasterizeTriangle(&q[0], &q[2], &q[3]);
    auto exact = [](int x) {
        double s = x / 40.0;
        return 4095.0 * (s * 0xFFFF / 8.0) / ((1 - s) + s / 8.0) / 65536;
    };
    for (int x = 0; x < 40; ++x) {
        int start = x / 16 * 16, end = std::min(start + 16, 40);
        double linear = exact(start) + (exact(end) - exact(start)) * (x - start) / (end - start);
        EXPECT_NEAR(At(x, 0), linear, 12) << x;  // 0.3% of the range
    }
}

TEST_F(Drawers, DepthTestAndColourKeyInEveryVariantFamily) {
    // Two overlapping triangles: the nearer one wins in either drawing order,
    // and an equal depth passes. A keyed texel writes depth only.
    uint16_t texels[4] = {0x07E0, 0x07E0, 0xF810, 0x07E0};
    BindTexture(texels, 2, 2);
    const PipelineVertex farA =
                             V(16 * 4, 16 * 4, 0x80000000u, {0, 0x8000, 0x10000, 0x10000, 0x10000}),
                         farB = V(16 * 4, 16 * 30, 0x80000000u,
                                  {0, 0x8000, 0x10000, 0x10000, 0x10000}),
                         farC = V(16 * 40, 16 * 4, 0x80000000u,
                                  {0, 0x8000, 0x10000, 0x10000, 0x10000});
    for (int variant : {kFeatureDepth, kFeatureColor | kFeatureDepth,
                        kFeatureTex | kFeatureColor | kFeatureDepth}) {
        Use(variant);
        Clear();
        SetTextureKey(0xF810, true);
        r.RasterizeTriangle(&farA, &farB, &farC);
        uint16_t first = At(10, 10);
        EXPECT_EQ(DepthAt(10, 10), 0x8000);
        // The same triangle again, behind: nothing changes.
        std::vector<uint16_t> before = color;
        PipelineVertex behind[3] = {farA, farB, farC};
        for (PipelineVertex& p : behind) p.z = 0x80010000;
        r.RasterizeTriangle(&behind[0], &behind[1], &behind[2]);
        EXPECT_EQ(color, before);
        // Equal depth passes.
        std::fill(color.begin(), color.end(), kBackground);
        r.RasterizeTriangle(&farA, &farB, &farC);
        EXPECT_EQ(At(10, 10), first);
        if (variant & kFeatureTex) {
            // u = 0, v = 0.5 samples row 1 - 0 = 1, column 0: the key.
            EXPECT_EQ(At(10, 10), kBackground);
            SetTextureKey(0xF810, false);
            r.RasterizeTriangle(&farA, &farB, &farC);
            EXPECT_EQ(At(10, 10), 0xF810);
        }
    }
}

TEST_F(Drawers, PointsFollowThePixelRules) {
    uint16_t texels[6] = {0x0001, 0x0002, 0x0003, 0x0004, 0xFFFF, 0x0006};  // 3 x 2
    BindTexture(texels, 3, 2);
    struct Case {
        int variant;
        PipelineVertex p;
        uint16_t storedDepth;
        int px, py;
        uint16_t color, depth;
    };
    const int x = 168, y = 16 * 10;
    const Case cases[] = {
        {0, V(x, y), kFarDepth, 10, 10, 0xFFFF, kFarDepth},
        {0, V(-8, y), kFarDepth, -1, 10, kBackground, kFarDepth},  // clipped
        {kFeatureColor, V(x, y, 0, {0x8000, 0x8000, 0x8000}), kFarDepth, 10, 10,
         (15 << 11) | (31 << 5) | 15, kFarDepth},
        {kFeatureDepth, V(x, y, 0x12340000), 0x1234, 10, 10, 0xFFFF, 0x1234},  // equal passes
        {kFeatureDepth, V(x, y, 0x12350000), 0x1234, 10, 10, kBackground, 0x1234},
        // u = 0xFFFF addresses column W - 2; v = 0 the last row, and
        // v = 0xFFFF row 1: column W - 1 and row 0 are never addressed.
        {kFeatureTex, V(x, y, 0, {0xFFFF, 0}), kFarDepth, 10, 10, 0xFFFF, kFarDepth},
        {kFeatureTex, V(x, y, 0, {0x10000, 0xFFFF}), kFarDepth, 10, 10, 0x0004, kFarDepth},
        {kFeatureTex, V(x, y, 0, {0x14000, 0}), kFarDepth, 10, 10, 0x0004, kFarDepth},
        // Lit: e = 255 gives full white; negative light none, past 255 full.
        {kFeatureLit, V(x, y, 0, {255 << 16}), kFarDepth, 10, 10, 0xFFFF, kFarDepth},
        {kFeatureLit, V(x, y, 0, {-1}), kFarDepth, 10, 10, 0x0000, kFarDepth},
        {kFeatureColor | kFeatureLit, V(x, y, 0, {0x10000, 0x10000, 0x10000, 300 << 16}), kFarDepth,
         10, 10, 0xFFFF, kFarDepth},
        // A white texel at full colour and light becomes 30, 62, 30.
        {kFeatureTex | kFeatureColor | kFeatureLit,
         V(x, y, 0, {0xFFFF, 0, 0x10000, 0x10000, 0x10000, 255 << 16}), kFarDepth, 10, 10,
         (30 << 11) | (62 << 5) | 30, kFarDepth},
    };
    for (const Case& c : cases) {
        Clear();
        Use(c.variant);
        if (c.px >= 0) DepthAt(c.px, c.py) = c.storedDepth;
        r.RasterizePoint(&c.p);
        if (c.px >= 0) {
            EXPECT_EQ(At(c.px, c.py), c.color) << "variant " << c.variant;
            EXPECT_EQ(DepthAt(c.px, c.py), c.depth) << "variant " << c.variant;
        }
        int drawn = 0;
        for (uint16_t pixel : color) drawn += pixel != kBackground;
        EXPECT_EQ(drawn, c.color != kBackground ? 1 : 0) << "variant " << c.variant;
    }
}

TEST_F(Drawers, LinesStepFromAfterTheStartToTheEnd) {
    r.SetClipRect(0, 0, kWidth, kHeight);
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    const Case cases[] = {
        {2, 3, 10, 6, {{3, 3}, {4, 3}, {5, 4}, {6, 4}, {7, 4}, {8, 5}, {9, 5}, {10, 6}}},
        {10, 6, 2, 3, {{9, 5}, {8, 5}, {7, 4}, {6, 4}, {5, 4}, {4, 3}, {3, 3}, {2, 3}}},
        {6, 0, 3, 5, {{5, 1}, {4, 2}, {4, 3}, {3, 4}, {3, 5}}},
        {0, 0, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {5, 5, 5, 5, {}},
    };
    for (const Case& c : cases) {
        Clear();
        PipelineVertex a = V(16 * c.x0 + 7, 16 * c.y0 + 3), b = V(16 * c.x1 + 15, 16 * c.y1);
        r.RasterizeLine(&a, &b);
        int count = 0;
        for (uint16_t pixel : color) count += pixel != kBackground;
        EXPECT_EQ(count, static_cast<int>(c.pixels.size()));
        for (auto [x, y] : c.pixels) EXPECT_TRUE(Drawn(x, y)) << x << "," << y;
    }
}

TEST_F(Drawers, LineValuesAreFlooredFractionsOfTheirDeltas) {
    r.SetClipRect(0, 5, kWidth, kHeight);
    Use(kFeatureDepth | kFeatureColor);
    // Vertical with the clip top at row 5; then x-major.
    for (bool vertical : {true, false}) {
        Clear();
        PipelineVertex a = V(vertical ? 32 : 0, vertical ? 0 : 16 * 5, 0, {0, 0x10000, 0});
        PipelineVertex b =
            V(vertical ? 32 : 160, vertical ? 160 : 16 * 6, 10 * 65536 - 1, {0x10000, 0, 0x10000});
        r.RasterizeLine(&a, &b);
        for (int k = 1; k <= 10; ++k) {
            int x = vertical ? 2 : k, y = vertical ? k : 5 + (k == 10);
            if (y < 5) {
                EXPECT_FALSE(Drawn(x, y));
                continue;
            }
            EXPECT_EQ(DepthAt(x, y), k - 1) << k;  // floor(k (10 x 65536 - 1) / 10) >> 16
            // The end pixel carries the end's values exactly.
            uint32_t red = static_cast<uint32_t>(std::floor(k * 65536.0 / 10)) * 255 >> 19;
            EXPECT_EQ(At(x, y) >> 11, red) << k;
        }
    }
    // The row mask: only even rows, then only odd ones.
    for (int offset : {0, 1}) {
        Clear();
        r.scanlineMask = 1;
        r.scanlineOffset = offset;
        PipelineVertex a = V(32, 16 * 4), b = V(32, 16 * 20, 0, {0x10000, 0x10000, 0x10000});
        r.RasterizeLine(&a, &b);
        for (int y = 5; y <= 20; ++y) EXPECT_EQ(Drawn(2, y), (y + offset) % 2 == 0) << y;
    }
}

TEST_F(Drawers, NoVerticesWriteOutsideTheClipRectangle) {
    // Any positions (far off-screen, at the wrap-around edges of 28.4) in
    // every variant: only the clip rectangle changes.
    std::vector<uint16_t> texels(9, 0x0F0F);
    BindTexture(texels.data(), 3, 3);
    std::mt19937 rng(11);
    const int extremes[] = {INT32_MIN, INT32_MIN + 1, -(1 << 27), -1000,          -1,       0, 1,
                            300,       700,           1 << 27,    INT32_MAX - 15, INT32_MAX};
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(extremes)) - 1);
    std::uniform_int_distribution<int> near(-200, 16 * kWidth + 200);
    std::uniform_int_distribution<int> any(INT32_MIN, INT32_MAX);
    auto coordinate = [&]() {
        int i = pick(rng);
        return i < static_cast<int>(std::size(extremes)) ? extremes[i] : near(rng);
    };
    for (int round = 0; round < 3000; ++round) {
        Use(round % kShaderVariantCount);
        r.perspectiveEnabled = round % 2;
        PipelineVertex v[3];
        for (PipelineVertex& p : v) {
            p = V(coordinate(), coordinate(), any(rng),
                  {any(rng), any(rng), any(rng), any(rng), any(rng), any(rng)}, any(rng));
        }
        if (round % 3 == 0) {
            r.RasterizeTriangle(&v[0], &v[1], &v[2]);
        } else if (round % 3 == 1) {
            r.RasterizeLine(&v[0], &v[1]);
        } else {
            r.RasterizePoint(&v[0]);
        }
        ExpectNothingOutsideClip();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace swr
