// The geometry stage between the front end and the rasterizer: vertices are
// read through a vertex stream, transformed once into the pool, queued by
// pool index per primitive, and handed in batches to clipping, projection
// and culling, which pass what survives to the rasterizer.
#pragma once

#include <cstdint>

#include "pipeline/vertex_types.h"
#include "rasterizer/shader_variants.h"

namespace swr {
class IRasterizer;
}

// Vertex i lies at base + i x stride bytes.
struct VertexStream {
    int stride = 0;
    const void* base = nullptr;
};

constexpr int kModeTriangles = 0;
constexpr int kModeLines = 1;
constexpr int kModePoints = 2;

// Which triangles are discarded, by their winding as displayed (y down).
constexpr int kCullNone = 0;
constexpr int kCullCounterClockwise = 1;
constexpr int kCullClockwise = 2;

// Queue thresholds: a batch is flushed once it holds more entries than this.
constexpr int kTriangleBatch = 96;
constexpr int kLineBatch = 64;
constexpr int kPointBatch = 32;
// A full triangle batch needs 96 records and the clipper at most 2 more per
// plane and triangle: 96 + 32 x 12. Its fans append at most 6 triangles per
// queued one, so the queue holds 96 + 32 x 18 entries.
constexpr int kPipelinePoolSize = 480;
constexpr int kIndexQueueSize = kTriangleBatch + kTriangleBatch / 3 * 18;
constexpr int kVertexCacheSize = 16;
constexpr int kDefaultDepthRange = 0x1FFFFFFF;

class GeometryPipeline {
  public:
    using VertexRoutine = void (GeometryPipeline::*)(int count, const int* indices);

    VertexStream streams[8] = {};  // only stream 0 is read
    VertexRoutine vertexRoutine = nullptr;
    int mode = kModeTriangles;
    PipelineVertex pool[kPipelinePoolSize] = {};
    int poolCount = 0;
    int queue[kIndexQueueSize] = {};  // pool indices; -1 marks a dropped entry
    int queueCount = 0;
    // 1 / w of the first reciprocalCount records, taken as the vertex
    // routines make them: the reciprocal's long chain of products then runs
    // beside the other vertices' work instead of holding up the projection.
    int32_t reciprocalW[kPipelinePoolSize] = {};
    int reciprocalCount = 0;
    int centerX = 0;  // viewport centre, 16.16 pixels
    int centerY = 0;
    int halfWidth = 0;  // whole pixels
    int halfHeight = 0;
    int depthHalfRange = kDefaultDepthRange;
    int depthCenter = kDefaultDepthRange;
    int cullMode = kCullClockwise;
    swr::IRasterizer* rasterizer;

    // constexpr so that the shared instance is built before any static
    // constructor can reach it.
    constexpr explicit GeometryPipeline(swr::IRasterizer* target) : rasterizer(target) {}

    void SetVertexStream(int index, int stride, const void* base);
    void SetViewportTransform(int x, int y, int w, int h);
    void SetDepthRange(int near, int far);
    void SetCullMode(int newMode);
    void BeginBatch() {}
    // Callers keep a batch within the pool; nothing is tested here.
    PipelineVertex* AllocateVertex() { return &pool[poolCount++]; }

    // Each sets the mode and runs the selected vertex routine, if any.
    void DrawTriangles(int count, const int* indices);
    void DrawLines(int count, const int* indices);
    void DrawPoints(int count, const int* indices);
    // Queues a pool index; flushes and answers true once the batch is full.
    bool QueueIndex(int poolIndex);
    void Flush();

    // Clipping against the view volume, projection to 28.4 screen
    // coordinates, culling by signed area, and rasterizing; each flush ends
    // with pool and queue empty.
    int AppendClipVertex(int t, int from, int to);
    void ClipTriangles();
    void ClipLines();
    void ClipPoints();
    void ProjectVertices();
    void FlushTriangles();
    void FlushLines();
    void FlushPoints();

#define DECLARE_VERTEX_ROUTINE(suffix, features) \
    void ProcessVertices##suffix(int count, const int* indices);
    VERTEX_FEATURE_SETS(DECLARE_VERTEX_ROUTINE)
#undef DECLARE_VERTEX_ROUTINE

  private:
    template <int kFeatures>
    void ProcessVerticesOf(int count, const int* indices);
    void ProjectRecord(int index);
    // The batch's clip routine and ProjectVertices, or, when no record lies
    // outside, the projection of the whole pool alone.
    void ClipAndProject(void (GeometryPipeline::*clip)());
    void Draw(int newMode, int count, const int* indices);
    void EmptyBatch() {
        poolCount = queueCount = reciprocalCount = 0;
    }
};
