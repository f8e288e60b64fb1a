// Selecting a shader variant for drawing: the variant's vertex routine into
// the geometry pipeline and its raster routines into the rasterizer.
#pragma once

#include "pipeline/geometry_pipeline.h"
#include "rasterizer/rasterizer.h"

// The vertex routine of each variant, indexed by its feature mask; both
// variants of a depth pair share one.
extern const GeometryPipeline::VertexRoutine kVertexRoutineTable[swr::kShaderVariantCount];

void InstallShaderVariant(GeometryPipeline* pipeline, swr::RasterizerSubdivAffine* rasterizer,
                          int variant);
