// Conversions from double to integer as the handheld's ARM performs them.
//
// A plain C++ cast is undefined outside the target range and gives
// 0x80000000 on x86-64; the handheld saturates instead, and programs rely on
// that (the start-up random seed is INT_MAX because the millisecond clock
// saturates). Every "truncate toward zero" of the engine goes through here.
#pragma once

#include <cstdint>

// NaN gives 0; values beyond the range give INT32_MIN or INT32_MAX.
inline int32_t TruncateToInt(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// NaN and negatives give 0; values of 2^32 and above give UINT32_MAX.
inline uint32_t TruncateToUnsigned(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}
