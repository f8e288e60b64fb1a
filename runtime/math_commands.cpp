#include "runtime/math_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/truncate.h"
#include "runtime/isaac.h"

namespace {

// An invalid operation (the root of a negative number, the sine of an
// infinity) yields the CPU's default NaN: positive on the handheld's ARM,
// negative on a PC's x86, where it would print as "-nan". The handheld's is
// given on both. A NaN argument comes back unchanged, as both CPUs pass it on.
double HandheldNaN(double result, double x, double y = 0) {
    if (std::isnan(result) && !std::isnan(x) && !std::isnan(y))
        return std::numeric_limits<double>::quiet_NaN();
    return result;
}

}  // namespace

double SINEDEG(double x) {
    return HandheldNaN(std::sin(x * kDegreesToRadians), x);
}
double COSINEDEG(double x) {
    return HandheldNaN(std::cos(x * kDegreesToRadians), x);
}
double TANGENTDEG(double x) {
    return HandheldNaN(std::tan(x * kDegreesToRadians), x);
}

double ARCSINEDEG(double x) {
    if (x >= 1) return 90;
    if (x <= -1) return -90;
    return std::asin(x) * kRadiansToDegrees;
}

double ARCCOSINEDEG(double x) {
    if (x >= 1) return 0;
    if (x <= -1) return 180;
    return std::acos(x) * kRadiansToDegrees;
}

double ARCTANDEG(double y, double x) {
    return std::atan2(y, x) * kRadiansToDegrees;
}
double POWER(double x, double y) {
    return HandheldNaN(std::pow(x, y), x, y);
}
double SQUAREROOT(double x) {
    return HandheldNaN(std::sqrt(x), x);
}

// -0.0 is not below zero and keeps its sign.
double ABSOLUTE(double x) {
    return x < 0 ? -x : x;
}

double INTREMAINDER(double a, double b) {
    int32_t divisor = TruncateToInt(b);
    if (divisor == 0) return 0;
    // INT32_MIN % -1 traps on the PC; the remainder is 0 whatever the sign.
    if (divisor == -1) return 0;
    return TruncateToInt(a) % divisor;
}

double RANDOMINT(double n) {
    if (!(n > 0)) return 0;
    // n of 2^32 - 1 and above needs a modulus of 2^32, beyond 32 bits.
    uint64_t modulus = static_cast<uint64_t>(TruncateToUnsigned(n)) + 1;
    return static_cast<double>(IsaacGenerate() % modulus);
}

namespace {
bool SpansOverlap(double p1, double s1, double p2, double s2) {
    double left = std::max(std::min(p1, p1 + s1), std::min(p2, p2 + s2));
    double right = std::min(std::max(p1, p1 + s1), std::max(p2, p2 + s2));
    return left <= right;
}
}  // namespace

double BOXESOVERLAP(double x1, double y1, double w1, double h1, double x2, double y2, double w2,
                    double h2) {
    return SpansOverlap(x1, w1, x2, w2) && SpansOverlap(y1, h1, y2, h2) ? 1.0 : 0.0;
}
