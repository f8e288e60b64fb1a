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

// Floor division by a positive den, carried inline: the compiler's division
// gives the quotient and remainder that FloorDivMod's shift and subtract do.
void FloorDivide(int32_t num, int32_t den, int32_t* quot, int32_t* rem) {
    int32_t q = num / den, r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    *quot = q;
    *rem = r;
}

// ceil(y / 16) with floor semantics for negative coordinates.
int CeilRow(int32_t y) {
    return static_cast<int32_t>((int64_t{y} + 15) >> 4);
}

// The column where an edge crosses the current row: x moves by xStep per
// row, and by one more whenever err, growing by errStep, reaches errDen.
struct EdgeColumn {
    int32_t x, xStep, err, errStep, errDen;

    // True when the column moved one further than xStep.
    bool Step() {
        err += errStep;
        x += xStep;
        if (err < errDen) return false;
        x += 1;
        err -= errDen;
        return true;
    }

    // The state rows steps reach, in one go; answers how many of them
    // moved one further. The carries of the error term are counted in 64
    // bits.
    uint32_t Skip(int rows) {
        int64_t total = int64_t{err} + int64_t{errStep} * rows;
        uint32_t carries = static_cast<uint32_t>(total / errDen);
        err = static_cast<int32_t>(total % errDen);
        x = static_cast<int32_t>(static_cast<uint32_t>(x) +
                                 static_cast<uint32_t>(xStep) * static_cast<uint32_t>(rows) +
                                 carries);
        return carries;
    }
};

// An edge from its upper to its lower vertex: the rows it spans and its
// column on the first of them.
struct EdgeSpan {
    int firstRow;
    int rows;
    EdgeColumn column;
};

// x is ceil(X / 16) exactly, X the edge's abscissa on the first row's
// sample line. False for an edge taller than the 28.4 format can step (16 x
// rise past 32 bits, over 8 million rows): such a triangle is given up
// rather than walked with a wrapped denominator.
//
// This and the other helpers of the walk are inlined into the drawer: one
// called apart would pass the edge state through memory, stored a field at
// a time and loaded back several at once, which store forwarding cannot
// serve, and the stall costs more than the rest of a small triangle's setup.
[[gnu::always_inline]] inline bool SetUpSpan(EdgeSpan& span, const PipelineVertex* s,
                                            const PipelineVertex* e) {
    span.firstRow = CeilRow(s->y);
    span.rows = CeilRow(e->y) - span.firstRow;
    EdgeColumn& c = span.column;
    if (span.rows <= 0) {
        // Never walked; set all the same.
        c.x = c.xStep = c.err = c.errStep = 0;
        c.errDen = 1;
        return true;
    }
    int32_t run = e->x - s->x;
    int32_t rise = e->y - s->y;
    if (rise <= 0 || rise >= (1 << 27)) return false;
    c.errDen = 16 * rise;
    int32_t num = s->x * rise + 16 * span.firstRow * run - run * s->y + c.errDen - 1;
    FloorDivide(num, c.errDen, &c.x, &c.err);
    FloorDivide(16 * run, c.errDen, &c.xStep, &c.errStep);
    return true;
}

// A left edge: its column and the values at its pixel, which move by their
// row steps, and by one column's gradient more on a carry.
template <int kSlots>
struct LeftEdge {
    EdgeColumn column;
    int32_t values[kSlots];
    int32_t steps[kSlots];
    const TriangleGradients* gradients;

    void Step() {
        for (int s = 0; s < kSlots; ++s) values[s] += steps[s];
        if (column.Step()) {
            for (int s = 0; s < kSlots; ++s) values[s] += gradients->dx[s];
        }
    }

    void Skip(int rows) {
        uint32_t carries = column.Skip(rows);
        for (int s = 0; s < kSlots; ++s) {
            values[s] = static_cast<int32_t>(static_cast<uint32_t>(values[s]) +
                                             static_cast<uint32_t>(steps[s]) *
                                                 static_cast<uint32_t>(rows) +
                                             static_cast<uint32_t>(gradients->dx[s]) * carries);
        }
    }
};

// The left edge of a span from vertex s: the values at its first pixel are
// s's plus the gradients times the 28.4 offsets to that pixel's sample
// point, each product shifted on its own.
template <int kFeatures, bool kPerspective, int kSlots = Slots<kFeatures, kPerspective>::kEnd>
[[gnu::always_inline]] inline LeftEdge<kSlots> StartLeftEdge(const EdgeSpan& span,
                                                             const PipelineVertex* s,
                                                             const TriangleGradients& g) {
    using S = Slots<kFeatures, kPerspective>;
    LeftEdge<kSlots> left;
    left.column = span.column;
    left.gradients = &g;
    int32_t start[kTriangleValueSlots];
    S::AtVertex(s, start);
    int32_t dxs = 16 * span.column.x - s->x;
    int32_t dys = 16 * span.firstRow - s->y;
    for (int slot = 0; slot < kSlots; ++slot) {
        bool used = S::Used(slot);
        left.values[slot] =
            used ? start[slot] + ((g.dx[slot] * dxs) >> 4) + ((g.dy[slot] * dys) >> 4) : 0;
        left.steps[slot] = used ? g.dx[slot] * span.column.xStep + g.dy[slot] : 0;
    }
    return left;
}

// The rasterizer's clip rectangle and row mask, read once per triangle.
struct RowClip {
    int xMin, xMax, yMin, yMax;
    int scanlineOffset, scanlineMask;
};

// Columns left.x up to, not including, rightX of row y, clipped, with the
// values stepped pixel by pixel from the left edge's.
template <int kFeatures, int kSlots>
[[gnu::always_inline]] inline void DrawAffineRow(const LeftEdge<kSlots>& left, int rightX, int y,
                                                 const RowClip& clip,
                                                 const PixelShader<kFeatures>& shader) {
    const int* dx = left.gradients->dx;
    int xEnd = std::min(rightX, clip.xMax);
    int px = left.column.x;
    int32_t running[kSlots];
    for (int slot = 0; slot < kSlots; ++slot) running[slot] = left.values[slot];
    if (px < clip.xMin) {
        for (int slot = 0; slot < kSlots; ++slot) running[slot] += dx[slot] * (clip.xMin - px);
        px = clip.xMin;
    }
    ptrdiff_t base = ptrdiff_t{y} * rasterPitch;
    for (ptrdiff_t index = base + px, end = base + xEnd; index < end; ++index) {
        shader.Shade(index, static_cast<uint32_t>(running[0]), running + 1);
        for (int slot = 0; slot < kSlots; ++slot) running[slot] += dx[slot];
    }
}

// Walks `rows` rows from row y between the two edges, both stepped through
// every row whether drawn or not. Rows above the clip rectangle are stepped
// over in one go; false once a row lies below it, where nothing more can be
// drawn.
template <int kFeatures, bool kPerspective, int kSlots = Slots<kFeatures, kPerspective>::kEnd>
[[gnu::always_inline]] inline bool WalkRows(LeftEdge<kSlots>& left, EdgeColumn& right, int y,
                                            int rows, const RowClip& clip,
                                            const PixelShader<kFeatures>& shader) {
    int skip = static_cast<int>(std::clamp<int64_t>(int64_t{clip.yMin} - y, 0, rows));
    if (skip > 0) {
        left.Skip(skip);
        right.Skip(skip);
        y += skip;
        rows -= skip;
    }
    // From here on every row lies at or below clip.yMin.
    bool pastBottom = int64_t{y} + rows > clip.yMax;
    int end = pastBottom ? clip.yMax : y + rows;
    for (; y < end; ++y) {
        if (((y + clip.scanlineOffset) & clip.scanlineMask) == 0) {
            if constexpr (kPerspective) {
                // The span routine reads the row as edge records.
                TriangleEdge l, r;
                l.x = left.column.x;
                l.y = y;
                for (int s = 0; s < kSlots; ++s) l.values[s] = left.values[s];
                l.gradients = left.gradients;
                r.x = right.x;
                DrawSpan<kFeatures>(&l, &r, clip.xMin, clip.xMax);
            } else {
                DrawAffineRow<kFeatures>(left, right.x, y, clip, shader);
            }
        }
        left.Step();
        right.Step();
    }
    return !pastBottom;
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

    // Only the path's slots are set; slots it does not use stay 0.
    TriangleGradients g;
    for (int slot = 0; slot < S::kEnd; ++slot) g.dx[slot] = g.dy[slot] = 0;
    if constexpr (VaryingLayout<kFeatures>::kCount > 0 || VaryingLayout<kFeatures>::kDepth) {
        int32_t negInv = -PreciseReciprocal(doubledArea);
        int32_t fa[kTriangleValueSlots], fb[kTriangleValueSlots], fc[kTriangleValueSlots];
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

    EdgeSpan upper, longSpan, lower;
    if (!SetUpSpan(upper, top, middle) || !SetUpSpan(longSpan, top, bottom) ||
        !SetUpSpan(lower, middle, bottom)) {
        return;
    }
    // The long edge spans the rows of both halves.
    if (longSpan.rows <= 0) return;

    // The long edge bounds the rows on the right when the middle lies left
    // of it; only left edges carry values.
    const RowClip clip = {clipXMin, clipXMax, clipYMin, clipYMax, scanlineOffset, scanlineMask};
    PixelShader<kFeatures> shader;
    constexpr auto Walk = WalkRows<kFeatures, kPerspective>;
    constexpr auto Start = StartLeftEdge<kFeatures, kPerspective>;
    if (middleOnLeft) {
        EdgeColumn right = longSpan.column;
        if (upper.rows > 0) {
            auto left = Start(upper, top, g);
            if (!Walk(left, right, upper.firstRow, upper.rows, clip, shader)) return;
        }
        if (lower.rows > 0) {
            auto left = Start(lower, middle, g);
            Walk(left, right, lower.firstRow, lower.rows, clip, shader);
        }
    } else {
        auto left = Start(longSpan, top, g);
        if (upper.rows > 0) {
            EdgeColumn right = upper.column;
            if (!Walk(left, right, upper.firstRow, upper.rows, clip, shader)) return;
        }
        if (lower.rows > 0) {
            EdgeColumn right = lower.column;
            Walk(left, right, lower.firstRow, lower.rows, clip, shader);
        }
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
