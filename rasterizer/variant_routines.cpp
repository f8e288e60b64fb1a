// The named routine of every family and variant, each an instance of its
// family's template.
#include "rasterizer/rasterizer.h"

namespace swr {

// The pixel work of the point, line, triangle and span drawers arrives with
// the drawers themselves; until then a selected routine draws nothing.
template <int kFeatures>
void RasterizerTemplateShaderBase::DrawPoint(const PipelineVertex*) {}

// Like the point body, it ignores both endpoints, so each RasterizeLine variant defined below
// returns without touching the raster.
template <int kFeatures>
void RasterizerTemplateShaderBase::DrawLine(const PipelineVertex*, const PipelineVertex*) {}

// Ignores all three vertices, so no triangle variant defined here reaches clipping, setup or a
// span routine.
template <int kFeatures>
void RasterizerSubdivAffine::DrawTriangle(const PipelineVertex*, const PipelineVertex*,
                                          const PipelineVertex*) {}

namespace {

// This empty body sits in an unnamed namespace, so it is local to this file and is the DrawSpan
// the macro below resolves to; each RasterizeSpan variant here returns without shading.
template <int kFeatures>
void DrawSpan(const TriangleEdge*, const TriangleEdge*, int, int) {}

}  // namespace

// For one variant, defines the named point, line, triangle and span entry points, each forwarding
// its arguments to its family's template with the variant's feature mask; vertexSuffix is not
// used.
#define DEFINE_VARIANT_ROUTINES(suffix, features, vertexSuffix)                                   \
    void RasterizerTemplateShaderBase::RasterizePoint##suffix(const PipelineVertex* p) {          \
        DrawPoint<features>(p);                                                                   \
    }                                                                                             \
    void RasterizerTemplateShaderBase::RasterizeLine##suffix(const PipelineVertex* a,             \
                                                             const PipelineVertex* b) {           \
        DrawLine<features>(a, b);                                                                 \
    }                                                                                             \
    void RasterizerSubdivAffine::RasterizeTriangle##suffix(                                       \
        const PipelineVertex* a, const PipelineVertex* b, const PipelineVertex* c) {              \
        DrawTriangle<features>(a, b, c);                                                          \
    }                                                                                             \
    void RasterizeSpan##suffix(const TriangleEdge* left, const TriangleEdge* right, int clipXMin, \
                               int clipXMax) {                                                    \
        DrawSpan<features>(left, right, clipXMin, clipXMax);                                      \
    }
// One expansion per variant in SHADER_VARIANTS, so a variant added there gets all four routines
// here.
SHADER_VARIANTS(DEFINE_VARIANT_ROUTINES)
#undef DEFINE_VARIANT_ROUTINES

}  // namespace swr
