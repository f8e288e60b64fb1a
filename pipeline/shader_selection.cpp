/*
 * Builds the table of per-variant vertex routines from the shared variant list, and installs one
 * variant's vertex and raster routines together.
 */
#include "pipeline/shader_selection.h"

#include "rasterizer/shader_variant_table.h"

constexpr GeometryPipeline::VertexRoutine kVertexRoutineTable[swr::kShaderVariantCount] = {
#define VERTEX_ROUTINE(suffix, features, vertexSuffix) &GeometryPipeline::ProcessVertices##vertexSuffix,
    SHADER_VARIANTS(VERTEX_ROUTINE)
#undef VERTEX_ROUTINE
};

void InstallShaderVariant(GeometryPipeline* pipeline, swr::RasterizerSubdivAffine* rasterizer,
                          int variant) {
    // variant indexes the table directly, so it must lie in [0, swr::kShaderVariantCount).
    pipeline->vertexRoutine = kVertexRoutineTable[variant];
    swr::InstallRasterRoutines(rasterizer, variant);
}
