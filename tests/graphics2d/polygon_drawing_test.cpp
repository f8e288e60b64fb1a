// Polygons and animation cells drawn through the geometry pipeline: what the
// device hands the pipeline (caught in a display list), and what lands on a
// headless screen, checked against the figures' own geometry.
#include "graphics2d/polygon_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "device_fixture.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/sprite_texture.h"
#include "pipeline/display_list.h"
#include "pipeline/render_state.h"

namespace {

constexpr int kStrip = 7;  // 64 x 32, cut into 4 x 2 cells of 16 x 16
constexpr uint16_t kOtherCells = 0x001F;
constexpr uint16_t kCellFive = 0x07E0;
constexpr uint16_t kRed = 0xF800;
constexpr int kUntouched = -1;  // the page keeps its pattern
constexpr int kAny = -2;        // too close to an edge to be certain

class PipelineDrawing : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Cell 5 (column 1, row 1) is green with an 8 x 8 hole of key pixels
        // in its middle; every other cell is blue.
        MakeSurface(device2D->sprites[kStrip], 64, 32, [](int u, int v) {
            bool inCellFive = u >= 16 && u < 32 && v >= 16;
            if (inCellFive && u >= 20 && u < 28 && v >= 20 && v < 28) return kTransparent;
            return inCellFive ? int{kCellFive} : int{kOtherCells};
        });
        device2D->spriteInfo[kStrip] = SpriteInfo{0, 0, 64, 32, 64, 32, 16, 16};
        FillPattern();
    }
    void TearDown() override {
        BindSpriteTexture(device2D, -1, -1, 0);
        DeviceTest::TearDown();
    }

    // What a draw hands the pipeline, recorded instead of drawn.
    static DisplayList Recorded(const std::function<void()>& draw) {
        int id = ReserveDisplayLists(1);
        BeginDisplayList(id);
        draw();
        EndDisplayList();
        return displayLists[id];
    }

    // Compares every pixel of the page with expected(x, y): a colour,
    // kUntouched or kAny. Answers how many were certainly drawn, so that a
    // check cannot pass on a figure that was all edges.
    static int CheckPage(const std::vector<uint16_t>& pattern,
                         const std::function<int(int, int)>& expected) {
        int drawn = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                int want = expected(x, y);
                if (want == kAny) continue;
                drawn += want != kUntouched;
                uint16_t value = want == kUntouched ? pattern[y * 320 + x] : want;
                if (Pixel(x, y) != value) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << Pixel(x, y)
                                  << ", expected " << value;
                    return drawn;
                }
            }
        return drawn;
    }
};

// What cell 5 shows at cell position (cu, cv), in texels from its top left,
// where positions within margin of an edge are uncertain.
int CellFiveAt(double cu, double cv, double margin) {
    auto inside = [](double p, double low, double high, double m) {
        return p > low + m && p < high - m;
    };
    auto outside = [](double p, double low, double high, double m) {
        return p < low - m || p > high + m;
    };
    if (outside(cu, 0, 16, margin) || outside(cv, 0, 16, margin)) return kUntouched;
    if (!inside(cu, 0, 16, margin) || !inside(cv, 0, 16, margin)) return kAny;
    if (inside(cu, 4, 12, margin) && inside(cv, 4, 12, margin)) return kUntouched;  // key hole
    if (outside(cu, 4, 12, margin) || outside(cv, 4, 12, margin)) return kCellFive;
    return kAny;
}

double Fixed(int32_t v) {
    return v / 65536.0;
}

TEST_F(PipelineDrawing, CellQuadsCornersAndTextureRectangles) {
    struct Case {
        const char* name;
        std::function<void()> draw;
        float x[4], y[4], u[4], v[4];
    };
    // Corners go top left, bottom left, bottom right, top right of the cell;
    // v is 0 at the bottom of the image. Frame 5 is column 1 of row 1.
    const std::vector<Case> cases = {
        {"unturned",
         [] { BLITFRAMEROTATED(kStrip, 5, 20, 30, 0, 1); },
         {20, 20, 36, 36},
         {30, 46, 46, 30},
         {0.25, 0.25, 0.5, 0.5},
         {0.5, 0, 0, 0.5}},
        // A quarter turn counter-clockwise: the cell's top left lands bottom
        // left, doubled about the centre (108, 58).
        {"quarter turn, zoom 2",
         [] { BLITFRAMEROTATED(kStrip, 0, 100, 50, 90, 2); },
         {92, 124, 124, 92},
         {74, 74, 42, 42},
         {0, 0, 0.25, 0.25},
         {1, 0.5, 0.5, 1}},
        // Corners rounded up; the far edges sit 0.1 past the size.
        {"stretched",
         [] { BLITFRAMESTRETCHED(kStrip, 6.9, 10.3, 20.7, 10, 6.2); },
         {11, 11, 21.1f, 21.1f},
         {21, 28.1f, 28.1f, 21},
         {0.5, 0.5, 0.75, 0.75},
         {0.5, 0, 0, 0.5}},
    };
    for (const Case& c : cases) {
        DisplayList list = Recorded(c.draw);
        ASSERT_EQ(list.vertices.count, 4) << c.name;
        EXPECT_EQ(list.hasTexCoords, 1) << c.name;
        EXPECT_EQ(list.hasColors, 0) << c.name;
        for (int i = 0; i < 4; ++i) {
            const FixedVertex& p = list.vertices[i];
            EXPECT_NEAR(Fixed(p.x), c.x[i], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(Fixed(p.y), c.y[i], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(Fixed(p.u), c.u[i], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(Fixed(p.v), c.v[i], 1e-4) << c.name << " corner " << i;
        }
        EXPECT_EQ(boundTextureSprite, kStrip);
        EXPECT_EQ(boundTexturePixels, device2D->sprites[kStrip].pixels);
    }
}

TEST_F(PipelineDrawing, CellsWithNothingToShowDrawNothing) {
    OpenGLLumiveil& d = *device2D;
    MakeSurface(d.sprites[8], 16, 16, PlainColor);
    d.spriteInfo[8] = SpriteInfo{0, 0, 16, 16, 16, 16, 0, 0};  // no cell size
    // Sizes recorded but no pixels, as a capture that found no memory leaves
    // a slot.
    d.spriteInfo[9] = SpriteInfo{0, 0, 16, 16, 16, 16, 16, 16};
    struct Case {
        double sprite, frame;
    };
    for (Case c :
         std::vector<Case>{{8, 0}, {9, 0}, {kStrip, 8}, {kStrip, -1}, {-1, 0}, {65536, 0}}) {
        EXPECT_EQ(
            Recorded([&] { BLITFRAMEROTATED(c.sprite, c.frame, 10, 10, 30, 1); }).vertices.count, 0)
            << c.sprite << " frame " << c.frame;
        EXPECT_EQ(
            Recorded([&] { BLITFRAMESTRETCHED(c.sprite, c.frame, 10, 10, 40, 40); }).vertices.count,
            0)
            << c.sprite << " frame " << c.frame;
    }
}

TEST_F(PipelineDrawing, TurnedCellOnTheScreen) {
    // Cell 5 turned 30 degrees and doubled: each pixel is taken back into
    // the cell by the inverse turn about the centre (x + 8, y + 8).
    std::vector<uint16_t> pattern = BackPage();
    const double x = 120.5, y = 80.25, angle = 30, zoom = 2;
    BLITFRAMEROTATED(kStrip, 5, x, y, angle, zoom);
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    int drawn = CheckPage(pattern, [&](int px, int py) {
        double dx = px - (x + 8), dy = py - (y + 8);
        double lx = dx * c - dy * s, ly = dx * s + dy * c;
        return CellFiveAt(lx / zoom + 8, ly / zoom + 8, 1.0);
    });
    EXPECT_GT(drawn, 300);
}

TEST_F(PipelineDrawing, StretchedCellClippedToTheDrawArea) {
    // A draw area whose size keeps the pipeline's scale exact, so that the
    // covered pixels are certain: columns x0 .. x0 + w and rows y0 .. y0 + h
    // of the area, cut at its edges.
    SETDRAWAREA(64, 32, 128, 64);
    std::vector<uint16_t> pattern = BackPage();
    const int x0 = -8, y0 = 41, w = 40, h = 40;
    BLITFRAMESTRETCHED(kStrip, 5, -8.5, 40.2, w, h);
    int drawn = CheckPage(pattern, [&](int px, int py) {
        int ax = px - 64, ay = py - 32;
        bool inArea = ax >= 0 && ax < 128 && ay >= 0 && ay < 64;
        bool covered = ax >= x0 && ax <= x0 + w && ay >= y0 && ay <= y0 + h;
        if (!inArea || !covered) return kUntouched;
        // The cell spans w + 0.1 pixels, so its last texels reach column x0 + w.
        return CellFiveAt((ax - x0) * 16 / (w + 0.1), (ay - y0) * 16 / (h + 0.1), 1.0);
    });
    EXPECT_GT(drawn, 200);
}

TEST_F(PipelineDrawing, PolygonVertexRecords) {
    OpenGLLumiveil& d = *device2D;
    SETBLENDING(-0.5);
    BEGINPOLYGON(kStrip + 0.9);
    EXPECT_EQ(boundTextureSprite, kStrip);
    ADDPOLYVERTEX(10.9, -3.9, 16, 8, 0x0000FF);  // u, v in pixels from the top left
    ADDPOLYVERTEX(0, 0, 64, 32, double{kDefaultKeyColor});
    ADDPOLYVERTEX(1e300, -1e300, 0, 0, 0xFF8040);
    SETBLENDING(0);
    ASSERT_EQ(polyVertices.count, 3);
    const float expected[3][8] = {
        {10, -3, 0.25f, 0.75f, 1, 0, 0, 0.5f},
        {0, 0, 1, 0, 1, 0, 128 / 255.0f, 0},  // the key colour carries alpha 0
        {2147483647.0f, -2147483648.0f, 0, 1, 64 / 255.0f, 128 / 255.0f, 1, 0.5f},
    };
    for (int i = 0; i < 3; ++i) {
        const float* record = &polyVertices[i].x;
        for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(record[k], expected[i][k]) << i << "," << k;
    }

    // A number past the sprite table begins an untextured polygon: u and v
    // stay as given.
    BEGINPOLYGON(70000);
    EXPECT_EQ(boundTextureSprite, -1);
    EXPECT_EQ(boundTexturePixels, nullptr);
    ADDPOLYVERTEX(1, 2, 16, 8, 0);
    EXPECT_EQ(polyVertices.count, 1);
    EXPECT_EQ(polyVertices[0].u, 16);
    EXPECT_EQ(polyVertices[0].v, 8);
    EXPECT_EQ(d.vertexAlpha, 1.0f);
}

TEST_F(PipelineDrawing, ColouredPolygonsAndTheirVertexCounts) {
    std::vector<uint16_t> pattern = BackPage();
    // Fewer than three vertices draw nothing.
    for (int n = 0; n < 3; ++n) {
        BEGINPOLYGON(-1);
        for (int i = 0; i < n; ++i) ADDPOLYVERTEX(10 + 50 * i, 10 + 40 * i, 0, 0, 0x0000FF);
        FINISHPOLYGON();
        EXPECT_EQ(BackPage(), pattern) << n << " vertices";
    }
    // A red triangle, bottom-left corner square: pixels well inside are red.
    BEGINPOLYGON(-1);
    ADDPOLYVERTEX(10, 10, 0, 0, 0x0000FF);
    ADDPOLYVERTEX(10, 50, 0, 0, 0x0000FF);
    ADDPOLYVERTEX(60, 50, 0, 0, 0x0000FF);
    FINISHPOLYGON();
    auto triangle = [](int x, int y) {
        // Inside when right of x = 10, above y = 50 and below the diagonal.
        double d = std::min({x - 10.0, 50.0 - y, (y - 10.0) - (x - 10.0) * 40.0 / 50.0});
        return d > 1.5 ? int{kRed} : d < -1.5 ? kUntouched : kAny;
    };
    EXPECT_GT(CheckPage(pattern, triangle), 750);
    // The list is kept: finishing again redraws the same triangle.
    std::vector<uint16_t> redrawn = BackPage();
    std::copy(pattern.begin(), pattern.end(), screenDriver.backPage);
    FINISHPOLYGON();
    EXPECT_EQ(BackPage(), redrawn);

    // A circle of 1000 vertices, past the list's first allocation.
    std::copy(pattern.begin(), pattern.end(), screenDriver.backPage);
    BEGINPOLYGON(-1);
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;  // counter-clockwise on the screen
        ADDPOLYVERTEX(160 + 80 * std::sin(a), 120 + 80 * std::cos(a), 0, 0, 0x00FF00);
    }
    FINISHPOLYGON();
    EXPECT_EQ(polyVertices.count, n);
    int drawn = CheckPage(pattern, [](int x, int y) {
        double r = std::hypot(x - 160, y - 120);
        return r < 78 ? 0x07E0 : r > 82 ? kUntouched : kAny;
    });
    EXPECT_GT(drawn, 19000);
}

TEST_F(PipelineDrawing, PolygonClippedToTheDrawArea) {
    SETDRAWAREA(50, 40, 100, 80);
    std::vector<uint16_t> pattern = BackPage();
    BEGINPOLYGON(-1);
    ADDPOLYVERTEX(-500, -500, 0, 0, 0x0000FF);
    ADDPOLYVERTEX(-500, 500, 0, 0, 0x0000FF);
    ADDPOLYVERTEX(500, 500, 0, 0, 0x0000FF);
    ADDPOLYVERTEX(500, -500, 0, 0, 0x0000FF);
    FINISHPOLYGON();
    int drawn = CheckPage(pattern, [](int x, int y) {
        return x >= 50 && x < 150 && y >= 40 && y < 120 ? int{kRed} : kUntouched;
    });
    EXPECT_EQ(drawn, 100 * 80);
}

TEST_F(PipelineDrawing, TexturedPolygonShowsTheSpriteAndItsKey) {
    // Cell 5's pixels (16, 16) .. (32, 32) spread over a 32 x 32 square in
    // white, which leaves the texels as they are.
    std::vector<uint16_t> pattern = BackPage();
    BEGINPOLYGON(kStrip);
    ADDPOLYVERTEX(100, 100, 16, 16, 0xFFFFFF);
    ADDPOLYVERTEX(100, 132, 16, 32, 0xFFFFFF);
    ADDPOLYVERTEX(132, 132, 32, 32, 0xFFFFFF);
    ADDPOLYVERTEX(132, 100, 32, 16, 0xFFFFFF);
    FINISHPOLYGON();
    int drawn = CheckPage(
        pattern, [](int x, int y) { return CellFiveAt((x - 100) / 2.0, (y - 100) / 2.0, 1.0); });
    EXPECT_GT(drawn, 250);
}

}  // namespace
