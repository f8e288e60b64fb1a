// Clipping in homogeneous clip space against the six planes |x|, |y|, |z|
// <= w, projection to 28.4 screen coordinates, culling by signed area, and
// the hand-over to the rasterizer.
#include <algorithm>
#include <cstdint>

#include "pipeline/fixed_math.h"
#include "pipeline/geometry_pipeline.h"
#include "rasterizer/rasterizer.h"

namespace {

// Planes pair up per axis, x, then y, then z: an even index k tests c <= w and the odd one tests c
// >= -w.
constexpr int kPlaneCount = 6;
// A convex polygon gains at most one vertex per plane; the room beyond
// that absorbs what rounding can add before a polygon is given up.
constexpr int kMaxPolygon = 16;

// Goes through unsigned arithmetic so that overflow on extreme coordinates wraps instead of being
// undefined.
int32_t Difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t Sum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Signed distance to plane k; inside when 0 or more.
int32_t Distance(const PipelineVertex& v, int plane) {
    int32_t c = plane < 2 ? v.x : plane < 4 ? v.y : v.z;
    return plane % 2 == 0 ? Difference(v.w, c) : Sum(v.w, c);
}

// Bit k is set when the vertex lies outside plane k; zero means inside all six.
int Outcode(const PipelineVertex& v) {
    int code = 0;
    for (int k = 0; k < kPlaneCount; ++k) {
        if (Distance(v, k) < 0) code |= 1 << k;
    }
    return code;
}

// dFrom / (dFrom - dTo) as an 8.24 fraction.
int CutFraction(int32_t dFrom, int32_t dTo) {
    // Example: dFrom -1 and dTo 3 give -1 / -4, a quarter, which is 0x400000 in 8.24.
    int32_t r = FixedReciprocal(Difference(dFrom, dTo));
    return static_cast<int32_t>((int64_t{dFrom} * r) >> 8);
}

int Lerp(int32_t from, int32_t to, int t) {
    // t is measured from the from end: with t 0x400000, a quarter, from 0 and to 100 give 25.
    return Sum(from, static_cast<int32_t>((int64_t{t} * Difference(to, from)) >> 24));
}

}  // namespace

// Returns the pool index of the new vertex, or -1 when the pool is full; callers treat -1 as a
// dropped primitive.
int GeometryPipeline::AppendClipVertex(int t, int from, int to) {
    // A pool that is full drops the primitive rather than overrun.
    if (poolCount >= kPipelinePoolSize) return -1;
    const PipelineVertex& a = pool[from];
    const PipelineVertex& b = pool[to];
    PipelineVertex& out = *AllocateVertex();
    out.x = Lerp(a.x, b.x, t);
    out.y = Lerp(a.y, b.y, t);
    out.z = Lerp(a.z, b.z, t);
    out.w = Lerp(a.w, b.w, t);
    int varyings = std::clamp(rasterizer->GetVaryingCount(), 0, 8);
    for (int k = 0; k < varyings; ++k) out.varyings[k] = Lerp(a.varyings[k], b.varyings[k], t);
    return poolCount - 1;
}

namespace {

// The planes some record of the batch lies beyond. Most batches lie wholly
// inside, which one OR of all the distances tells before any plane is
// looked at.
int BatchOutcode(const PipelineVertex* pool, int poolCount) {
    uint32_t any = 0;
    for (int i = 0; i < poolCount; ++i) {
        const PipelineVertex& v = pool[i];
        // A negative distance sets the sign bit, so the top bit of the OR tells whether any record
        // lies outside any plane.
        any |= static_cast<uint32_t>(Difference(v.w, v.x) | Sum(v.w, v.x) | Difference(v.w, v.y) |
                                     Sum(v.w, v.y) | Difference(v.w, v.z) | Sum(v.w, v.z));
    }
    if ((any >> 31) == 0) return 0;
    int g = 0;
    for (int i = 0; i < poolCount; ++i) g |= Outcode(pool[i]);
    return g;
}

}  // namespace

// Each triangle is clipped on its own, one plane after another, into a convex polygon that is then
// fanned back into triangles.
void GeometryPipeline::ClipTriangles() {
    int planes = BatchOutcode(pool, poolCount);
    if (planes == 0) return;
    // Taken before the loop so that fan triangles appended to the queue below are not clipped
    // again.
    int triangles = queueCount;
    for (int first = 0; first + 2 < triangles; first += 3) {
        int polygon[kMaxPolygon] = {queue[first], queue[first + 1], queue[first + 2]};
        int count = 3;
        queue[first] = queue[first + 1] = queue[first + 2] = -1;
        for (int k = 0; k < kPlaneCount && count >= 3; ++k) {
            if ((planes & (1 << k)) == 0) continue;
            int out[kMaxPolygon];
            int outCount = 0;
            bool overflow = false;
            auto emit = [&](int vertex) {
                // A failed allocation (-1) or a polygon larger than kMaxPolygon sets overflow,
                // which empties the polygon and drops the triangle.
                overflow = overflow || vertex < 0 || outCount == kMaxPolygon;
                if (!overflow) out[outCount++] = vertex;
            };
            for (int i = 0; i < count && !overflow; ++i) {
                int a = polygon[i], b = polygon[(i + 1) % count];
                int32_t da = Distance(pool[a], k), db = Distance(pool[b], k);
                if (da >= 0) emit(a);
                // The edge is cut where its two ends differ in lying strictly inside.
                if ((da > 0) != (db > 0)) {
                    // From the outside end toward the inside one.
                    bool fromA = da <= 0;
                    int32_t dFrom = fromA ? da : db, dTo = fromA ? db : da;
                    emit(AppendClipVertex(CutFraction(dFrom, dTo), fromA ? a : b, fromA ? b : a));
                }
            }
            count = overflow ? 0 : outCount;
            std::copy(out, out + count, polygon);
        }
        if (count < 3) continue;
        queue[first] = polygon[0];
        queue[first + 1] = polygon[1];
        queue[first + 2] = polygon[2];
        // Fans from vertex 0: a pentagon 0..4 keeps 0,1,2 in place and appends 0,2,3 and 0,3,4,
        // stopping when the queue is full.
        for (int i = 3; i < count && queueCount + 3 <= kIndexQueueSize; ++i) {
            queue[queueCount++] = polygon[0];
            queue[queueCount++] = polygon[i - 1];
            queue[queueCount++] = polygon[i];
        }
    }
}

// t0 and t1 keep the largest fractions cut off the a end and the b end across all planes.
void GeometryPipeline::ClipLines() {
    int planes = BatchOutcode(pool, poolCount);
    if (planes == 0) return;
    for (int first = 0; first + 1 < queueCount; first += 2) {
        int a = queue[first], b = queue[first + 1];
        queue[first] = queue[first + 1] = -1;
        int t0 = 0, t1 = 0;
        bool dropped = false;
        for (int k = 0; k < kPlaneCount && !dropped; ++k) {
            if ((planes & (1 << k)) == 0) continue;
            int32_t da = Distance(pool[a], k), db = Distance(pool[b], k);
            if (da < 0 && db < 0) {
                dropped = true;
            } else {
                if (da < 0) t0 = std::max(t0, CutFraction(da, db));
                if (db < 0) t1 = std::max(t1, CutFraction(db, da));
                // 0xFFFFFF is just under one in 8.24, so cuts of 0.6 from a and 0.5 from b leave
                // nothing of the line.
                dropped = t0 + t1 > 0xFFFFFF;
            }
        }
        if (dropped) continue;
        // Only an endpoint that is outside gets a new vertex, and t1 is measured from b toward a;
        // a full pool leaves both slots at -1.
        int newA = Outcode(pool[a]) != 0 ? AppendClipVertex(t0, a, b) : a;
        int newB = Outcode(pool[b]) != 0 ? AppendClipVertex(t1, b, a) : b;
        if (newA < 0 || newB < 0) continue;
        queue[first] = newA;
        queue[first + 1] = newB;
    }
}

void GeometryPipeline::ClipPoints() {
    if (BatchOutcode(pool, poolCount) == 0) return;
    for (int i = 0; i < queueCount; ++i) {
        // Points are not cut: a point outside any plane is simply dropped.
        if (queue[i] >= 0 && Outcode(pool[queue[i]]) != 0) queue[i] = -1;
    }
}

void GeometryPipeline::ProjectRecord(int index) {
    PipelineVertex& v = pool[index];
    // A reciprocal of w already stored for the record is reused; records at reciprocalCount or
    // beyond compute their own.
    int32_t r = index < reciprocalCount ? reciprocalW[index] : FixedReciprocal(v.w);
    int32_t x = FixedMultiply(v.x, r), y = FixedMultiply(v.y, r), z = FixedMultiply(v.z, r);
    v.x = Sum(centerX, x * halfWidth) >> 12;
    // y is subtracted from the centre so that clip-space up becomes screen down.
    v.y = Difference(centerY, y * halfHeight) >> 12;
    v.z = Sum(depthCenter, FixedMultiply(z, depthHalfRange));
}

void GeometryPipeline::ProjectVertices() {
    // A record shared by several primitives must be divided by w only once, because a second pass
    // would project coordinates that are already projected.
    bool projected[kPipelinePoolSize] = {};
    for (int i = 0; i < queueCount; ++i) {
        int index = queue[i];
        if (index < 0 || projected[index]) continue;
        projected[index] = true;
        ProjectRecord(index);
    }
}

void GeometryPipeline::ClipAndProject(void (GeometryPipeline::*clip)()) {
    if (BatchOutcode(pool, poolCount) == 0) {
        // Nothing to clip, and the vertex routines queue every record they
        // make: the whole pool is what the queue references.
        for (int i = 0; i < poolCount; ++i) ProjectRecord(i);
        return;
    }
    (this->*clip)();
    ProjectVertices();
}

void GeometryPipeline::FlushTriangles() {
    ClipAndProject(&GeometryPipeline::ClipTriangles);
    for (int first = 0; first + 2 < queueCount; first += 3) {
        // A first slot of -1 marks a triangle that clipping dropped.
        if (queue[first] < 0) continue;
        const PipelineVertex* q0 = &pool[queue[first]];
        const PipelineVertex* q1 = &pool[queue[first + 1]];
        const PipelineVertex* q2 = &pool[queue[first + 2]];
        // Twice the signed screen area: its sign gives the winding, and a triangle with zero area
        // falls to the second branch.
        int32_t area = (q2->y - q1->y) * (q0->x - q1->x) - (q0->y - q1->y) * (q2->x - q1->x);
        if (area > 0) {
            if (cullMode != kCullCounterClockwise) rasterizer->RasterizeTriangle(q0, q1, q2);
        } else if (cullMode != kCullClockwise) {
            // Reversed so that the rasterizer receives the same winding as in the first branch.
            rasterizer->RasterizeTriangle(q2, q1, q0);
        }
    }
    EmptyBatch();
}

void GeometryPipeline::FlushLines() {
    ClipAndProject(&GeometryPipeline::ClipLines);
    for (int first = 0; first + 1 < queueCount; first += 2) {
        if (queue[first] < 0) continue;
        rasterizer->RasterizeLine(&pool[queue[first]], &pool[queue[first + 1]]);
    }
    EmptyBatch();
}

void GeometryPipeline::FlushPoints() {
    ClipAndProject(&GeometryPipeline::ClipPoints);
    for (int i = 0; i < queueCount; ++i) {
        if (queue[i] >= 0) rasterizer->RasterizePoint(&pool[queue[i]]);
    }
    EmptyBatch();
}
