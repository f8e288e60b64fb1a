// The geometry stage against a recording rasterizer: vertex cache, batches,
// clipping (areas against a floating-point clipper written here),
// projection and culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pipeline/render_state.h"

namespace {

struct Recorded {
    std::vector<PipelineVertex> vertices;
    std::vector<int> poolIndices;
};

class RecordingRasterizer : public swr::IRasterizer {
  public:
    int varyings = 1;
    const PipelineVertex* pool = nullptr;
    std::vector<Recorded> triangles, lines, points;

    int GetVaryingCount() override { return varyings; }
    void SetClipRect(int, int, int, int) override {}
    void RasterizeTriangle(const PipelineVertex* a, const PipelineVertex* b,
                           const PipelineVertex* c) override {
        triangles.push_back(Record({a, b, c}));
    }
    void RasterizeLine(const PipelineVertex* a, const PipelineVertex* b) override {
        lines.push_back(Record({a, b}));
    }
    void RasterizePoint(const PipelineVertex* p) override { points.push_back(Record({p})); }

  private:
    Recorded Record(std::initializer_list<const PipelineVertex*> vs) {
        Recorded r;
        for (const PipelineVertex* v : vs) {
            r.vertices.push_back(*v);
            r.poolIndices.push_back(static_cast<int>(v - pool));
        }
        return r;
    }
};

class Geometry : public ::testing::Test {
  protected:
    RecordingRasterizer rasterizer;
    GeometryPipeline* pipeline = new GeometryPipeline(&rasterizer);

    void SetUp() override {
        rasterizer.pool = pipeline->pool;
        pipeline->SetViewportTransform(0, 0, 320, 240);
        pipeline->SetCullMode(kCullNone);
    }
    void TearDown() override { delete pipeline; }

    int Add(double x, double y, double z, double w) {
        PipelineVertex& v = *pipeline->AllocateVertex();
        v = {};
        v.x = static_cast<int>(x * 65536);
        v.y = static_cast<int>(y * 65536);
        v.z = static_cast<int>(z * 65536);
        v.w = static_cast<int>(w * 65536);
        v.varyings[0] = 3 * v.w;  // linear in clip space, so clipping keeps it
        return pipeline->poolCount - 1;
    }
    void Queue(std::initializer_list<int> indices) {
        for (int i : indices) pipeline->queue[pipeline->queueCount++] = i;
    }
};

struct Vec4 {
    double x, y, z, w;
};

// Sutherland-Hodgman against the six planes in double, then the divide and
// the viewport: the area (in square 28.4 units) the clipped triangle covers.
double ClippedScreenArea(std::vector<Vec4> polygon) {
    for (int k = 0; k < 6; ++k) {
        auto d = [k](const Vec4& v) {
            double c = k < 2 ? v.x : k < 4 ? v.y : v.z;
            return k % 2 == 0 ? v.w - c : v.w + c;
        };
        std::vector<Vec4> out;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Vec4& a = polygon[i];
            const Vec4& b = polygon[(i + 1) % polygon.size()];
            if (d(a) >= 0) out.push_back(a);
            if ((d(a) >= 0) != (d(b) >= 0)) {
                double t = d(a) / (d(a) - d(b));
                out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z),
                               a.w + t * (b.w - a.w)});
            }
        }
        polygon = out;
    }
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vec4& a = polygon[i];
        const Vec4& b = polygon[(i + 1) % polygon.size()];
        double ax = 16 * (160 + 160 * a.x / a.w), ay = 16 * (120 - 120 * a.y / a.w);
        double bx = 16 * (160 + 160 * b.x / b.w), by = 16 * (120 - 120 * b.y / b.w);
        area += ax * by - ay * bx;
    }
    return std::fabs(area) / 2;
}

double RecordedArea(const std::vector<Recorded>& triangles) {
    double area = 0;
    for (const Recorded& t : triangles) {
        const PipelineVertex &a = t.vertices[0], &b = t.vertices[1], &c = t.vertices[2];
        area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
}

TEST_F(Geometry, ClippedTrianglesCoverTheClippedArea) {
    struct Case {
        Vec4 a, b, c;
        size_t triangles;
    };
    const Case cases[] = {
        {{-0.5, -0.5, 0, 1}, {0.5, -0.5, 0, 1}, {0, 0.5, 0, 1}, 1},       // inside
        {{-0.5, -0.5, 0, 1}, {1.5, 0, 0, 1}, {-0.5, 0.5, 0, 1}, 2},       // beyond x = w
        {{2, 0, 0, 1}, {3, 1, 0, 1}, {2, 1, 0, 1}, 0},                    // wholly beyond
        {{-0.5, -0.5, -3, 2}, {0.5, -0.5, 0.5, 1}, {0, 0.5, 0.5, 1}, 2},  // across the near plane
        {{-0.5, -0.5, 0.5, 1}, {0.5, -0.5, 4, 2}, {0, 0.5, 0.5, 1}, 2},   // across the far plane
        {{-3, -3, 0, 1}, {3, -3, 0, 1}, {0, 3, 0, 1}, 5},                 // across four sides
        {{-0.9, 0.9, -2, 1}, {3, 0.5, 0.2, 1}, {0.2, -4, 0.4, 1}, 6},
    };
    for (const Case& c : cases) {
        rasterizer.triangles.clear();
        int a = Add(c.a.x, c.a.y, c.a.z, c.a.w), b = Add(c.b.x, c.b.y, c.b.z, c.b.w),
            d = Add(c.c.x, c.c.y, c.c.z, c.c.w);
        Queue({a, b, d});
        pipeline->FlushTriangles();
        EXPECT_EQ(pipeline->poolCount, 0);
        EXPECT_EQ(pipeline->queueCount, 0);
        double expected = ClippedScreenArea({c.a, c.b, c.c});
        EXPECT_LE(rasterizer.triangles.size(), c.triangles);
        EXPECT_GE(rasterizer.triangles.size(), c.triangles > 0 ? 1u : 0u);
        EXPECT_NEAR(RecordedArea(rasterizer.triangles), expected, expected * 0.01 + 64);
        for (const Recorded& t : rasterizer.triangles) {
            for (const PipelineVertex& v : t.vertices) {
                // Within the viewport (a pixel of rounding), the depth range,
                // and the varying interpolated with the position.
                EXPECT_GE(v.x, -16);
                EXPECT_LE(v.x, 16 * 321);
                EXPECT_GE(v.y, -16);
                EXPECT_LE(v.y, 16 * 241);
                EXPECT_GE(v.z, -0x10000);
                EXPECT_LE(v.z, 0x40000000);
                EXPECT_NEAR(v.varyings[0], 3.0 * v.w, 64);
            }
        }
    }
    // One vertex beyond x = w: the first triangle keeps its queue place and
    // the first output vertex; the second shares that vertex.
    rasterizer.triangles.clear();
    int a = Add(-0.5, -0.5, 0, 1), b = Add(1.5, 0, 0, 1), d = Add(-0.5, 0.5, 0, 1);
    Queue({a, b, d});
    pipeline->FlushTriangles();
    ASSERT_EQ(rasterizer.triangles.size(), 2u);
    EXPECT_EQ(rasterizer.triangles[0].vertices[0].x, rasterizer.triangles[1].vertices[0].x);
}

TEST_F(Geometry, CullingBySignedArea) {
    // Projected, q0, q1, q2 are (0, 0), (0, 160), (160, 0) in 28.4 (counter-
    // clockwise as displayed, doubled area 25600), or three points in a row.
    // The rasterizer always gets the order whose area is 0 or more.
    struct Case {
        int mode;
        bool reversedQueue;
        bool zeroArea;
        int drawn;
        bool passedReversed;
    };
    const Case cases[] = {
        {kCullClockwise, false, false, 1, false},
        {kCullClockwise, true, false, 0, false},
        {kCullClockwise, false, true, 0, false},
        {kCullCounterClockwise, false, false, 0, false},
        {kCullCounterClockwise, true, false, 1, true},
        {kCullNone, false, true, 1, true},
        {7, true, false, 1, true},
    };
    for (const Case& c : cases) {
        rasterizer.triangles.clear();
        pipeline->SetCullMode(c.mode);
        // With viewport (0, 0, 320, 240), clip (-1, 1) is 28.4 (0, 0);
        // one 28.4 step is 1/2560 in x and 1/1920 in y.
        int q0 = Add(-1, 1, 0, 1);
        int q1 = Add(-1, 1 - 160.0 / 1920, 0, 1);
        int q2 = c.zeroArea ? Add(-1, 1 - 320.0 / 1920, 0, 1) : Add(-1 + 160.0 / 2560, 1, 0, 1);
        if (c.reversedQueue) {
            Queue({q2, q1, q0});
        } else {
            Queue({q0, q1, q2});
        }
        pipeline->FlushTriangles();
        ASSERT_EQ(static_cast<int>(rasterizer.triangles.size()), c.drawn) << c.mode;
        if (c.drawn == 0) continue;
        const Recorded& t = rasterizer.triangles[0];
        const PipelineVertex &a = t.vertices[0], &b = t.vertices[1], &d = t.vertices[2];
        EXPECT_EQ((d.y - b.y) * (a.x - b.x) - (a.y - b.y) * (d.x - b.x), c.zeroArea ? 0 : 25600);
        int first = c.reversedQueue ? q2 : q0, last = c.reversedQueue ? q0 : q2;
        EXPECT_EQ(t.poolIndices[0], c.passedReversed ? last : first);
    }
}

TEST_F(Geometry, ProjectionToTheViewport) {
    const double cases[][4] = {{0, 0, 2560, 1920}, {1, 1, 5120, 0}, {-1, -1, 0, 3840}};
    for (const auto& c : cases) {
        rasterizer.points.clear();
        Queue({Add(c[0], c[1], 0, 1)});
        pipeline->mode = kModePoints;
        pipeline->Flush();
        ASSERT_EQ(rasterizer.points.size(), 1u);
        EXPECT_EQ(rasterizer.points[0].vertices[0].x, c[2]);
        EXPECT_EQ(rasterizer.points[0].vertices[0].y, c[3]);
    }
    // Depth: -1.0 maps to 0 and +1.0 to 0x3FFFFFFE.
    rasterizer.points.clear();
    Queue({Add(0, 0, -1, 1), Add(0, 0, 1, 1), Add(0, 0, 2, 1)});
    pipeline->FlushPoints();
    for (auto& p : rasterizer.points)
        printf("%d %d %d\n", p.vertices[0].x, p.vertices[0].y, p.vertices[0].z);
    ASSERT_EQ(rasterizer.points.size(), 2u);  // the third is beyond the far plane
    EXPECT_EQ(rasterizer.points[0].vertices[0].z, 0);
    EXPECT_EQ(rasterizer.points[1].vertices[0].z, 0x3FFFFFFE);
}

TEST_F(Geometry, LinesAreCutAtThePlanesOrDropped) {
    pipeline->mode = kModeLines;
    Queue({Add(0, 0, 0, 1), Add(2, 0, 0, 1)});        // cut at x = w
    Queue({Add(1.5, 0, 0, 1), Add(2, 0.5, 0, 1)});    // both beyond x = w
    Queue({Add(-3, 0.5, 0, 1), Add(3, -0.5, 0, 1)});  // cut at both ends
    Queue({Add(1.2, 3, 0, 1), Add(3, 1.2, 0, 1)});    // cuts adding up past the whole
    pipeline->Flush();
    ASSERT_EQ(rasterizer.lines.size(), 2u);
    EXPECT_EQ(rasterizer.lines[0].vertices[0].x, 2560);
    EXPECT_NEAR(rasterizer.lines[0].vertices[1].x, 5120, 2);
    EXPECT_NEAR(rasterizer.lines[1].vertices[0].x, 0, 2);
    EXPECT_NEAR(rasterizer.lines[1].vertices[0].y, 1920 - 320, 2);  // y = 1/6 at x = -1
    EXPECT_NEAR(rasterizer.lines[1].vertices[1].x, 5120, 2);
}

TEST_F(Geometry, VertexCacheAndBatches) {
    // Vertex 5 and 21 share cache slot 5.
    std::vector<FixedVertex> vertices(32);
    for (int i = 0; i < 32; ++i) vertices[i] = {i * 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    combinedMatrix = FixedIdentityMatrix();
    rasterizer.varyings = 0;
    pipeline->SetVertexStream(0, sizeof(FixedVertex), vertices.data());
    pipeline->vertexRoutine = &GeometryPipeline::ProcessVerticesPlain;
    const int cases[][6] = {{5, 6, 5, 0, 1, 0}, {5, 21, 5, 0, 1, 2}};
    for (const auto& c : cases) {
        rasterizer.triangles.clear();
        pipeline->DrawTriangles(3, c);
        ASSERT_EQ(rasterizer.triangles.size(), 1u);  // zero area, passed reversed
        EXPECT_EQ(rasterizer.triangles[0].poolIndices, (std::vector<int>{c[5], c[4], c[3]}));
    }
    // Leftover indices complete no triangle.
    rasterizer.triangles.clear();
    const int five[] = {1, 2, 3, 4, 5};
    pipeline->DrawTriangles(5, five);
    EXPECT_EQ(rasterizer.triangles.size(), 1u);
    EXPECT_EQ(pipeline->poolCount, 0);
    // The 96th queued index flushes.
    for (int i = 0; i < 95; ++i) ASSERT_FALSE(pipeline->QueueIndex(0));
    EXPECT_TRUE(pipeline->QueueIndex(0));
    EXPECT_EQ(pipeline->queueCount, 0);
    // No routine selected: nothing happens.
    pipeline->vertexRoutine = nullptr;
    rasterizer.triangles.clear();
    pipeline->DrawTriangles(3, five);
    EXPECT_TRUE(rasterizer.triangles.empty());
}

TEST_F(Geometry, VertexRoutinesWriteTheirVaryingsInOrder) {
    // One vertex facing the light: u, v, r, g, b as given, light 255.0.
    const FixedVertex vertex = {0, 0, 0, 0, 0, 0x10000, 0x4000, 0x5000, 0x6000, 0x1000, 0x2000};
    const int light[3] = {0, 0, 0x10000};
    std::copy(light, light + 3, lightDirection);
    combinedMatrix = FixedIdentityMatrix();
    pipeline->SetVertexStream(0, sizeof(FixedVertex), &vertex);
    const struct Case {
        GeometryPipeline::VertexRoutine routine;
        std::vector<int> varyings;
    } cases[] = {
        {&GeometryPipeline::ProcessVerticesTex, {0x1000, 0x2000}},
        {&GeometryPipeline::ProcessVerticesColorLit, {0x4000, 0x5000, 0x6000, 0xFF0000}},
        {&GeometryPipeline::ProcessVerticesTexColorLit,
         {0x1000, 0x2000, 0x4000, 0x5000, 0x6000, 0xFF0000}},
    };
    const int indices[] = {0, 0, 0};
    for (const Case& c : cases) {
        rasterizer.varyings = static_cast<int>(c.varyings.size());
        rasterizer.triangles.clear();
        pipeline->vertexRoutine = c.routine;
        pipeline->DrawTriangles(3, indices);
        ASSERT_EQ(rasterizer.triangles.size(), 1u);
        const int* v = rasterizer.triangles[0].vertices[0].varyings;
        EXPECT_EQ(std::vector<int>(v, v + c.varyings.size()), c.varyings);
    }
    std::fill(lightDirection, lightDirection + 3, 0);
}

TEST_F(Geometry, FullBatchesOfHeavilyClippedTrianglesStayInBounds) {
    // 32 triangles each crossing all six planes: the pool and the queue hold
    // every cut, and each triangle still covers its clipped area.
    double expected = 0;
    for (int t = 0; t < 32; ++t) {
        Vec4 a = {-5, -5, -5, 1}, b = {5, -5, 5, 1}, c = {0, 5, 0.1 * t - 2, 1};
        Queue({Add(a.x, a.y, a.z, a.w), Add(b.x, b.y, b.z, b.w), Add(c.x, c.y, c.z, c.w)});
        expected += ClippedScreenArea({a, b, c});
    }
    pipeline->FlushTriangles();
    EXPECT_GE(rasterizer.triangles.size(), 32u);
    EXPECT_NEAR(RecordedArea(rasterizer.triangles), expected, expected * 0.01);
}

}  // namespace
