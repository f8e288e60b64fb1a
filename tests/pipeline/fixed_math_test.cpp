/*
 * Checks the 16.16 fixed-point math (one unit is 1/65536) against double-precision references
 * computed in the test. The lookup tables are compared with the formulas that define them, and
 * products, quotients and float conversion are checked for how they round and saturate. Sine,
 * cosine, reciprocal, reciprocal square root and square root are checked at fixed points and over
 * long sweeps with measured error bounds. The ortho, frustum and perspective matrix builders are
 * compared entry by entry with closed-form formulas, and degenerate bounds must give the identity.
 */
#include "pipeline/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// 1.0 in 16.16 fixed point; doubles become fixed values as x * kOne and back by dividing.
constexpr double kOne = 65536.0;

// Every value of a logarithmic sweep over the positive 32-bit range.
template <class F>
void SweepPositive(int64_t first, int64_t last, F check) {
    // The step x / 4999 + 1 grows with x, about 0.02% of x. From 3 the step is 1 until x reaches
    // 4999, and at x = 100000 it is 21. int64_t lets the sweep pass 0x7FFFFFFF up to 0xFFFFFFFF
    // without overflow.
    for (int64_t x = first; x <= last; x += x / 4999 + 1) check(x);
}

TEST(FixedMath, TablesMatchTheirFormulas) {
    // Entries 0 to 1022 follow floor(65535 sin(i pi / 2046)). At i = 1023 the formula would give
    // 65535, so that entry is checked on its own at 755.
    for (int i = 0; i < 1023; ++i) {
        ASSERT_EQ(kQuarterSineTable[i], std::floor(65535.0 * std::sin(i * M_PI / 2046))) << i;
    }
    EXPECT_EQ(kQuarterSineTable[0], 0);
    EXPECT_EQ(kQuarterSineTable[1], 100);
    EXPECT_EQ(kQuarterSineTable[2], 201);
    EXPECT_EQ(kQuarterSineTable[1023], 65534);
    for (int i = 0; i < 8; ++i) {
        // Worked seeds: kReciprocalSeeds[0] = 262144 / 8 = 32768 and [7] = floor(262144 / 15) =
        // 17476. kRsqrtSeeds[0] = floor(65536 / sqrt 2) = 46340.
        EXPECT_EQ(kReciprocalSeeds[i], std::floor(262144.0 / (8 + i))) << i;
        EXPECT_EQ(kRsqrtSeeds[i], std::floor(65536.0 / std::sqrt(2 + i / 4.0))) << i;
    }
    // 65536 / (2 pi) = 10430.4 and 2 pi * 65536 = 411774.8, both truncated. 411774 is the whole
    // turn that the sine tests below add to negative angles.
    EXPECT_EQ(fixedAngleScale, 10430);
    EXPECT_EQ(fixedTwoPi, 411774);
}

TEST(FixedMath, ProductsRoundDownAndQuotientsTruncate) {
    // Expected values from Python's unbounded integers, floor shift and
    // truncating division, wrapped to 32 bits.
    struct Case {
        // a and b are 16.16 inputs. product and quotient are the expected 16.16 results, not raw
        // integer results.
        int32_t a, b, product, quotient;
    } cases[] = {
        {0x18000, 0x20000, 0x30000, 0xC000},
        {-1, 1, -1, -65536},
        {1, 1, 0, 65536},
        {-65536, 3, -3, -1431655765},
        {0x7FFFFFFF, 0x7FFFFFFF, -65536, 65536},
        {-7, 0x20000, -14, -3},
        {-3, 0x8000, -2, -6},
    };
    // The rounding differs between the two: {-3, 0x8000} gives -98304 >> 16 = -1.5, floored to -2.
    // {-7, 0x20000} gives -7 / 2 = -3.5, truncated toward zero to -3. 1.5 x 2.0 is 3.0 (0x30000)
    // and 1.5 / 2.0 is 0.75 (0xC000).
    for (const Case& c : cases) {
        EXPECT_EQ(FixedMultiply(c.a, c.b), c.product) << c.a << " x " << c.b;
        EXPECT_EQ(FixedDivide(c.a, c.b), c.quotient) << c.a << " / " << c.b;
    }
}

TEST(FixedMath, FloatConversionTruncatesAndSaturates) {
    EXPECT_EQ(FloatToFixed(1.5f), 0x18000);
    // -1.00001 x 65536 is -65536.66, truncated toward zero. -0.00001 x 65536 is -0.66, which gives
    // 0.
    EXPECT_EQ(FloatToFixed(-1.00001f), -65536);
    EXPECT_EQ(FloatToFixed(-0.00001f), 0);
    // 40000 is above the largest 16.16 value, 32767.99, so the result clamps to the int32 limits.
    EXPECT_EQ(FloatToFixed(40000.0f), INT32_MAX);
    EXPECT_EQ(FloatToFixed(-40000.0f), INT32_MIN);
    EXPECT_EQ(IntToFixed(-2), -0x20000);
    EXPECT_EQ(IntToFixed(0x10000), 0);  // wraps, as the shift does
}

TEST(FixedMath, SineAndCosineValues) {
    struct Case {
        // Angles are 16.16 radians: 102943 is about pi/2 x 65536 and 205887 about pi. 65534 is the
        // largest value the sine table holds.
        int angle, sine, cosine;
    } cases[] = {
        {0, 0, 65534},
        {102943, 65534, 0},
        {-102943, -65534, 0},
        {205887, 0, -65534},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedSin(c.angle), c.sine) << c.angle;
        EXPECT_NEAR(FixedCos(c.angle), c.cosine, 110) << c.angle;
    }
    EXPECT_EQ(FixedCos(0), 65534);

    // Negative angles are raised by whole turns; positive ones are not reduced.
    for (int angle = -3000000; angle < 0; angle += 997) {
        // Adds whole turns of 411774 until the angle is in [0, 411774). FixedSin and FixedCos must
        // give exactly the same result for the raised angle.
        int raised = angle;
        while (raised < 0) raised += 411774;
        ASSERT_EQ(FixedSin(angle), FixedSin(raised)) << angle;
        ASSERT_EQ(FixedCos(angle), FixedCos(raised)) << angle;
    }
    // C++ % truncates, so INT32_MIN % 411774 is negative, and adding one turn brings it into
    // range.
    EXPECT_EQ(FixedSin(INT32_MIN), FixedSin(INT32_MIN % 411774 + 411774));

    // One table step is 1/4096 turn: the measured worst error is 170.5 units.
    for (int angle = -2000000; angle < 2000000; angle += 7) {
        // 171 units is about 0.0026 in real terms.
        ASSERT_NEAR(FixedSin(angle), kOne * std::sin(angle / kOne), 171) << angle;
        ASSERT_NEAR(FixedCos(angle), kOne * std::cos(angle / kOne), 171) << angle;
    }
}

TEST(FixedMath, ReciprocalValues) {
    struct Case {
        int x, reciprocal;
    } cases[] = {
        {0, 0x7FFFFFFF}, {0x10000, 0x10000}, {0x20000, 0x8000}, {0x30000, 21845},
        {1, 0x7FFFFFFF}, {-1, -0x7FFFFFFF},  {2, 0x7FFFFFFF},   {-2, -0x7FFFFFFF},
        {3, 1431655765}, {7, 613566756},     {INT32_MIN, -2},   {0x7FFFFFFF, 2},
    };
    // Results too large for int32 saturate to plus or minus 0x7FFFFFFF: 0, 1 and 2 all do, since
    // 2^32 / 2 already needs 32 bits. 3 gives floor(2^32 / 3) = 1431655765, and INT32_MIN gives
    // 2^32 / -2^31 = -2.
    for (const Case& c : cases) EXPECT_EQ(FixedReciprocal(c.x), c.reciprocal) << c.x;

    // Measured: relative error below 3.7e-4, or 2 units where the result is small.
    SweepPositive(3, 0x7FFFFFFF, [](int64_t x) {
        int r = FixedReciprocal(static_cast<int>(x));
        // The reciprocal must be exactly odd: negating the input negates the result.
        ASSERT_EQ(FixedReciprocal(static_cast<int>(-x)), -r) << x;
        double exact = kOne * kOne / x;
        ASSERT_NEAR(r, exact, std::max(2.0, exact * 3.7e-4)) << x;
    });
}

TEST(FixedMath, ReciprocalSquareRootValues) {
    EXPECT_EQ(FixedRsqrt(0), 0x7FFFFFFF);
    EXPECT_EQ(FixedRsqrt(0x10000), 0x10000);
    // 1 / sqrt(4) would be 32768, but the result is 32767. 1 / sqrt(2) is 46340.95, given as
    // 46341. Neither is a plain floor.
    EXPECT_EQ(FixedRsqrt(0x40000), 32767);
    EXPECT_EQ(FixedRsqrt(0x20000), 46341);

    // Measured: relative error below 2.4e-3, or 2.1 units where the result is
    // small; inputs with the sign bit set are read as unsigned.
    SweepPositive(1, 0xFFFFFFFF, [](int64_t x) {
        // x is a 16.16 value x / 65536, so 1 / sqrt(x / 65536) in fixed point is 65536 x
        // sqrt(65536 / x).
        double exact = kOne * std::sqrt(kOne / x);
        ASSERT_NEAR(FixedRsqrt(static_cast<int32_t>(static_cast<uint32_t>(x))), exact,
                    std::max(2.1, exact * 2.4e-3))
            << x;
    });
}

TEST(FixedMath, SquareRootIsExactlyTheFloor) {
    EXPECT_EQ(FixedSqrt(0), 0);
    EXPECT_EQ(FixedSqrt(-0x10000), 0);
    EXPECT_EQ(FixedSqrt(0x10000), 0x10000);
    EXPECT_EQ(FixedSqrt(0x40000), 0x20000);
    // sqrt(0x7FFFFFFF x 65536) = 11863283.2, floored. A negative input gives 0, as at 862.
    EXPECT_EQ(FixedSqrt(0x7FFFFFFF), 11863283);
    SweepPositive(1, 0x7FFFFFFF, [](int64_t x) {
        ASSERT_EQ(FixedSqrt(static_cast<int>(x)), std::floor(std::sqrt(x * kOne))) << x;
    });
}

FixedMatrix FromDoubles(const double (&values)[16]) {
    FixedMatrix m;
    // Truncates to 16.16. Every value used here is a multiple of 1/4, so none loses precision.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<int32_t>(values[i] * kOne);
    return m;
}

TEST(FixedMath, MatrixProduct) {
    const double a[16] = {1, 2, 0, 5, 0, -1, 0.5, 0, 0.25, 0, 1, -3, 0, 0, 0, 1};
    const double b[16] = {0, 1, 0, 2, -1, 0, 0, 0.5, 0, 0, 2, 0, 0, 0, 0, 1};
    // at(row, col) is m[row * 4 + col], as the sum below and the zero index list at 994 both use.
    FixedMatrix product = FromDoubles(a) * FromDoubles(b);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
            // Exact equality holds because every product and sum of these quarters is
            // representable in 16.16.
            EXPECT_EQ(product.at(row, col), sum * kOne) << row << "," << col;
        }
    }

    // One shift per element: four products of half a unit sum to 2 units.
    FixedMatrix halves{};
    FixedMatrix units{};
    for (int i = 0; i < 16; ++i) {
        halves.m[i] = 0x8000;
        units.m[i] = 1;
    }
    // Each product is 0x8000 x 1 = 32768. Summed and then shifted, the four give 131072 >> 16 = 2,
    // while shifting each product first would give 0.
    EXPECT_EQ((halves * units).at(2, 3), 2);

    // The destination may be an operand.
    FixedMatrix m = FromDoubles(a);
    m = m * FromDoubles(b);
    EXPECT_EQ(m.at(0, 3), product.at(0, 3));
    // memcmp confirms that m = m * b, where the destination is also an operand, matches the
    // separately computed product in every byte.
    EXPECT_EQ(memcmp(&m, &product, sizeof m), 0);
}

void ExpectIdentity(const FixedMatrix& m) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 0x10000 : 0) << i;
}

TEST(FixedMath, OrthoMatrix) {
    FixedMatrix m;
    // 2 / 320 x 65536 = 409.6, truncated to 409. Bottom 240 and top 0 give -(0 + 240) / (0 - 240)
    // = +1 at (1, 3).
    BuildOrthoMatrix(m, 0, 320 << 16, 240 << 16, 0, -0x10000, 0x10000);
    EXPECT_EQ(m.at(0, 0), 409);
    EXPECT_EQ(m.at(0, 3), -0x10000);
    EXPECT_EQ(m.at(1, 3), 0x10000);
    EXPECT_EQ(m.at(2, 2), -0x10000);
    EXPECT_EQ(m.at(2, 3), 0);
    EXPECT_EQ(m.at(3, 3), 0x10000);

    const double bounds[][6] = {
        {-3, 5, -2, 7, 0.5, 100}, {10, -10, 4, -4, -1, 1}, {0, 1000, 0, 1, 3, -3}};
    for (const auto& q : bounds) {
        double l = q[0], r = q[1], b = q[2], t = q[3], n = q[4], f = q[5];
        BuildOrthoMatrix(m, l * kOne, r * kOne, b * kOne, t * kOne, n * kOne, f * kOne);
        const double expected[16] = {2 / (r - l),
                                     0,
                                     0,
                                     -(r + l) / (r - l),
                                     0,
                                     2 / (t - b),
                                     0,
                                     -(t + b) / (t - b),
                                     0,
                                     0,
                                     -2 / (f - n),
                                     -(f + n) / (f - n),
                                     0,
                                     0,
                                     0,
                                     1};
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i] * kOne, 1.0) << i;
    }

    // An empty width, height or depth gives the identity.
    const int degenerate[][6] = {{5, 5, 0, 1, 0, 1}, {0, 1, 7, 7, 0, 1}, {0, 1, 0, 1, 9, 9}};
    for (const auto& q : degenerate) {
        // These bounds are raw fixed values, and the equal pairs (5, 5), (7, 7) and (9, 9) give
        // zero width, height and depth.
        BuildOrthoMatrix(m, q[0], q[1], q[2], q[3], q[4], q[5]);
        ExpectIdentity(m);
    }
}

TEST(FixedMath, FrustumMatrix) {
    FixedMatrix m;
    const double bounds[][6] = {{-1, 1, -0.75, 0.75, 1, 100}, {-2, 1, 0.5, 3, 0.25, 8}};
    for (const auto& q : bounds) {
        double l = q[0], r = q[1], b = q[2], t = q[3], n = q[4], f = q[5];
        BuildFrustumMatrix(m, l * kOne, r * kOne, b * kOne, t * kOne, n * kOne, f * kOne);
        const double expected[16] = {2 * n / (r - l),
                                     0,
                                     (r + l) / (r - l),
                                     0,
                                     0,
                                     2 * n / (t - b),
                                     (t + b) / (t - b),
                                     0,
                                     0,
                                     0,
                                     -(f + n) / (f - n),
                                     -2 * f * n / (f - n),
                                     0,
                                     0,
                                     -1,
                                     0};
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected[i] * kOne, 1.0) << i;
    }
    // left == right. The call at 977 instead has near == far.
    BuildFrustumMatrix(m, 0x10000, 0x10000, -1, 1, 1, 2);
    ExpectIdentity(m);
    BuildFrustumMatrix(m, -1, 1, -1, 1, 0x20000, 0x20000);
    ExpectIdentity(m);
}

TEST(FixedMath, PerspectiveMatrix) {
    FixedMatrix m;
    const double cases[][4] = {{60, 4.0 / 3, 1, 100}, {90, 1, 0.5, 50}, {45, 2, 2, 10}};
    for (const auto& q : cases) {
        double fovy = q[0], aspect = q[1], n = q[2], f = q[3];
        BuildPerspectiveMatrix(m, fovy * kOne, aspect * kOne, n * kOne, f * kOne);
        double cot = 1 / std::tan(fovy / 2 * M_PI / 180);
        // The cotangent comes from the sine table: within 0.5%.
        EXPECT_NEAR(m.at(0, 0), cot / aspect * kOne, cot / aspect * kOne * 0.005);
        EXPECT_NEAR(m.at(1, 1), cot * kOne, cot * kOne * 0.005);
        EXPECT_NEAR(m.at(2, 2), -(f + n) / (f - n) * kOne, 1.0);
        EXPECT_NEAR(m.at(2, 3), -2 * f * n / (f - n) * kOne, 1.0);
        // Row 3 copies -z into w for the perspective divide.
        EXPECT_EQ(m.at(3, 2), -0x10000);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(m.m[i], 0) << i;
    }
    // 60 << 16 is 60 degrees in 16.16; fovy is in degrees here, not radians as in FixedSin.
    BuildPerspectiveMatrix(m, 60 << 16, 0x10000, 0x20000, 0x20000);  // near = far
    ExpectIdentity(m);
    BuildPerspectiveMatrix(m, 60 << 16, 0, 0x10000, 0x20000);  // no aspect
    ExpectIdentity(m);
    BuildPerspectiveMatrix(m, 1, 0x10000, 0x10000, 0x20000);  // sine of 0
    ExpectIdentity(m);
}

}  // namespace
