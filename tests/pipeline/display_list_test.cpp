// Display lists and primitive arrays, and whole draws through the pipeline
// into a small render target the way the 2D and 3D devices drive it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "pipeline/render_state.h"
#include "pipeline/shader_selection.h"
#include "rasterizer/shader_variant_table.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr uint16_t kBackground = 0x1234;

class DisplayLists : public ::testing::Test {
  protected:
    std::vector<uint16_t> color = std::vector<uint16_t>(kWidth * kHeight, kBackground);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0xFFFF);

    void SetUp() override {
        SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);
        BindTexture(nullptr, 0, 0);
        SetDrawArea(0, 0, kWidth, kHeight);
    }
    void TearDown() override {
        SetRenderTarget(nullptr, nullptr, 0, 0);
        BindTexture(nullptr, 0, 0);
    }

    // What the 2D device does whenever it sets its draw area.
    static void SetDrawArea(int x, int y, int w, int h) {
        SetCullFace(kFaceFront);
        LoadIdentity();
        SetDepthTest(0);
        SetRenderViewport(x, y, w, h);
        SetOrthoProjection(0, w, h, 0, -1.0f, 1.0f);
    }

    DisplayList& Record(int type, std::vector<float> data, int count, int hasZ, int hasNormals,
                        int hasTex, int hasColors, int hasSlot) {
        int id = ReserveDisplayLists(1);
        BeginDisplayList(id);
        DrawPrimitiveArray(type, count, data.data(), hasZ, hasNormals, hasTex, hasColors, hasSlot);
        EndDisplayList();
        return displayLists[id];
    }
    int DrawnCount() {
        int n = 0;
        for (uint16_t pixel : color) n += pixel != kBackground;
        return n;
    }
};

std::vector<int> Indices(const DisplayList& list) {
    return std::vector<int>(list.indices.items, list.indices.items + list.indices.count);
}

TEST_F(DisplayLists, PrimitiveTypesGiveTheirTriangles) {
    struct Case {
        int type, count;
        std::vector<int> indices;
    };
    const Case cases[] = {
        {kPrimitiveTriangleFan, 4, {0, 1, 2, 0, 2, 3}},
        {kPrimitiveTriangleFan, 2, {}},
        {kPrimitiveTriangleList, 7, {0, 1, 2, 3, 4, 5}},
        {kPrimitiveTriangleStrip, 6, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}},
        {3, 6, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> data(4 * c.count, 0.5f);
        const DisplayList& list = Record(c.type, data, c.count, 0, 0, 1, 0, 0);
        EXPECT_EQ(Indices(list), c.indices) << c.type;
        EXPECT_EQ(list.vertices.count, c.count);
    }
}

TEST_F(DisplayLists, VertexLayoutsAreReadInOrder) {
    // x, y, z, nx, ny, nz, u, v, r, g, b, a with every part present.
    const DisplayList& full =
        Record(kPrimitiveTriangleList, {1, 2, 3, 0, 1, 0, 0.25f, 0.5f, 0.5f, 0.25f, 1, 9}, 1, 1, 1,
               1, 1, 1);
    const FixedVertex& f = full.vertices[0];
    const FixedVertex expectFull = {0x10000, 0x20000, 0x30000, 0,      0x10000, 0,
                                    0x8000,  0x4000,  0x10000, 0x4000, 0x8000};
    EXPECT_EQ(std::vector<int>(&f.x, &f.x + 11),
              std::vector<int>(&expectFull.x, &expectFull.x + 11));
    EXPECT_EQ(full.hasNormals, 1);
    // Without colours but with the slot, four floats are skipped and the
    // colour is 1.0; without the slot the next vertex follows u, v.
    for (int slot : {1, 0}) {
        std::vector<float> data = {1, 2, 0.5f, 0.25f};
        if (slot) data.insert(data.end(), {7, 7, 7, 7});
        data.insert(data.end(), {3, 4, 0.75f, 1});
        const DisplayList& list = Record(kPrimitiveTriangleFan, data, 2, 0, 0, 1, 0, slot);
        EXPECT_EQ(list.vertices[1].x, 0x30000) << slot;
        EXPECT_EQ(list.vertices[1].u, 0xC000) << slot;
        EXPECT_EQ(list.vertices[1].r, 0x10000) << slot;
        EXPECT_EQ(list.vertices[1].b, 0x10000) << slot;
    }
}

TEST_F(DisplayLists, ReservingAndRecording) {
    SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);  // drops every list
    EXPECT_EQ(ReserveDisplayLists(3), 0);
    EXPECT_EQ(displayLists.capacity, 512);
    EXPECT_EQ(ReserveDisplayLists(510), 3);
    EXPECT_EQ(displayLists.capacity, 640);
    // A second array recorded into the same list replaces the first.
    BeginDisplayList(1);
    std::vector<float> data(4 * 6, 0);
    DrawPrimitiveArray(kPrimitiveTriangleList, 6, data.data(), 0, 0, 0, 0, 0);
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, data.data(), 0, 0, 0, 0, 0);
    EndDisplayList();
    EXPECT_EQ(Indices(displayLists[1]), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(currentDisplayList, -1);
    // Nothing was drawn while recording; ids outside the table are skipped.
    EXPECT_EQ(DrawnCount(), 0);
    DrawDisplayLists(-5, 3);
    DrawDisplayLists(displayLists.count, 4);
    SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);
    EXPECT_EQ(ReserveDisplayLists(1), 0);
}

TEST_F(DisplayLists, ReleasedListsAreReservedAgainBeforeTheTableGrows) {
    int a = ReserveDisplayLists(2), b = ReserveDisplayLists(3), c = ReserveDisplayLists(1);
    uint32_t stampA = DisplayListStamp(a), stampB = DisplayListStamp(b);
    EXPECT_NE(stampA, 0u);
    EXPECT_NE(stampA, stampB);
    EXPECT_EQ(DisplayListStamp(b + 2), stampB);
    EXPECT_EQ(DisplayListStamp(c + 1), 0u);  // outside the table
    BeginDisplayList(b + 1);
    std::vector<float> data(4 * 4, 0);
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, data.data(), 0, 0, 0, 0, 0);
    EndDisplayList();

    // Only lists that still carry the stamp go back, emptied.
    ReleaseDisplayLists(b, 3, stampA);
    EXPECT_EQ(DisplayListStamp(b), stampB);
    ReleaseDisplayLists(b, 3, stampB);
    EXPECT_EQ(DisplayListStamp(b + 1), 0u);
    EXPECT_EQ(displayLists[b + 1].indices.count, 0);
    int size = displayLists.count;
    // The first free run long enough is taken, the table grows only when
    // there is none.
    EXPECT_EQ(ReserveDisplayLists(2), b);
    EXPECT_EQ(ReserveDisplayLists(1), b + 2);
    EXPECT_EQ(displayLists.count, size);
    EXPECT_EQ(ReserveDisplayLists(1), size);
    ReleaseDisplayLists(a, 2, stampA);
    EXPECT_EQ(ReserveDisplayLists(3), size + 1);
    EXPECT_EQ(ReserveDisplayLists(2), a);

    // After a new target every earlier stamp frees nothing.
    SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);
    int d = ReserveDisplayLists(3);
    ReleaseDisplayLists(0, 3, stampB);
    EXPECT_NE(DisplayListStamp(d), 0u);
    EXPECT_EQ(ReserveDisplayLists(1), 3);
}

TEST_F(DisplayLists, VariantFollowsContentAndState) {
    uint16_t texel = 0x0F0F;
    struct Case {
        bool texture, depthTest;
        int hasTex, hasColors, hasNormals;
        int variant;
    };
    const Case cases[] = {
        {false, false, 1, 1, 0, swr::kFeatureColor},  // coordinates but no texture
        {true, false, 1, 1, 0, swr::kFeatureTex | swr::kFeatureColor},
        {true, true, 1, 0, 1, swr::kFeatureTex | swr::kFeatureDepth},  // lighting is off
        {false, true, 0, 0, 0, swr::kFeatureDepth},
    };
    for (const Case& c : cases) {
        BindTexture(c.texture ? &texel : nullptr, 1, 1);
        SetDepthTest(c.depthTest);
        const float quad[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        DrawPrimitiveArray(kPrimitiveTriangleList, 3, quad, 0, c.hasNormals, c.hasTex, c.hasColors,
                           1);
        const swr::ShaderVariantRoutines& row = swr::kShaderVariantTable[c.variant];
        EXPECT_EQ(sharedRasterizer.triangleRoutine, row.triangleRoutine) << c.variant;
        EXPECT_EQ(sharedPipeline.vertexRoutine, kVertexRoutineTable[c.variant]) << c.variant;
    }
}

TEST_F(DisplayLists, StretchedFrameLandsTexelExact) {
    // A 4 x 4 texture drawn as the 2D device draws a stretched frame: a fan of
    // corners top left, bottom left, bottom right, top right with v = 1 at
    // the top. Pixel (px, py) samples its corner: u = (px - 8) / 16 and
    // v = 1 - (py - 4) / 8, and the texel is column floor(3 u), row
    // 3 - floor(3 frac(v)). A draw area of 64 x 32 makes the orthographic
    // scale exact (2/32); with others the corners may land a 28.4 step off.
    SetDrawArea(0, 0, 64, 32);
    std::vector<uint16_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint16_t>(0x100 + i);
    SetTextureKey(0x0105, true);  // column 1, row 1 is keyed
    BindTexture(texels.data(), 4, 4);
    const float quad[] = {8, 4, 0, 1, 8, 12, 0, 0, 24, 12, 1, 0, 24, 4, 1, 1};
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, quad, 0, 0, 1, 0, 0);
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            uint16_t expected = kBackground;
            if (px >= 8 && px < 24 && py >= 4 && py < 12) {
                double u = (px - 8) / 16.0, v = 1 - (py - 4) / 8.0;
                int col = static_cast<int>(std::floor(3 * u));
                int row = 3 - static_cast<int>(std::floor(3 * (v - std::floor(v))));
                expected = texels[row * 4 + col];
                if (expected == 0x0105) expected = kBackground;
            }
            ASSERT_EQ(color[py * kWidth + px], expected) << px << "," << py;
        }
    }
    // Drawn clockwise, the same quad is culled.
    std::fill(color.begin(), color.end(), kBackground);
    const float clockwise[] = {8, 4, 0, 1, 24, 4, 1, 1, 24, 12, 1, 0, 8, 12, 0, 0};
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, clockwise, 0, 0, 1, 0, 0);
    EXPECT_EQ(DrawnCount(), 0);
}

TEST_F(DisplayLists, PolygonWithColoursInADrawArea) {
    // A coloured polygon in a draw area at (16, 8): coordinates are pixels
    // of the area, and nothing lands outside it.
    SetDrawArea(16, 8, 32, 24);
    const float polygon[] = {-10, -10, 0, 0, 1, 0.5f, 0.5f, 1,  //
                             -10, 50,  0, 0, 1, 0.5f, 0.5f, 1,  //
                             50,  50,  0, 0, 1, 0.5f, 0.5f, 1,  //
                             50,  -10, 0, 0, 1, 0.5f, 0.5f, 1};
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, polygon, 0, 0, 0, 1, 1);
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            bool inside = px >= 16 && px < 48 && py >= 8 && py < 32;
            uint16_t expected = inside ? (31 << 11) | (31 << 5) | 15 : kBackground;
            ASSERT_EQ(color[py * kWidth + px], expected) << px << "," << py;
        }
    }
}

TEST_F(DisplayLists, PerspectiveDrawsWithDepthAndStayInTheViewport) {
    // 3D set-up: two triangles, one nearer, crossing the near plane; then
    // arbitrary floats (NaN, infinities, huge) that must not write outside
    // the viewport whatever they project to.
    SetRenderViewport(8, 4, 48, 40);
    SetPerspectiveProjection(60, 48.0f / 40, 1, 100);
    LoadLookAtMatrix(0, 0, 5, 0, 0, 0, 0, 1, 0);
    SetDepthTest(1);
    SetCullFace(0);
    std::vector<uint16_t> texels(4, 0x07E0);
    BindTexture(texels.data(), 2, 2);
    // x, y, z, normal, u, v, r, g, b, a: green in front, red behind and
    // reaching past the camera.
    const float nearer[] = {-1, -1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1,  //
                            1,  -1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1,  //
                            0,  1,  1, 0, 0, 1, 1, 1, 0, 1, 0, 1};
    const float farther[] = {-3, -3, -2, 0, 0, 1, 0, 0, 1, 0, 0, 1,  //
                             3,  -3, -2, 0, 0, 1, 1, 0, 1, 0, 0, 1,  //
                             0,  30, 9,  0, 0, 1, 1, 1, 1, 0, 0, 1};
    for (int order = 0; order < 2; ++order) {
        std::fill(color.begin(), color.end(), kBackground);
        std::fill(depth.begin(), depth.end(), 0xFFFF);
        DrawPrimitiveArray(kPrimitiveTriangleList, 3, order ? farther : nearer, 1, 1, 0, 1, 1);
        DrawPrimitiveArray(kPrimitiveTriangleList, 3, order ? nearer : farther, 1, 1, 0, 1, 1);
        // The screen centre shows the nearer, green triangle either way.
        EXPECT_EQ(color[24 * kWidth + 32], 63 << 5) << order;
        EXPECT_GT(std::count(color.begin(), color.end(), 0xF800), 100) << order;  // red, clipped
    }
    std::mt19937 rng(5);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              40000,
                              0};
    std::uniform_int_distribution<int> pick(0, 13);
    std::uniform_real_distribution<float> small(-8, 8);
    std::fill(color.begin(), color.end(), kBackground);
    std::fill(depth.begin(), depth.end(), 0xFFFF);
    for (int round = 0; round < 2000; ++round) {
        float data[3 * 12];
        for (float& f : data) {
            int i = pick(rng);
            f = i < 7 ? specials[i] : small(rng);
        }
        if (round % 2) {
            SetOrthoProjection(0, 48, 40, 0, -1, 1);
            LoadIdentity();
        } else {
            SetPerspectiveProjection(60, 1.2f, 1, 100);
            LoadLookAtMatrix(0, 0, 5, 0, 0, 0, 0, 1, 0);
        }
        SetCullFace(round % 3 == 0 ? kFaceFront : 0);
        DrawPrimitiveArray(kPrimitiveTriangleList, 3, data, 1, 1, round % 4 != 0, round % 5 != 0,
                           1);
    }
    for (int py = 0; py < kHeight; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            if (px >= 8 && px < 56 && py >= 4 && py < 44) continue;
            ASSERT_EQ(color[py * kWidth + px], kBackground) << px << "," << py;
            ASSERT_EQ(depth[py * kWidth + px], 0xFFFF) << px << "," << py;
        }
    }
    EXPECT_GT(DrawnCount(), 0);
}

TEST(ShaderSelection, InstallsTheVariantsVertexAndRasterRoutines) {
    static swr::RasterizerSubdivAffine rasterizer;
    static GeometryPipeline pipeline(&rasterizer);
    for (int variant = 0; variant < swr::kShaderVariantCount; ++variant) {
        InstallShaderVariant(&pipeline, &rasterizer, variant);
        EXPECT_EQ(pipeline.vertexRoutine, kVertexRoutineTable[variant]);
        EXPECT_EQ(rasterizer.triangleRoutine, swr::kShaderVariantTable[variant].triangleRoutine);
        // Depth does not change the vertex work.
        EXPECT_EQ(kVertexRoutineTable[variant], kVertexRoutineTable[variant & ~swr::kFeatureDepth]);
    }
    EXPECT_EQ(kVertexRoutineTable[13], &GeometryPipeline::ProcessVerticesTexColor);
}

}  // namespace
