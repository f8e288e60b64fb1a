#include "pipeline/fixed_math.h"

#include <algorithm>

#include "frame/truncate.h"

int fixedAngleScale = 10430;  // 65536 / 2 pi
int fixedTwoPi = 411774;      // 2 pi x 65536

void InitFixedMathConstants() {
    fixedAngleScale = 10430;
    fixedTwoPi = 411774;
}

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// Taylor series, exact to long double precision on 0 .. pi/2.
constexpr long double SeriesSin(long double x) {
    long double term = x;
    long double sum = x;
    for (int n = 1; n < 16; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

struct QuarterSine {
    uint16_t entries[1024];
};

// floor(65535 sin(i pi / 2046)); the last entry stays one below the top so
// that no sine or cosine reaches 65535.
constexpr QuarterSine MakeQuarterSine() {
    QuarterSine table{};
    for (int i = 0; i < 1023; ++i) {
        table.entries[i] = static_cast<uint16_t>(65535.0L * SeriesSin(i * kPi / 2046));
    }
    table.entries[1023] = 65534;
    return table;
}

constexpr QuarterSine kQuarterSine = MakeQuarterSine();
static_assert(kQuarterSine.entries[1] == 100 && kQuarterSine.entries[2] == 201);

// The three bits after the leading one select a seed; c is the count of
// leading zeros. Values below 8 have no such bits and use seed 0.
struct LeadingBits {
    int c;
    int i;
};

LeadingBits AnalyseLeadingBits(uint32_t m) {
    int c = __builtin_clz(m);
    int shift = 28 - c;
    return {c, shift >= 0 ? static_cast<int>(m >> shift) & 7 : 0};
}

int32_t ShiftLeft(int32_t v, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) << n);
}

int32_t SineSteps(int angle, int32_t quarterTurns) {
    if (angle < 0) {
        angle %= fixedTwoPi;
        if (angle < 0) angle += fixedTwoPi;
    }
    int32_t t = static_cast<int32_t>((static_cast<int64_t>(angle) * fixedAngleScale) >> 16);
    int32_t k = (t + quarterTurns) >> 4;  // 4096 steps per turn
    int index = k & 1023;
    if (k & 1024) index = 1023 - index;  // second and fourth quarter run backwards
    int32_t value = kQuarterSineTable[index];
    return (k & 2048) ? -value : value;
}

}  // namespace

const uint16_t (&kQuarterSineTable)[1024] = kQuarterSine.entries;

const uint16_t kReciprocalSeeds[8] = {262144 / 8,  262144 / 9,  262144 / 10, 262144 / 11,
                                      262144 / 12, 262144 / 13, 262144 / 14, 262144 / 15};

// floor(65536 / sqrt(2 + i / 4))
const uint16_t kRsqrtSeeds[8] = {46340, 43690, 41448, 39519, 37837, 36352, 35030, 33842};

int32_t FloatToFixed(float v) {
    return TruncateToInt(v * 65536.0f);
}

int FixedSin(int angle) {
    return SineSteps(angle, 0);
}

int FixedCos(int angle) {
    return SineSteps(angle, 16384);
}

int FixedReciprocalOfSmall(int x) {
    if (x == 0) return 0x7FFFFFFF;
    // Below 8 there are no index bits and the seed shift wraps (to 0 or the
    // wrong sign for 1 and 2): divide exactly, saturating past the range.
    int64_t magnitude = std::min((int64_t{1} << 32) / (x < 0 ? -x : x), int64_t{0x7FFFFFFF});
    return static_cast<int>(x < 0 ? -magnitude : magnitude);
}

int FixedRsqrt(int x) {
    if (x == 0) return 0x7FFFFFFF;
    if (x == 0x10000) return 0x10000;
    // A squared length past 32768.0 arrives with the sign bit set: read it as
    // unsigned, using 1 / sqrt(x) = (1 / sqrt(x / 4)) / 2.
    if (x < 0) return FixedRsqrt(static_cast<int32_t>(static_cast<uint32_t>(x) >> 2)) >> 1;
    LeadingBits bits = AnalyseLeadingBits(static_cast<uint32_t>(x));
    int32_t seed = kRsqrtSeeds[bits.i] * 2;
    int e = bits.c - 16;
    int32_t y = e <= 0 ? seed >> ((-e) >> 1) : ShiftLeft(seed, (e >> 1) + (e & 1));
    if (e & 1) y = static_cast<int32_t>((static_cast<int64_t>(y) * 46340) >> 16);  // / sqrt 2
    for (int step = 0; step < 3; ++step) {
        int32_t p = FixedMultiply(x, y);
        int32_t q = FixedMultiply(y, p);
        y = FixedMultiply(y >> 1, 0x30000 - q);  // y (3 - x y y) / 2
    }
    return y;
}

// floor(sqrt(x / 65536) x 65536) = floor(sqrt(x x 65536)), digit by digit.
int FixedSqrt(int x) {
    if (x <= 0) return 0;
    uint64_t n = static_cast<uint64_t>(x) << 16;
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 46;
    while (bit > n) bit >>= 2;
    for (; bit != 0; bit >>= 2) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return static_cast<int>(root);
}

FixedMatrix FixedIdentityMatrix() {
    FixedMatrix identity{};
    for (int i = 0; i < 4; ++i) identity.at(i, i) = kFixedOne;
    return identity;
}

FixedMatrix operator*(const FixedMatrix& a, const FixedMatrix& b) {
    FixedMatrix product;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            uint64_t sum = 0;  // wraps instead of overflowing
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<uint64_t>(static_cast<int64_t>(a.at(row, k)) * b.at(k, col));
            }
            product.at(row, col) = static_cast<int32_t>(static_cast<int64_t>(sum) >> 16);
        }
    }
    return product;
}

// Clears out for a view volume; an empty one, whose matrix would divide by
// zero, gives the identity and false.
static bool StartVolumeMatrix(FixedMatrix& out, int32_t width, int32_t height, int32_t depth) {
    bool usable = width != 0 && height != 0 && depth != 0;
    out = usable ? FixedMatrix{} : FixedIdentityMatrix();
    return usable;
}

void BuildOrthoMatrix(FixedMatrix& out, int left, int right, int bottom, int top, int near,
                      int far) {
    int32_t width = right - left;
    int32_t height = top - bottom;
    int32_t depth = far - near;
    if (!StartVolumeMatrix(out, width, height, depth)) return;
    constexpr int64_t kTwo = int64_t{2} << 32;  // 2.0 as a quotient's numerator
    out.at(0, 0) = static_cast<int32_t>(kTwo / width);
    out.at(0, 3) = FixedDivide(-(left + right), width);
    out.at(1, 1) = static_cast<int32_t>(kTwo / height);
    out.at(1, 3) = FixedDivide(-(bottom + top), height);
    out.at(2, 2) = static_cast<int32_t>(-kTwo / depth);
    out.at(2, 3) = FixedDivide(-(near + far), depth);
    out.at(3, 3) = kFixedOne;
}

void BuildFrustumMatrix(FixedMatrix& out, int left, int right, int bottom, int top, int near,
                        int far) {
    int32_t width = right - left;
    int32_t height = top - bottom;
    int32_t depth = far - near;
    if (!StartVolumeMatrix(out, width, height, depth)) return;
    out.at(0, 0) = FixedDivide(2 * near, width);
    out.at(0, 2) = FixedDivide(right + left, width);
    out.at(1, 1) = FixedDivide(2 * near, height);
    out.at(1, 2) = FixedDivide(top + bottom, height);
    out.at(2, 2) = FixedDivide(-(far + near), depth);
    out.at(2, 3) = FixedDivide(-FixedMultiply(2 * far, near), depth);
    out.at(3, 2) = -kFixedOne;
}

void BuildPerspectiveMatrix(FixedMatrix& out, int fovyDegrees, int aspect, int near, int far) {
    // 1143 = 65536 pi / 180: half the field of view in 16.16 radians.
    int32_t halfAngle = static_cast<int32_t>((static_cast<int64_t>(fovyDegrees / 2) * 1143) >> 16);
    int32_t sine = FixedSin(halfAngle);
    if (far == near || sine == 0 || aspect == 0) {
        out = FixedIdentityMatrix();
        return;
    }
    int32_t cotangent = FixedDivide(FixedCos(halfAngle), sine);
    int32_t depth = far - near;
    out = FixedMatrix{};
    out.at(0, 0) = FixedDivide(cotangent, aspect);
    out.at(1, 1) = cotangent;
    out.at(2, 2) = FixedDivide(-(far + near), depth);
    out.at(2, 3) = FixedDivide(FixedMultiply(-2 * near, far), depth);
    out.at(3, 2) = -kFixedOne;
}
