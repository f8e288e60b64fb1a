// The triangle drawer of every variant. A drawer rejects what cannot give a
// pixel, forms the gradient of every interpolated value from one reciprocal
// of the doubled area, walks the three edges row by row with an exact
// integer stepper, and fills each row itself (affine) or through its span
// routine (perspective).
//
// Pixel (px, py) is sampled at its corner (16 px, 16 py) in 28.4. A sample
// is drawn when left crossing <= 16 px < right crossing and
// top.y <= 16 py < bottom.y, so triangles sharing an edge draw it once.
#include <algorithm>
#include <cstdint>

#include "pipeline/fixed_math.h"
#include "rasterizer/pixel_shading.h"
#include "rasterizer/rasterizer.h"
#include "rasterizer/span_routines.h"

namespace swr {

namespace {

// Close to 2^32 / area for an area of 16 or more: the reciprocal seed and two
// Newton steps kept at 8 more bits than the 16.16 form.
int32_t PreciseReciprocal(int32_t area) {
    int n = __builtin_clz(static_cast<uint32_t>(area));
    int i = (area >> (28 - n)) & 7;
    int32_t y = kReciprocalSeeds[i] * 4;
    y = n > 16 ? static_cast<int32_t>(static_cast<uint32_t>(y) << (n - 16)) : y >> (16 - n);
    for (int step = 0; step < 2; ++step) {
        int32_t t = 0x2000000 - static_cast<int32_t>((int64_t{area} * y) >> 8);
        y = static_cast<int32_t>((int64_t{y} * t) >> 24);
    }
    return y;
}

// Products and sums modulo 2^64, without signed overflow.
uint64_t Wide(int32_t a, int32_t b) {
    return static_cast<uint64_t>(int64_t{a} * b);
}

int32_t GradientOf(uint64_t numerator, int32_t negInv) {
    return static_cast<int32_t>(
        static_cast<int64_t>(numerator * static_cast<uint64_t>(int64_t{negInv})) >> 28);
}

// Which slots a variant interpolates, and the value of a slot at a vertex.
template <int kFeatures, bool kPerspective>
struct Slots {
    using L = VaryingLayout<kFeatures>;
    static constexpr int kFirstVarying = kPerspective ? kSpanVaryings : 1;
    static constexpr int kDepthSlot = kPerspective ? kSpanDepth : 0;
    static constexpr int kEnd = kFirstVarying + L::kCount;

    static constexpr bool Used(int slot) {
        if (slot == kDepthSlot) return L::kDepth;
        if (kPerspective && slot == kSpanInvW) return L::kCount > 0;
        return slot >= kFirstVarying && slot < kEnd;
    }

    static void AtVertex(const PipelineVertex* v, int32_t* out) {
        int32_t invW = 0;
        if constexpr (kPerspective && L::kCount > 0) {
            invW = FixedReciprocal(v->w);
            out[kSpanInvW] = invW;
        }
        out[kDepthSlot] = v->z;
        for (int k = 0; k < L::kCount; ++k) {
            out[kFirstVarying + k] =
                kPerspective ? FixedMultiply(v->varyings[k], invW) : v->varyings[k];
        }
    }
};

void StepEdge(TriangleEdge& e) {
    e.err += e.errStep;
    e.x += e.xStep;
    for (int s = 0; s < kTriangleValueSlots; ++s) e.values[s] += e.valueSteps[s];
    if (e.err >= e.errDen) {
        e.x += 1;
        e.err -= e.errDen;
        for (int s = 0; s < kTriangleValueSlots; ++s) e.values[s] += e.gradients->dx[s];
    }
    e.y += 1;
    e.rowsLeft -= 1;
}

// The state StepEdge reaches after rows steps, without walking them: the
// carries of the error term are counted in 64 bits.
void SkipEdgeRows(TriangleEdge& e, int rows) {
    if (rows <= 0) return;
    int64_t total = int64_t{e.err} + int64_t{e.errStep} * rows;
    uint32_t carries = static_cast<uint32_t>(total / e.errDen);
    uint32_t n = static_cast<uint32_t>(rows);
    e.err = static_cast<int32_t>(total % e.errDen);
    e.x = static_cast<int32_t>(static_cast<uint32_t>(e.x) + static_cast<uint32_t>(e.xStep) * n +
                               carries);
    for (int s = 0; s < kTriangleValueSlots; ++s) {
        e.values[s] = static_cast<int32_t>(static_cast<uint32_t>(e.values[s]) +
                                           static_cast<uint32_t>(e.valueSteps[s]) * n +
                                           static_cast<uint32_t>(e.gradients->dx[s]) * carries);
    }
    e.y += rows;
    e.rowsLeft -= rows;
}

// ceil(y / 16) with floor semantics for negative coordinates.
int CeilRow(int32_t y) {
    return static_cast<int32_t>((int64_t{y} + 15) >> 4);
}

// False for an edge taller than the 28.4 format can step (16 x rise past
// 32 bits, over 8 million rows): such a triangle is given up rather than
// walked with a wrapped denominator.
template <int kFeatures, bool kPerspective>
bool SetUpEdge(TriangleEdge& e, const PipelineVertex* s, const PipelineVertex* end,
               const TriangleGradients& g) {
    using S = Slots<kFeatures, kPerspective>;
    int firstRow = CeilRow(s->y);
    e.y = firstRow;
    e.rowsLeft = CeilRow(end->y) - firstRow;
    e.gradients = &g;
    if (e.rowsLeft <= 0) return true;
    int32_t run = end->x - s->x;
    int32_t rise = end->y - s->y;
    if (rise <= 0 || rise >= (1 << 27)) return false;
    e.errDen = 16 * rise;
    int32_t num = s->x * rise + 16 * firstRow * run - run * s->y + e.errDen - 1;
    FloorDivMod(num, e.errDen, &e.x, &e.err);
    FloorDivMod(16 * run, e.errDen, &e.xStep, &e.errStep);
    int32_t start[kTriangleValueSlots] = {};
    S::AtVertex(s, start);
    int32_t dxs = 16 * e.x - s->x;
    int32_t dys = 16 * firstRow - s->y;
    for (int slot = 0; slot < S::kEnd; ++slot) {
        if (!S::Used(slot)) continue;
        e.values[slot] = start[slot] + ((g.dx[slot] * dxs) >> 4) + ((g.dy[slot] * dys) >> 4);
        e.valueSteps[slot] = g.dx[slot] * e.xStep + g.dy[slot];
    }
    return true;
}

}  // namespace

template <int kFeatures>
void RasterizerSubdivAffine::DrawTriangle(const PipelineVertex* a, const PipelineVertex* b,
                                          const PipelineVertex* c) {
    if (!CanShade<kFeatures>()) return;
    int minX = std::min({a->x, b->x, c->x}), maxX = std::max({a->x, b->x, c->x});
    int minY = std::min({a->y, b->y, c->y}), maxY = std::max({a->y, b->y, c->y});
    if ((minX >> 4) >= clipXMax || (minY >> 4) >= clipYMax || (maxX >> 4) < clipXMin ||
        (maxY >> 4) < clipYMin) {
        return;
    }
    int32_t doubledArea = (a->x - b->x) * (c->y - a->y) - (a->y - b->y) * (c->x - a->x);
    if (doubledArea <= 15) return;
    bool perspective = perspectiveEnabled != 0 && doubledArea >= perspectiveMinArea;
    if (perspective) {
        DrawTriangleOnPath<kFeatures, true>(a, b, c, doubledArea);
    } else {
        DrawTriangleOnPath<kFeatures, false>(a, b, c, doubledArea);
    }
}

template <int kFeatures, bool kPerspective>
void RasterizerSubdivAffine::DrawTriangleOnPath(const PipelineVertex* a, const PipelineVertex* b,
                                                const PipelineVertex* c, int32_t doubledArea) {
    using S = Slots<kFeatures, kPerspective>;

    TriangleGradients g = {};
    if constexpr (VaryingLayout<kFeatures>::kCount > 0 || VaryingLayout<kFeatures>::kDepth) {
        int32_t negInv = -PreciseReciprocal(doubledArea);
        int32_t fa[kTriangleValueSlots] = {}, fb[kTriangleValueSlots] = {},
                fc[kTriangleValueSlots] = {};
        S::AtVertex(a, fa);
        S::AtVertex(b, fb);
        S::AtVertex(c, fc);
        for (int slot = 0; slot < S::kEnd; ++slot) {
            if (!S::Used(slot)) continue;
            int32_t ca = fc[slot] - fa[slot], ab = fa[slot] - fb[slot];
            uint64_t numX = Wide(a->y - b->y, ca) - Wide(ab, c->y - a->y);
            uint64_t numY = Wide(ab, c->x - a->x) - Wide(ca, a->x - b->x);
            g.dx[slot] = GradientOf(numX, negInv);
            g.dy[slot] = GradientOf(numY, negInv);
        }
    }

    // Sorted by y; the middle lies left of the long edge exactly when
    // (top, middle, bottom) is a rotation of (a, b, c).
    const PipelineVertex *top, *middle, *bottom;
    bool middleOnLeft;
    if (a->y < b->y) {
        if (a->y < c->y) {
            if (b->y < c->y)
                top = a, middle = b, bottom = c, middleOnLeft = true;
            else
                top = a, middle = c, bottom = b, middleOnLeft = false;
        } else {
            top = c, middle = a, bottom = b, middleOnLeft = true;
        }
    } else if (b->y < c->y) {
        if (a->y < c->y)
            top = b, middle = a, bottom = c, middleOnLeft = false;
        else
            top = b, middle = c, bottom = a, middleOnLeft = true;
    } else {
        top = c, middle = b, bottom = a, middleOnLeft = false;
    }

    TriangleEdge upper = {}, longEdge = {}, lower = {};
    if (!SetUpEdge<kFeatures, kPerspective>(upper, top, middle, g) ||
        !SetUpEdge<kFeatures, kPerspective>(longEdge, top, bottom, g) ||
        !SetUpEdge<kFeatures, kPerspective>(lower, middle, bottom, g)) {
        return;
    }

    TriangleEdge* shortEdges[2] = {&upper, &lower};
    for (TriangleEdge* shortEdge : shortEdges) {
        TriangleEdge& left = middleOnLeft ? *shortEdge : longEdge;
        TriangleEdge& right = middleOnLeft ? longEdge : *shortEdge;
        int rows = shortEdge->rowsLeft;
        // Rows above the clip rectangle are stepped over in one go; below
        // it nothing more can be drawn.
        int skip = static_cast<int>(
            std::clamp<int64_t>(int64_t{clipYMin} - shortEdge->y, 0, std::max(rows, 0)));
        SkipEdgeRows(left, skip);
        SkipEdgeRows(right, skip);
        for (rows -= skip; rows > 0; --rows) {
            int py = left.y;
            if (py >= clipYMax) return;
            if (((py + scanlineOffset) & scanlineMask) == 0 && py >= clipYMin) {
                if constexpr (kPerspective) {
                    DrawSpan<kFeatures>(&left, &right, clipXMin, clipXMax);
                } else {
                    DrawAffineRow<kFeatures>(left, right.x);
                }
            }
            StepEdge(left);
            StepEdge(right);
        }
    }
}

template <int kFeatures>
void RasterizerSubdivAffine::DrawAffineRow(const TriangleEdge& left, int rightX) {
    using S = Slots<kFeatures, false>;
    const int* dx = left.gradients->dx;
    int xEnd = std::min(rightX, clipXMax);
    int px = left.x;
    int32_t running[kTriangleValueSlots];
    for (int slot = 0; slot < kTriangleValueSlots; ++slot) running[slot] = left.values[slot];
    if (px < clipXMin) {
        for (int slot = 0; slot < S::kEnd; ++slot) running[slot] += dx[slot] * (clipXMin - px);
        px = clipXMin;
    }
    int base = left.y * rasterPitch;
    for (; px < xEnd; ++px) {
        ShadePixel<kFeatures>(base + px, static_cast<uint32_t>(running[0]), running + 1);
        for (int slot = 0; slot < S::kEnd; ++slot) running[slot] += dx[slot];
    }
}

#define DEFINE_TRIANGLE(suffix, features, vertexSuffix)                              \
    void RasterizerSubdivAffine::RasterizeTriangle##suffix(                          \
        const PipelineVertex* a, const PipelineVertex* b, const PipelineVertex* c) { \
        DrawTriangle<features>(a, b, c);                                             \
    }
SHADER_VARIANTS(DEFINE_TRIANGLE)
#undef DEFINE_TRIANGLE

}  // namespace swr
