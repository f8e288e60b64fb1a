// The perspective span routine of every variant.
#include "rasterizer/span_routines.h"

namespace swr {

// Each variant's named span routine forwards its edges and clip columns to DrawSpan with that
// variant's feature mask; vertexSuffix goes unused.
#define DEFINE_SPAN(suffix, features, vertexSuffix)                                               \
    void RasterizeSpan##suffix(const TriangleEdge* left, const TriangleEdge* right, int clipXMin, \
                               int clipXMax) {                                                    \
        DrawSpan<features>(left, right, clipXMin, clipXMax);                                      \
    }
// One expansion per listed shader variant, giving one RasterizeSpan function each.
SHADER_VARIANTS(DEFINE_SPAN)
#undef DEFINE_SPAN

}  // namespace swr
