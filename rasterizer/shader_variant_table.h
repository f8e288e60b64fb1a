// The routines of each shader variant, indexed by its feature mask, and the
// installers that make a variant the selected one.
#pragma once

#include "pipeline/geometry_pipeline.h"
#include "rasterizer/rasterizer.h"

namespace swr {

struct ShaderVariantRoutines {
    int varyingCount;
    GeometryPipeline::VertexRoutine vertexRoutine;
    RasterizerTemplateShaderBase::PointRoutine pointRoutine;
    RasterizerTemplateShaderBase::LineRoutine lineRoutine;
    RasterizerSubdivAffine::TriangleRoutine triangleRoutine;
    SpanRoutine spanRoutine;  // called only by the variant's own triangle routine
};

extern const ShaderVariantRoutines kShaderVariantTable[kShaderVariantCount];

// Each writes exactly the variant's row into its target.
void InstallLinePointRoutines(RasterizerTemplateShaderBase* rasterizer, int variant);
void InstallRasterRoutines(RasterizerSubdivAffine* rasterizer, int variant);
// The whole row: vertex routine into the pipeline, the rest into the rasterizer.
void InstallShaderVariant(GeometryPipeline* pipeline, RasterizerSubdivAffine* rasterizer,
                          int variant);

}  // namespace swr
