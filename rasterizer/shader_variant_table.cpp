/*
 * Builds one routine row per variant in SHADER_VARIANTS order and copies a row into a rasterizer
 * to select that variant.
 */
#include "rasterizer/shader_variant_table.h"

namespace swr {

// Constant-initialised: the table is complete before anything can use it.
constexpr ShaderVariantRoutines kShaderVariantTable[kShaderVariantCount] = {
#define VARIANT_ROW(suffix, features, vertexSuffix)         \
    {VaryingCountOf(features),                              \
     &RasterizerTemplateShaderBase::RasterizePoint##suffix, \
     &RasterizerTemplateShaderBase::RasterizeLine##suffix,  \
     &RasterizerSubdivAffine::RasterizeTriangle##suffix,    \
     &RasterizeSpan##suffix},
    SHADER_VARIANTS(VARIANT_ROW)
#undef VARIANT_ROW
};

// A row's position must equal its feature mask because the installers index by variant;
// compilation fails if a variant is listed out of order.
#define CHECK_VARIANT_ORDER(suffix, features, vertexSuffix)     \
    static_assert(kShaderVariantTable[features].pointRoutine == \
                  &RasterizerTemplateShaderBase::RasterizePoint##suffix);
SHADER_VARIANTS(CHECK_VARIANT_ORDER)
#undef CHECK_VARIANT_ORDER

void InstallLinePointRoutines(RasterizerTemplateShaderBase* rasterizer, int variant) {
    const ShaderVariantRoutines& row = kShaderVariantTable[variant];
    rasterizer->varyingCount = row.varyingCount;
    rasterizer->lineRoutine = row.lineRoutine;
    rasterizer->pointRoutine = row.pointRoutine;
}

// Shares the point and line installer, then adds the triangle routine from the same row.
void InstallRasterRoutines(RasterizerSubdivAffine* rasterizer, int variant) {
    InstallLinePointRoutines(rasterizer, variant);
    rasterizer->triangleRoutine = kShaderVariantTable[variant].triangleRoutine;
}

}  // namespace swr
