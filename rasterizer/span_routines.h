// One triangle row with perspective-correct varyings. The row is cut into
// segments of 16 pixels; at both ends of each segment 1/w is turned back
// into w and the varyings made exact, and inside a segment they step
// linearly. Depth is already divided by w and steps linearly throughout.
#pragma once

#include <cstdint>

#include "pipeline/fixed_math.h"
#include "rasterizer/pixel_shading.h"
#include "rasterizer/rasterizer.h"

namespace swr {

constexpr int kSpanSegment = 16;

// Slots of a perspective row: 1/w, z, then each varying times 1/w.
constexpr int kSpanInvW = 0;
constexpr int kSpanDepth = 1;
constexpr int kSpanVaryings = 2;

// Truncates toward zero, as the handheld's shift with correction does.
inline int32_t DivideBy16(int32_t v) {
    return v / 16;
}

template <int kFeatures>
void DrawSpan(const TriangleEdge* left, const TriangleEdge* right, int clipXMin, int clipXMax) {
    using L = VaryingLayout<kFeatures>;
    const int* dx = left->gradients->dx;
    int end = right->x < clipXMax ? right->x : clipXMax;
    int x = left->x;
    int32_t q = left->values[kSpanInvW];
    uint32_t z = static_cast<uint32_t>(left->values[kSpanDepth]);
    int32_t p[L::kCount > 0 ? L::kCount : 1];
    for (int k = 0; k < L::kCount; ++k) p[k] = left->values[kSpanVaryings + k];
    if (x < clipXMin) {
        int32_t skip = clipXMin - x;
        q += dx[kSpanInvW] * skip;
        z += static_cast<uint32_t>(dx[kSpanDepth]) * static_cast<uint32_t>(skip);
        for (int k = 0; k < L::kCount; ++k) p[k] += dx[kSpanVaryings + k] * skip;
        x = clipXMin;
    }
    if (x >= end) return;
    int base = left->y * rasterPitch;
    PixelShader<kFeatures> shader;

    // Draws n columns from x; the segment ends where 1/w has moved by n
    // gradients, and the varyings step linearly between the exact ends.
    auto segment = [&](int n, auto divide) {
        int32_t cur[L::kCount > 0 ? L::kCount : 1];
        int32_t step[L::kCount > 0 ? L::kCount : 1];
        if constexpr (L::kCount > 0) {
            int32_t w0 = FixedReciprocal(q);
            int32_t w1 = FixedReciprocal(q + n * dx[kSpanInvW]);
            for (int k = 0; k < L::kCount; ++k) {
                int32_t start = FixedMultiply(p[k], w0);
                int32_t finish = FixedMultiply(p[k] + n * dx[kSpanVaryings + k], w1);
                cur[k] = start;
                step[k] = divide(finish - start);
            }
        }
        uint32_t depth = z;
        uint32_t depthStep = 0;
        if constexpr (L::kDepth) depthStep = static_cast<uint32_t>(divide(n * dx[kSpanDepth]));
        for (int c = 0; c < n; ++c) {
            shader.Shade(base + x + c, depth, cur);
            depth += depthStep;
            for (int k = 0; k < L::kCount; ++k) cur[k] += step[k];
        }
        x += n;
        q += n * dx[kSpanInvW];
        z += static_cast<uint32_t>(n) * static_cast<uint32_t>(dx[kSpanDepth]);
        for (int k = 0; k < L::kCount; ++k) p[k] += n * dx[kSpanVaryings + k];
    };

    while (end - x >= kSpanSegment) segment(kSpanSegment, DivideBy16);
    int n = end - x;
    if (n == 0) return;
    int32_t reciprocal = FixedReciprocal(n * 65536);
    segment(n, [reciprocal](int32_t v) { return FixedMultiply(v, reciprocal); });
}

}  // namespace swr
