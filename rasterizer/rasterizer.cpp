/*
 * Forwards each primitive to the selected variant's routine, drawing nothing until one is
 * installed, keeps the clip rectangle, and divides without a divide instruction for the line
 * steppers.
 */
#include "rasterizer/rasterizer.h"

#include <algorithm>

namespace swr {

int RasterizerTemplateShaderBase::GetVaryingCount() {
    return varyingCount;
}

// Each bound is held at 0 or above, e.g. SetClipRect(-8, 4, 20, 10) gives x 0 up to 12 and y 4 up
// to 14.
void RasterizerTemplateShaderBase::SetClipRect(int x, int y, int w, int h) {
    clipXMin = std::max(x, 0);
    clipYMin = std::max(y, 0);
    clipXMax = std::max(x + w, 0);
    clipYMax = std::max(y + h, 0);
}

void RasterizerTemplateShaderBase::RasterizeLine(const PipelineVertex* a, const PipelineVertex* b) {
    if (lineRoutine) (this->*lineRoutine)(a, b);
}

void RasterizerTemplateShaderBase::RasterizePoint(const PipelineVertex* p) {
    if (pointRoutine) (this->*pointRoutine)(p);
}

void RasterizerSubdivAffine::RasterizeTriangle(const PipelineVertex* a, const PipelineVertex* b,
                                               const PipelineVertex* c) {
    if (triangleRoutine) (this->*triangleRoutine)(a, b, c);
}

namespace {

// Restoring binary long division: the handheld has no divide instruction.
void UnsignedDivMod(uint32_t num, uint32_t den, uint32_t* quot, uint32_t* rem) {
    uint32_t divisor = den;
    uint32_t bit = 1;
    // Doubles the divisor until it passes num; e.g. 13 / 3 climbs to 24 with bit 8, then
    // subtracting 12 leaves quotient 4, remainder 1.
    while (divisor < num && !(divisor & 0x80000000u) && bit != 0) {
        divisor <<= 1;
        bit <<= 1;
    }
    uint32_t quotient = 0;
    for (; bit != 0; bit >>= 1, divisor >>= 1) {
        if (num >= divisor) {
            num -= divisor;
            quotient |= bit;
        }
    }
    *quot = quotient;
    *rem = num;
}

}  // namespace

void FloorDivMod(int num, int den, int* quot, int* rem) {
    if (den <= 0) {
        *quot = 0;
        *rem = num;
        return;
    }
    uint32_t q, r;
    if (num >= 0) {
        UnsignedDivMod(static_cast<uint32_t>(num), static_cast<uint32_t>(den), &q, &r);
        *quot = static_cast<int>(q);
        *rem = static_cast<int>(r);
        return;
    }
    // Unsigned negation also covers INT_MIN; a nonzero remainder rounds one further down, e.g. -7
    // / 3 gives quot -3, rem 2.
    UnsignedDivMod(0u - static_cast<uint32_t>(num), static_cast<uint32_t>(den), &q, &r);
    if (r == 0) {
        *quot = -static_cast<int>(q);
        *rem = 0;
    } else {
        *quot = -static_cast<int>(q) - 1;
        *rem = den - static_cast<int>(r);
    }
}

}  // namespace swr
