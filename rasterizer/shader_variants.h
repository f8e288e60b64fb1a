// The 16 shader variants: every combination of texture, vertex colour,
// lighting and depth test. A variant's index is its feature mask, and each
// routine family has one member per variant, named by the family and the
// variant's suffix (RasterizeTriangle and TexColorLitDepth make
// RasterizeTriangleTexColorLitDepth; the families are RasterizePoint,
// RasterizeLine, RasterizeTriangle, RasterizeSpan and ProcessVertices). The
// vertex routines do not depend on the depth test, so both variants of a pair
// share one.
#pragma once

namespace swr {

constexpr int kFeatureDepth = 1;
constexpr int kFeatureLit = 2;
constexpr int kFeatureColor = 4;
constexpr int kFeatureTex = 8;
constexpr int kShaderVariantCount = 16;

// u, v for Tex; r, g, b for Color; light for Lit.
constexpr int VaryingCountOf(int features) {
    return ((features & kFeatureTex) ? 2 : 0) + ((features & kFeatureColor) ? 3 : 0) +
           ((features & kFeatureLit) ? 1 : 0);
}

}  // namespace swr

// X(suffix, feature mask, suffix of the vertex routine)
#define SHADER_VARIANTS(X)          \
    X(Plain, 0, Plain)              \
    X(Depth, 1, Plain)              \
    X(Lit, 2, Lit)                  \
    X(LitDepth, 3, Lit)             \
    X(Color, 4, Color)              \
    X(ColorDepth, 5, Color)         \
    X(ColorLit, 6, ColorLit)        \
    X(ColorLitDepth, 7, ColorLit)   \
    X(Tex, 8, Tex)                  \
    X(TexDepth, 9, Tex)             \
    X(TexLit, 10, TexLit)           \
    X(TexLitDepth, 11, TexLit)      \
    X(TexColor, 12, TexColor)       \
    X(TexColorDepth, 13, TexColor)  \
    X(TexColorLit, 14, TexColorLit) \
    X(TexColorLitDepth, 15, TexColorLit)

// X(suffix, feature mask): the eight feature sets of the vertex routines.
#define VERTEX_FEATURE_SETS(X) \
    X(Plain, 0)                \
    X(Lit, 2)                  \
    X(Color, 4)                \
    X(ColorLit, 6)             \
    X(Tex, 8)                  \
    X(TexLit, 10)              \
    X(TexColor, 12)            \
    X(TexColorLit, 14)
