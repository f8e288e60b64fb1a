// 16.16 fixed-point arithmetic of the pipeline and the rasterizer.
//
// The handheld has no floating-point unit and no divide instruction, so
// everything per vertex and per pixel is integer work: 64-bit products,
// table seeds refined by Newton steps, and a quarter-turn sine table.
// Every result wraps to 32 bits; nothing here reports an error.
#pragma once

#include <cstdint>

// n stands for n / 65536.
constexpr int32_t kFixedOne = 0x10000;

// 65536 steps per turn from 16.16 radians, and a full turn in 16.16.
// Constant-initialised so that a static constructor anywhere already sees
// them; InitFixedMathConstants writes the same values again.
extern int fixedAngleScale;
extern int fixedTwoPi;
void InitFixedMathConstants();

extern const uint16_t (&kQuarterSineTable)[1024];
extern const uint16_t kReciprocalSeeds[8];
extern const uint16_t kRsqrtSeeds[8];

// Signed 64-bit product shifted right arithmetically by 16 (rounds toward
// minus infinity), low 32 bits kept.
inline int32_t FixedMultiply(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}

// (a x 65536) / b with a truncating 64-bit division, low 32 bits kept.
// The caller makes sure b is not 0.
inline int32_t FixedDivide(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) * 65536 / b);
}

// Whole number to 16.16, wrapping like the handheld's shift.
inline int32_t IntToFixed(int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
}

// Single-precision float to 16.16, truncating toward zero; values beyond
// the range saturate as the handheld's conversion does.
int32_t FloatToFixed(float v);

int FixedSin(int angle);
int FixedCos(int angle);
// 1 / x in 16.16 for -8 < x < 8 (0x7FFFFFFF for 0).
int FixedReciprocalOfSmall(int x);

// 1 / x in 16.16: a seed chosen by the three bits after the leading one of
// the magnitude, then two Newton steps y = y (2 - m y). The magnitude is
// unsigned so that -2.0^15 has one too. Inline: every projected vertex and
// every span segment takes one.
inline int FixedReciprocal(int x) {
    if (x > -8 && x < 8) return FixedReciprocalOfSmall(x);
    uint32_t m = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    int leadingZeros = __builtin_clz(m);  // 28 at most, as m is 8 or more
    int32_t y = kReciprocalSeeds[(m >> (28 - leadingZeros)) & 7] * 4;
    int e = leadingZeros - 16;
    y = e <= 0 ? y >> -e : static_cast<int32_t>(static_cast<uint32_t>(y) << e);
    for (int step = 0; step < 2; ++step) {
        int32_t t = static_cast<int32_t>((int64_t{m} * y) >> 16);
        y = FixedMultiply(y, 0x20000 - t);
    }
    return x < 0 ? -y : y;
}
int FixedRsqrt(int x);
int FixedSqrt(int x);

// 4 x 4 row-major ([row][col] at row x 4 + col), applied to column vectors;
// the translation is column 3.
struct FixedMatrix {
    int32_t m[16];

    int32_t& at(int row, int col) { return m[row * 4 + col]; }
    int32_t at(int row, int col) const { return m[row * 4 + col]; }
};

FixedMatrix FixedIdentityMatrix();

// Each element sums its four 64-bit products before one shift by 16.
FixedMatrix operator*(const FixedMatrix& a, const FixedMatrix& b);

// All arguments 16.16. A zero width, height or depth gives the identity.
void BuildOrthoMatrix(FixedMatrix& out, int left, int right, int bottom, int top, int near,
                      int far);
void BuildFrustumMatrix(FixedMatrix& out, int left, int right, int bottom, int top, int near,
                        int far);
// The field of view is in 16.16 degrees.
void BuildPerspectiveMatrix(FixedMatrix& out, int fovyDegrees, int aspect, int near, int far);
