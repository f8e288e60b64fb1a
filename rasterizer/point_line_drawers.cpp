// The point and line drawers of every variant, each an instance of its
// family's template.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "rasterizer/pixel_shading.h"
#include "rasterizer/rasterizer.h"

namespace swr {

namespace {

// One quantity stepped along a line: after k steps it has moved by
// floor(k x delta / length) exactly, by quotient, remainder and an error
// term, so no division happens per step.
struct LineStepper {
    int32_t value = 0;
    int32_t quot = 0;
    int32_t rem = 0;
    int32_t err = 0;

    LineStepper() = default;
    LineStepper(int32_t start, int32_t delta, int32_t length) : value(start) {
        FloorDivMod(delta, length, &quot, &rem);
    }

    void Step(int32_t length) {
        err += rem;
        value += quot;
        if (err >= length) {
            err -= length;
            value += 1;
        }
    }

    // The state after k further steps from a fresh start, in one go.
    void Skip(int64_t k, int32_t length) {
        int64_t total = int64_t{rem} * k;
        value += static_cast<int32_t>(static_cast<uint32_t>(quot) * static_cast<uint64_t>(k)) +
                 static_cast<int32_t>(total / length);
        err = static_cast<int32_t>(total % length);
    }
};

bool RowMasked(const RasterizerTemplateShaderBase& r, int y) {
    return ((y + r.scanlineOffset) & r.scanlineMask) != 0;
}

bool InsideClip(const RasterizerTemplateShaderBase& r, int x, int y) {
    return x >= r.clipXMin && x < r.clipXMax && y >= r.clipYMin && y < r.clipYMax;
}

}  // namespace

template <int kFeatures>
void RasterizerTemplateShaderBase::DrawPoint(const PipelineVertex* p) {
    int px = p->x >> 4;
    int py = p->y >> 4;
    if (!InsideClip(*this, px, py) || RowMasked(*this, py) || !CanShade<kFeatures>()) return;
    ShadePixel<kFeatures>(py * rasterPitch + px, static_cast<uint32_t>(p->z), p->varyings);
}

// Steps along the major axis; step k draws the minor coordinate, depth and
// varyings moved by floor(k x delta / L). The start pixel is not drawn, the
// end pixel is, with exactly the end's values.
template <int kFeatures>
void RasterizerTemplateShaderBase::DrawLine(const PipelineVertex* a, const PipelineVertex* b) {
    using L = VaryingLayout<kFeatures>;
    if (!CanShade<kFeatures>()) return;
    int x0 = a->x >> 4, y0 = a->y >> 4;
    int dx = (b->x >> 4) - x0, dy = (b->y >> 4) - y0;
    if (dx == 0 && dy == 0) return;
    bool xMajor = std::abs(dx) > std::abs(dy);
    int majorDelta = xMajor ? dx : dy;
    int length = std::abs(majorDelta);
    int dir = majorDelta > 0 ? 1 : -1;
    int major0 = xMajor ? x0 : y0;

    // Steps whose major coordinate lies outside the clip rectangle draw
    // nothing: skip them in one go rather than walk a far-off segment.
    int lo = xMajor ? clipXMin : clipYMin;
    int hi = xMajor ? clipXMax : clipYMax;
    int64_t first = dir > 0 ? int64_t{lo} - major0 : int64_t{major0} - (int64_t{hi} - 1);
    int64_t last = dir > 0 ? int64_t{hi} - 1 - major0 : int64_t{major0} - lo;
    first = std::max<int64_t>(first, 1);
    last = std::min<int64_t>(last, length);
    if (first > last) return;

    LineStepper minor(xMajor ? y0 : x0, xMajor ? dy : dx, length);
    LineStepper depth(a->z, static_cast<int32_t>(static_cast<uint32_t>(b->z) - a->z), length);
    LineStepper varying[L::kCount > 0 ? L::kCount : 1];
    for (int k = 0; k < L::kCount; ++k) {
        varying[k] = LineStepper(
            a->varyings[k],
            static_cast<int32_t>(static_cast<uint32_t>(b->varyings[k]) - a->varyings[k]), length);
    }
    minor.Skip(first - 1, length);
    if constexpr (L::kDepth) depth.Skip(first - 1, length);
    for (int k = 0; k < L::kCount; ++k) varying[k].Skip(first - 1, length);

    PixelShader<kFeatures> shader;
    int32_t values[L::kCount > 0 ? L::kCount : 1];
    for (int64_t step = first; step <= last; ++step) {
        minor.Step(length);
        if constexpr (L::kDepth) depth.Step(length);
        for (int k = 0; k < L::kCount; ++k) {
            varying[k].Step(length);
            values[k] = varying[k].value;
        }
        int major = major0 + dir * static_cast<int>(step);
        int x = xMajor ? major : minor.value;
        int y = xMajor ? minor.value : major;
        if (RowMasked(*this, y) || !InsideClip(*this, x, y)) continue;
        shader.Shade(y * rasterPitch + x, static_cast<uint32_t>(depth.value), values);
    }
}

#define DEFINE_POINT_AND_LINE(suffix, features, vertexSuffix)                            \
    void RasterizerTemplateShaderBase::RasterizePoint##suffix(const PipelineVertex* p) { \
        DrawPoint<features>(p);                                                          \
    }                                                                                    \
    void RasterizerTemplateShaderBase::RasterizeLine##suffix(const PipelineVertex* a,    \
                                                             const PipelineVertex* b) {  \
        DrawLine<features>(a, b);                                                        \
    }
SHADER_VARIANTS(DEFINE_POINT_AND_LINE)
#undef DEFINE_POINT_AND_LINE

}  // namespace swr
