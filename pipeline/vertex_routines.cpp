// Vertex work of the geometry stage: each vertex of a draw is read through
// stream 0, transformed once into the pool (a 16-entry direct-mapped cache
// saves repeated indices), given the selected variant's varyings and queued
// by pool index; full batches and the rest of every draw are flushed.
#include <cstdint>

#include "pipeline/fixed_math.h"
#include "pipeline/geometry_pipeline.h"
#include "pipeline/render_state.h"

namespace {

// Sums of 64-bit products wrap rather than overflow; one shift per sum.
uint64_t Product(int32_t a, int32_t b) {
    return static_cast<uint64_t>(int64_t{a} * b);
}
int32_t Shifted(uint64_t sum) {
    return static_cast<int32_t>(static_cast<int64_t>(sum) >> 16);
}

int32_t DotShifted(const int32_t* row, int32_t x, int32_t y, int32_t z, int32_t w) {
    return Shifted(Product(row[0], x) + Product(row[1], y) + Product(row[2], z) +
                   Product(row[3], w));
}

// Diffuse light from the untransformed normal: 0 facing away, 255.0 facing
// the light, so a unit normal spans the full intensity of the pixel rules.
// The light direction has three components only.
int32_t LightOf(const FixedVertex& s) {
    const int* l = lightDirection;
    int32_t d = Shifted(Product(l[0], s.nx) + Product(l[1], s.ny) + Product(l[2], s.nz));
    return (0x8000 + FixedMultiply(0x8000, d)) * 255;
}

template <int kFeatures>
void ShadeVertexOf(const FixedVertex& s, PipelineVertex* p) {
    const FixedMatrix& m = combinedMatrix;
    p->x = DotShifted(&m.m[0], s.x, s.y, s.z, kFixedOne);
    p->y = DotShifted(&m.m[4], s.x, s.y, s.z, kFixedOne);
    p->z = DotShifted(&m.m[8], s.x, s.y, s.z, kFixedOne);
    p->w = DotShifted(&m.m[12], s.x, s.y, s.z, kFixedOne);
    int32_t* out = p->varyings;
    if constexpr ((kFeatures & swr::kFeatureTex) != 0) {
        *out++ = s.u;
        *out++ = s.v;
    }
    if constexpr ((kFeatures & swr::kFeatureColor) != 0) {
        *out++ = s.r;
        *out++ = s.g;
        *out++ = s.b;
    }
    if constexpr ((kFeatures & swr::kFeatureLit) != 0) *out++ = LightOf(s);
}

}  // namespace

void GeometryPipeline::Draw(int newMode, int count, const int* indices) {
    mode = newMode;
    if (vertexRoutine) (this->*vertexRoutine)(count, indices);
}

void GeometryPipeline::DrawTriangles(int count, const int* indices) {
    Draw(kModeTriangles, count, indices);
}

void GeometryPipeline::DrawLines(int count, const int* indices) {
    Draw(kModeLines, count, indices);
}

void GeometryPipeline::DrawPoints(int count, const int* indices) {
    Draw(kModePoints, count, indices);
}

bool GeometryPipeline::QueueIndex(int poolIndex) {
    queue[queueCount++] = poolIndex;
    int batch = mode == kModeTriangles ? kTriangleBatch
                : mode == kModeLines   ? kLineBatch
                                       : kPointBatch;
    if (queueCount < batch) return false;
    Flush();
    return true;
}

void GeometryPipeline::Flush() {
    if (mode == kModeTriangles) {
        FlushTriangles();
    } else if (mode == kModeLines) {
        FlushLines();
    } else {
        FlushPoints();
    }
}

template <int kFeatures>
void GeometryPipeline::ProcessVerticesOf(int count, const int* indices) {
    struct CacheEntry {
        int vertex;
        int pool;
    } cache[kVertexCacheSize];
    for (CacheEntry& entry : cache) entry.vertex = -1;
    int n = 0;
    BeginBatch();
    const auto* base = static_cast<const unsigned char*>(streams[0].base);
    for (int i = 0; i < count; ++i) {
        int a = indices[i];
        CacheEntry& entry = cache[a & (kVertexCacheSize - 1)];
        if (entry.vertex != a) {
            const auto* s = reinterpret_cast<const FixedVertex*>(
                base + static_cast<std::ptrdiff_t>(a) * streams[0].stride);
            PipelineVertex* p = AllocateVertex();
            ShadeVertexOf<kFeatures>(*s, p);
            reciprocalW[n] = FixedReciprocal(p->w);
            reciprocalCount = n + 1;
            entry = {a, n++};
        }
        if (QueueIndex(entry.pool)) {
            n = 0;
            for (CacheEntry& e : cache) e.vertex = -1;
        }
    }
    Flush();
}

#define DEFINE_VERTEX_ROUTINE(suffix, features)                                     \
    void GeometryPipeline::ProcessVertices##suffix(int count, const int* indices) { \
        ProcessVerticesOf<features>(count, indices);                                \
    }
VERTEX_FEATURE_SETS(DEFINE_VERTEX_ROUTINE)
#undef DEFINE_VERTEX_ROUTINE
