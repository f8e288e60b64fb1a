/*
 * Checks the software rasterizer's helpers against tables of expected values: floored division
 * with remainder, clip-rectangle clamping, a default rasterizer with no routines selected, and the
 * shader-variant table. Each variant index is installed in turn, and the rasterizer's routine
 * pointers and varying count are compared with that variant's table row.
 */
#include "rasterizer/rasterizer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "rasterizer/shader_variant_table.h"

namespace swr {
namespace {

TEST(FloorDivMod, RoundsTowardMinusInfinity) {
    // Each row is numerator, denominator, expected quotient and expected remainder; e.g. INT_MIN /
    // 3 is about -715827882.67, floored to -715827883, and since -715827883 * 3 is INT_MIN - 1 the
    // remainder is 1.
    const int cases[][4] = {{-7, 2, -4, 1},
                            {-6, 2, -3, 0},
                            {7, 2, 3, 1},
                            {0, 5, 0, 0},
                            {INT_MIN, 1, INT_MIN, 0},
                            {INT_MAX, 1, INT_MAX, 0},
                            {INT_MIN, 3, -715827883, 1},
                            {-1, INT_MAX, -1, INT_MAX - 1}};
    for (const auto& c : cases) {
        // Outputs start at a value no row expects, so an output left unwritten fails.
        int quot = 12345, rem = 12345;
        FloorDivMod(c[0], c[1], &quot, &rem);
        EXPECT_EQ(quot, c[2]) << c[0] << " / " << c[1];
        EXPECT_EQ(rem, c[3]) << c[0] << " / " << c[1];
    }
    // libm's floor of the exact double quotient is the oracle.
    for (long long num = -3000000000LL; num < 3000000000LL; num += 9999991) {
        for (int den : {1, 2, 3, 16, 255, 4096, 99991, 1 << 30, INT_MAX}) {
            // The numerator sweep runs past the int range on both sides, and clamping turns those
            // steps into repeated INT_MIN and INT_MAX cases.
            int n =
                static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, num)));
            int quot, rem;
            FloorDivMod(n, den, &quot, &rem);
            ASSERT_EQ(quot, std::floor(static_cast<double>(n) / den)) << n << " / " << den;
            // Checked in long long because quot * den can exceed the int range when den is large.
            ASSERT_EQ(rem, static_cast<long long>(n) - static_cast<long long>(quot) * den);
        }
    }
}

TEST(Rasterizer, ClipRectangle) {
    // Rows are x, y, width, height, then the expected min and max corners: mins clamp to 0 and
    // maxes are origin plus size clamped to 0, so -10 + 100 gives 90 and 10 - 30 gives 0, even
    // below the min of 10.
    const int cases[][8] = {{0, 0, 320, 240, 0, 0, 320, 240},
                            {-5, 0, 3, 10, 0, 0, 0, 10},
                            {-10, -20, 100, 50, 0, 0, 90, 30},
                            {10, 20, -30, -40, 10, 20, 0, 0}};
    RasterizerSubdivAffine rasterizer;
    for (const auto& c : cases) {
        rasterizer.SetClipRect(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(rasterizer.clipXMin, c[4]);
        EXPECT_EQ(rasterizer.clipYMin, c[5]);
        EXPECT_EQ(rasterizer.clipXMax, c[6]);
        EXPECT_EQ(rasterizer.clipYMax, c[7]);
    }
}

// A fresh rasterizer has perspective on and no varyings, and drawing zeroed vertices before any
// routine is installed only has to return.
TEST(Rasterizer, NothingSelectedDrawsNothing) {
    RasterizerSubdivAffine rasterizer;
    EXPECT_EQ(rasterizer.perspectiveEnabled, 1);
    EXPECT_EQ(rasterizer.GetVaryingCount(), 0);
    PipelineVertex v[3] = {};
    rasterizer.RasterizeTriangle(&v[0], &v[1], &v[2]);
    rasterizer.RasterizeLine(&v[0], &v[1]);
    rasterizer.RasterizePoint(&v[0]);
}

TEST(Rasterizer, VariantTableInstallsTheNamedRoutines) {
    // Varying counts from the table of variants: u v, r g b, light.
    const int varyings[kShaderVariantCount] = {0, 0, 1, 1, 3, 3, 4, 4, 2, 2, 3, 3, 5, 5, 6, 6};
    static RasterizerSubdivAffine rasterizer;
    // Every variant must copy its row's routines exactly and report the varying count listed
    // above.
    for (int variant = 0; variant < kShaderVariantCount; ++variant) {
        InstallRasterRoutines(&rasterizer, variant);
        EXPECT_EQ(rasterizer.GetVaryingCount(), varyings[variant]) << variant;
        const ShaderVariantRoutines& row = kShaderVariantTable[variant];
        EXPECT_EQ(rasterizer.pointRoutine, row.pointRoutine);
        EXPECT_EQ(rasterizer.lineRoutine, row.lineRoutine);
        EXPECT_EQ(rasterizer.triangleRoutine, row.triangleRoutine);
    }

    // Beyond matching rows, a few entries are pinned to named routines, so a shifted or swapped
    // table row is caught.
    const ShaderVariantRoutines& texColorDepth = kShaderVariantTable[13];
    EXPECT_EQ(texColorDepth.pointRoutine,
              &RasterizerTemplateShaderBase::RasterizePointTexColorDepth);
    EXPECT_EQ(texColorDepth.lineRoutine, &RasterizerTemplateShaderBase::RasterizeLineTexColorDepth);
    EXPECT_EQ(texColorDepth.triangleRoutine,
              &RasterizerSubdivAffine::RasterizeTriangleTexColorDepth);
    EXPECT_EQ(texColorDepth.spanRoutine, &RasterizeSpanTexColorDepth);
    EXPECT_EQ(kShaderVariantTable[15].triangleRoutine,
              &RasterizerSubdivAffine::RasterizeTriangleTexColorLitDepth);
    EXPECT_EQ(kShaderVariantTable[0].spanRoutine, &RasterizeSpanPlain);

    // The line-and-point installer leaves the triangle routine alone.
    InstallRasterRoutines(&rasterizer, 0);
    // Variant 0 is installed first, so the triangle routine stays variant 0's plain one while
    // points, lines and the varying count come from variant 12.
    InstallLinePointRoutines(&rasterizer, 12);
    EXPECT_EQ(rasterizer.GetVaryingCount(), 5);
    EXPECT_EQ(rasterizer.pointRoutine, &RasterizerTemplateShaderBase::RasterizePointTexColor);
    EXPECT_EQ(rasterizer.triangleRoutine, &RasterizerSubdivAffine::RasterizeTrianglePlain);
}

}  // namespace
}  // namespace swr
