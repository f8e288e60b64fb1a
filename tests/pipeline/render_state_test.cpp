/*
 * Tests of the global render state: values fixed at static initialisation, the reset done by
 * SetRenderTarget, the cull, depth and texture-key switches, texture binding, the modelview stack,
 * look-at and projection matrices, viewport clipping and GeometryPipeline setup. The tests share
 * global state, so several of them first set what they later check. They compare fixed-point
 * results with values worked out by hand or in doubles. The viewport test calls SetRenderTarget
 * first so that its clip bounds are clamped to a 320 by 240 target.
 */
#include "pipeline/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Read by this file's own static constructor: whichever order the linker
// gives the constructors, the render state must already be complete.
struct StateAtStartup {
    int twoPi = fixedTwoPi;
    int angleScale = fixedAngleScale;
    int perspective = sharedRasterizer.perspectiveEnabled;
    bool pipelineBound = sharedPipeline.rasterizer == &sharedRasterizer;
    int cullMode = sharedPipeline.cullMode;
    int depthCenter = sharedPipeline.depthCenter;
    int depthHalfRange = sharedPipeline.depthHalfRange;
    int displayList = currentDisplayList;
    int listStep = displayLists.growStep;
    int listInitial = displayLists.initialCapacity;
    int projection00 = projectionMatrix.at(0, 0);
} const stateAtStartup;

// The values were copied while static objects were constructed, before any test body ran, so no
// test's changes to the state can affect them.
TEST(RenderState, StaticInitialisationIsComplete) {
    const StateAtStartup& s = stateAtStartup;
    EXPECT_EQ(s.twoPi, 411774);
    EXPECT_EQ(s.angleScale, 10430);
    EXPECT_EQ(s.perspective, 1);
    EXPECT_TRUE(s.pipelineBound);
    EXPECT_EQ(s.cullMode, kCullClockwise);
    EXPECT_EQ(s.depthCenter, 0x1FFFFFFF);
    EXPECT_EQ(s.depthHalfRange, 0x1FFFFFFF);
    EXPECT_EQ(s.displayList, -1);
    EXPECT_EQ(s.listStep, 128);
    EXPECT_EQ(s.listInitial, 512);
    EXPECT_EQ(s.projection00, 0);  // no identity before a projection is set
}

// Zero-filled 320 by 240 sixteen-bit colour and depth buffers owned by the test; only their
// pointers are passed on, so they must outlive their use in that test.
struct Target {
    std::vector<uint16_t> color = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> depth = std::vector<uint16_t>(320 * 240);
};

// Every value changed before the call differs from what the reset gives, so each expectation below
// can only pass if SetRenderTarget itself resets it, including freeing the two appended display
// lists.
TEST(RenderState, RenderTargetResetsTheState) {
    DisplayList list;
    list.vertices.Append(FixedVertex{});
    list.indices.Append(0);
    displayLists.Append(list);
    displayLists.Append(list);
    currentDisplayList = 1;
    SetTextureKey(0x1234, false);
    SetDepthTest(1);
    sharedRasterizer.perspectiveEnabled = 1;

    Target target;
    SetRenderTarget(target.color.data(), target.depth.data(), 320, 240);
    EXPECT_EQ(textureKeyColor, kDefaultTextureKey);
    EXPECT_EQ(textureKeyEnabled, 1);
    EXPECT_EQ(currentDisplayList, -1);
    EXPECT_EQ(rasterColorBuffer, target.color.data());
    EXPECT_EQ(rasterDepthBuffer, target.depth.data());
    // The pitch comes from the width passed to SetRenderTarget.
    EXPECT_EQ(rasterPitch, 320);
    EXPECT_EQ(depthTestEnabled, 0);
    EXPECT_EQ(displayLists.items, nullptr);
    EXPECT_EQ(displayLists.count, 0);
    EXPECT_EQ(displayLists.capacity, 0);
    EXPECT_EQ(sharedRasterizer.perspectiveEnabled, 0);

    // A page flip swaps the buffers and keeps the pitch.
    Target other;
    SetDrawBuffers(other.color.data(), other.depth.data());
    EXPECT_EQ(rasterColorBuffer, other.color.data());
    EXPECT_EQ(rasterDepthBuffer, other.depth.data());
    EXPECT_EQ(rasterPitch, 320);
}

TEST(RenderState, Switches) {
    // 1028 selects clockwise culling and 1029 counter-clockwise; each other value tried here,
    // including 0, 1027 and -1, turns culling off.
    const int cull[][2] = {{1028, kCullClockwise},
                           {1029, kCullCounterClockwise},
                           {0, kCullNone},
                           {1027, kCullNone},
                           {-1, kCullNone}};
    for (const auto& c : cull) {
        SetCullFace(c[0]);
        EXPECT_EQ(sharedPipeline.cullMode, c[1]) << c[0];
    }
    // Any nonzero value, even negative, is stored as 1.
    for (int enable : {0, 1, 7, -1}) {
        SetDepthTest(enable);
        EXPECT_EQ(depthTestEnabled, enable != 0 ? 1 : 0) << enable;
    }
    SetTextureKey(0xF81F, true);
    EXPECT_EQ(textureKeyColor, 0xF81F);
    EXPECT_EQ(textureKeyEnabled, 1);
}

TEST(RenderState, BindTextureKeepsOnlyUsableTextures) {
    uint16_t texels[16] = {};
    struct Case {
        uint16_t* pixels;
        int width, height;
        bool bound;
    } cases[] = {{texels, 4, 4, true},
                 {texels, 1, 1, true},
                 {nullptr, 4, 4, false},
                 {texels, 0, 4, false},
                 {texels, 4, -1, false}};
    // A null pixel pointer or a width or height of zero or less clears all three bound values; a 1
    // by 1 texture is still kept.
    for (const Case& c : cases) {
        BindTexture(c.pixels, c.width, c.height);
        EXPECT_EQ(boundTexturePixels, c.bound ? texels : nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(boundTextureWidth, c.bound ? c.width : 0);
        EXPECT_EQ(boundTextureHeight, c.bound ? c.height : 0);
    }
}

TEST(RenderState, MatrixStack) {
    LoadIdentity();
    // Column-major floats: elements 12 to 14 become column 3 of the fixed matrix, so 1.0, 2.0 and
    // 3.0 read back as 0x10000, 0x20000 and 0x30000.
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 2.0f, 3.0f, 1};
    MultiplyMatrix(translate);
    const FixedMatrix first = modelviewStack[0];
    EXPECT_EQ(first.at(0, 3), 0x10000);
    EXPECT_EQ(first.at(1, 3), 0x20000);
    EXPECT_EQ(first.at(2, 3), 0x30000);
    EXPECT_EQ(first.at(3, 3), 0x10000);
    EXPECT_EQ(first.at(0, 0), 0x10000);

    // Sixteen pushes stop at depth 15, and each push copies the top, so every stack entry equals
    // the first matrix.
    for (int i = 0; i < 16; ++i) PushMatrix();
    EXPECT_EQ(modelviewDepth, 15);
    for (const FixedMatrix& entry : modelviewStack)
        EXPECT_EQ(memcmp(&entry, &first, sizeof first), 0);

    // A changed top is dropped by the pop; popping at 0 changes nothing.
    MultiplyMatrix(translate);
    // The second translation adds to the first: 1 + 1 gives 0x20000 in column 3.
    EXPECT_EQ(modelviewStack[15].at(0, 3), 0x20000);
    // Twenty pops stop at depth 0, and entry 0 keeps the matrix it had before the pushes.
    for (int i = 0; i < 20; ++i) PopMatrix();
    EXPECT_EQ(modelviewDepth, 0);
    EXPECT_EQ(memcmp(&modelviewStack[0], &first, sizeof first), 0);
}

// The viewing matrix of the classic look-at formula, in doubles. The
// reciprocal square roots make the fixed-point one differ by up to 2.2e-4
// per unit (measured).
void ExpectLookAt(const float (&v)[9]) {
    // Set above the measured 2.2e-4 so that rounding alone does not fail the check.
    const double tolerance = 3e-4;
    LoadIdentity();
    PushMatrix();
    // If LoadLookAtMatrix multiplied into this top, the marker would leak into the rows compared
    // below.
    modelviewStack[modelviewDepth].at(1, 2) = 12345;  // replaced, not multiplied
    LoadLookAtMatrix(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    const FixedMatrix& top = modelviewStack[modelviewDepth];

    auto normalise = [](double(&a)[3]) {
        double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (double& c : a) c /= length;
    };
    // Forward is target minus eye, side is forward cross up, and up is side cross forward, each
    // normalised except the last.
    double f[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
    normalise(f);
    double s[3] = {f[1] * v[8] - f[2] * v[7], f[2] * v[6] - f[0] * v[8], f[0] * v[7] - f[1] * v[6]};
    normalise(s);
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const double* rows[3] = {s, u, f};
    for (int row = 0; row < 3; ++row) {
        // The third row holds minus forward.
        double sign = row == 2 ? -1 : 1;
        double translation = 0;
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(top.at(row, col) / 65536.0, sign * rows[row][col], tolerance)
                << row << "," << col;
            // The translation is minus each row dotted with the eye position.
            translation -= sign * rows[row][col] * v[col];
        }
        // The error grows with the eye's distance: eye (3, 4, 5) allows 3e-4 x 12 = 3.6e-3.
        EXPECT_NEAR(top.at(row, 3) / 65536.0, translation,
                    tolerance * (std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2])))
            << row;
    }
    EXPECT_EQ(top.at(3, 0), 0);
    EXPECT_EQ(top.at(3, 3), 0x10000);
    PopMatrix();
}

TEST(RenderState, LookAtMatrix) {
    ExpectLookAt({0, 0, 5, 0, 0, 0, 0, 1, 0});
    ExpectLookAt({3, 4, 5, 1, -2, 0, 0, 1, 0});
    ExpectLookAt({-7, 2, 1, 4, 4, -3, 0.3f, 0.9f, 0.1f});

    // Eye on the target: every point maps to (0, 0, 0, 1).
    LoadLookAtMatrix(1, 2, 3, 1, 2, 3, 0, 1, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(modelviewStack[modelviewDepth].m[i], i == 15 ? 0x10000 : 0);
}

TEST(RenderState, Projections) {
    // The 2D device's projection: pixel (0, 0) is the clip corner (-1, +1).
    SetOrthoProjection(0, 320, 240, 0, -1.0f, 1.0f);
    const FixedMatrix& p = projectionMatrix;
    // 2 / 320 in 16.16 is 409.6 and -2 / 240 is -546.1, both cut toward zero; depth row is -2 / (1
    // - -1) = -1 with no offset.
    EXPECT_EQ(p.at(0, 0), 409);
    EXPECT_EQ(p.at(0, 3), -0x10000);
    EXPECT_EQ(p.at(1, 1), -546);
    EXPECT_EQ(p.at(1, 3), 0x10000);
    EXPECT_EQ(p.at(2, 2), -0x10000);
    EXPECT_EQ(p.at(2, 3), 0);

    // A width whose 16.16 form wraps to 0 falls back to the identity.
    SetOrthoProjection(0, 0x10000, 1, 0, -1.0f, 1.0f);
    // The identity puts 0x10000 on the diagonal.
    EXPECT_EQ(p.at(0, 0), 0x10000);
    EXPECT_EQ(p.at(1, 1), 0x10000);

    SetPerspectiveProjection(90.0f, 1.0f, 1.0f, 3.0f);
    // A 90-degree field of view at aspect 1 scales y by 1; 0.5 percent allows about 327 units.
    EXPECT_NEAR(p.at(1, 1), 0x10000, 0x10000 * 0.005);
    EXPECT_EQ(p.at(2, 2), -0x20000);  // -(3 + 1) / (3 - 1)
    EXPECT_EQ(p.at(2, 3), -0x30000);  // -2 x 3 x 1 / (3 - 1)
    EXPECT_EQ(p.at(3, 2), -0x10000);

    // 2 x near / width is 2 / 2 = 1 and 2 x near / height is 2 / 1 = 2; near and far are the same
    // as above, so the depth terms match.
    SetFrustumProjection(-1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 3.0f);
    EXPECT_EQ(p.at(0, 0), 0x10000);
    EXPECT_EQ(p.at(1, 1), 0x20000);
    EXPECT_EQ(p.at(2, 2), -0x20000);
    EXPECT_EQ(p.at(2, 3), -0x30000);
}

TEST(RenderState, ViewportAndClipRectangle) {
    Target target;
    SetRenderTarget(target.color.data(), target.depth.data(), 320, 240);
    struct Case {
        int x, y, w, h;
        int centerX, centerY, halfWidth, halfHeight;
        int clipXMin, clipYMin, clipXMax, clipYMax;
    } cases[] = {
        {0, 0, 320, 240, 160, 120, 160, 120, 0, 0, 320, 240},
        {0, 0, 321, 240, 160, 120, 160, 120, 0, 0, 320, 240},
        {-10, -20, 100, 50, 40, 5, 50, 25, 0, 0, 90, 30},
        {300, 200, 100, 100, 350, 250, 50, 50, 300, 200, 320, 240},
        {-5, 0, 3, 10, -4, 5, 1, 5, 0, 0, 0, 10},
        {400, 300, 10, 10, 405, 305, 5, 5, 320, 240, 320, 240},
    };
    // Example: viewport (-10, -20, 100, 50) has centre (-10 + 50, -20 + 25) = (40, 5) and a clip
    // rectangle clamped to (0, 0) through (90, 30); a width of 321 halves to 160.
    for (const Case& c : cases) {
        SetRenderViewport(c.x, c.y, c.w, c.h);
        // The centre is compared in fixed point and the half sizes as plain integers.
        EXPECT_EQ(sharedPipeline.centerX, IntToFixed(c.centerX)) << c.x << "," << c.y;
        EXPECT_EQ(sharedPipeline.centerY, IntToFixed(c.centerY));
        EXPECT_EQ(sharedPipeline.halfWidth, c.halfWidth);
        EXPECT_EQ(sharedPipeline.halfHeight, c.halfHeight);
        EXPECT_EQ(sharedRasterizer.clipXMin, c.clipXMin);
        EXPECT_EQ(sharedRasterizer.clipYMin, c.clipYMin);
        EXPECT_EQ(sharedRasterizer.clipXMax, c.clipXMax);
        EXPECT_EQ(sharedRasterizer.clipYMax, c.clipYMax);
    }
}

// Static locals, so the pipeline and its rasterizer stay alive after the test.
TEST(GeometryPipeline, ConstructionAndSetters) {
    static swr::RasterizerSubdivAffine rasterizer;
    static GeometryPipeline pipeline(&rasterizer);
    EXPECT_EQ(pipeline.rasterizer, &rasterizer);
    EXPECT_EQ(pipeline.cullMode, kCullClockwise);
    EXPECT_EQ(pipeline.vertexRoutine, nullptr);
    EXPECT_EQ(pipeline.poolCount, 0);
    EXPECT_EQ(pipeline.queueCount, 0);

    // (0 + 0x10001) / 2 cuts to 0x8000 for both centre and half range.
    pipeline.SetDepthRange(0, 0x10001);
    EXPECT_EQ(pipeline.depthCenter, 0x8000);
    EXPECT_EQ(pipeline.depthHalfRange, 0x8000);
    // Unlike SetCullFace, the mode is stored unchanged, even an unnamed 7.
    pipeline.SetCullMode(7);
    EXPECT_EQ(pipeline.cullMode, 7);

    FixedVertex vertices[2] = {};
    pipeline.SetVertexStream(0, 44, vertices);
    EXPECT_EQ(pipeline.streams[0].base, vertices);
    EXPECT_EQ(pipeline.streams[0].stride, 44);

    // Pool slots are handed out in order from slot 0, and each allocation is counted in poolCount.
    PipelineVertex* first = pipeline.AllocateVertex();
    EXPECT_EQ(first, &pipeline.pool[0]);
    EXPECT_EQ(pipeline.AllocateVertex(), &pipeline.pool[1]);
    EXPECT_EQ(pipeline.poolCount, 2);
}

}  // namespace
