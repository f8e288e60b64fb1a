// The raster routines of each shader variant, indexed by its feature mask,
// and the installers that make a variant the rasterizer's selected one.
#pragma once

#include "rasterizer/rasterizer.h"

namespace swr {

struct ShaderVariantRoutines {
    int varyingCount;
    RasterizerTemplateShaderBase::PointRoutine pointRoutine;
    RasterizerTemplateShaderBase::LineRoutine lineRoutine;
    RasterizerSubdivAffine::TriangleRoutine triangleRoutine;
    SpanRoutine spanRoutine;  // called only by the variant's own triangle routine
};

extern const ShaderVariantRoutines kShaderVariantTable[kShaderVariantCount];

// Each writes exactly the variant's row into its target.
void InstallLinePointRoutines(RasterizerTemplateShaderBase* rasterizer, int variant);
void InstallRasterRoutines(RasterizerSubdivAffine* rasterizer, int variant);

}  // namespace swr
