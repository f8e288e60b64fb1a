#include "frame/gp2x/pixel_rows.h"

#include <cstring>

namespace {
// Eight pixels at once in the compiler's portable vectors (SSE2 on the PC,
// NEON on ARM).
using Pixels8 = uint16_t __attribute__((vector_size(16)));
using Mask8 = int16_t __attribute__((vector_size(16)));
constexpr uint32_t kLanes = 8;

Pixels8 Load(const uint16_t* p) {
    Pixels8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store(uint16_t* p, Pixels8 v) {
    std::memcpy(p, &v, sizeof v);
}

Pixels8 Splat(uint32_t value) {
    auto v = static_cast<uint16_t>(value);
    return Pixels8{v, v, v, v, v, v, v, v};
}

// All ones where a comparison holds, for one pixel and for eight.
uint32_t Ones(bool holds) {
    return holds ? 0xFFFF : 0;
}
Pixels8 Ones(Mask8 holds) {
    return __builtin_convertvector(holds, Pixels8);
}

// The mixes, written once for one pixel in 32 bits and for eight in 16-bit
// lanes: with weights up to 255 (and the two blend weights summing to 256)
// no step leaves 16 bits where it matters. Red's products are exact
// multiples of 8 and are taken in units of 8; green's (g << 5) * w >> 8 is
// g * w >> 3. Where an additive sum passes its channel's top, the mask
// sets every bit of the channel, as the saturation does.
template <typename P>
P Blend(P s, P d, P srcWeight, P dstWeight) {
    P red = (((s >> 11) * srcWeight + (d >> 11) * dstWeight) << 3) & 0xF800;
    P green = ((((s >> 5) & 63) * srcWeight >> 3) + (((d >> 5) & 63) * dstWeight >> 3)) & 0x7E0;
    P blue = (((s & 31) * srcWeight >> 8) + ((d & 31) * dstWeight >> 8)) & 31;
    return red | green | blue;
}

template <typename P>
P Add(P s, P d, P alpha) {
    P red8 = ((d >> 11) << 8) + (s >> 11) * alpha;
    P green = (d & 0x7E0) + (((s >> 5) & 63) * alpha >> 3);
    P blue = (d & 31) + ((s & 31) * alpha >> 8);
    return (((red8 << 3) | Ones(red8 > 31 << 8)) & 0xF800) |
           ((green | Ones(green > 0x7E0)) & 0x7E0) | ((blue | Ones(blue > 31)) & 31);
}

uint16_t* Row(uint16_t* first, uint32_t stride, uint32_t row) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(first) + size_t{row} * stride);
}
const uint16_t* Row(const uint16_t* first, uint32_t stride, uint32_t row) {
    return Row(const_cast<uint16_t*>(first), stride, row);
}

// Whether the bytes the two rectangles span share none: then no pixel read
// is one written before, and eight can be read before any is written.
bool Apart(const uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride,
           uint32_t w, uint32_t h) {
    auto end = [w, h](const uint16_t* first, uint32_t stride) {
        return reinterpret_cast<uintptr_t>(first) + size_t{h - 1} * stride + size_t{w} * 2;
    };
    return end(out, outStride) <= reinterpret_cast<uintptr_t>(in) ||
           end(in, inStride) <= reinterpret_cast<uintptr_t>(out);
}

// A weight in the form of the pixels it multiplies.
struct Weight {
    explicit Weight(uint32_t w) : one(w), lanes(Splat(w)) {}
    uint32_t For(uint32_t) const { return one; }
    Pixels8 For(Pixels8) const { return lanes; }
    uint32_t one;
    Pixels8 lanes;
};

// mix(source, destination) over the rectangle, for Pixels8 and for
// uint32_t. Eight at a time where the rectangles lie apart; a mix that
// gives the same when done again (the copy) ends each row with one more
// group of eight overlapping the last, whose pixels are all decided the same
// way again, and the others end one pixel at a time. Every branch but the
// key's depends on the size alone, so that it is foreseen row after row.
template <bool kRepeatable, typename Mix>
void DrawRect(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride, uint32_t w,
              uint32_t h, uint32_t key, Mix mix) {
    if (h == 0) return;
    bool lanes = w >= kLanes && Apart(out, outStride, in, inStride, w, h);
    bool keyed = key < kNoRowKey;
    Pixels8 keys = Splat(key);
    for (uint32_t row = 0; row < h; ++row) {
        uint16_t* o = Row(out, outStride, row);
        const uint16_t* i = Row(in, inStride, row);
        uint32_t x = 0;
        if (lanes) {
            auto group = [&](uint32_t at) {
                Pixels8 s = Load(i + at), d = Load(o + at), mixed = mix(s, d);
                Store(o + at, keyed ? (s == keys ? d : mixed) : mixed);
            };
            for (; x + kLanes <= w; x += kLanes) group(x);
            if (kRepeatable && x < w) {
                group(w - kLanes);
                continue;
            }
        }
        for (; x < w; ++x)
            if (i[x] != key) o[x] = static_cast<uint16_t>(mix(uint32_t{i[x]}, uint32_t{o[x]}));
    }
}
}  // namespace

uint16_t BlendPixel(uint16_t src, uint16_t dst, uint32_t srcWeight) {
    return static_cast<uint16_t>(Blend<uint32_t>(src, dst, srcWeight, 256 - srcWeight));
}

uint16_t AddPixel(uint16_t src, uint16_t dst, uint32_t alpha) {
    return static_cast<uint16_t>(Add<uint32_t>(src, dst, alpha));
}

void FillRect(uint16_t* out, uint32_t stride, uint32_t w, uint32_t h, uint16_t colour) {
    Pixels8 lanes = Splat(colour);
    for (uint32_t row = 0; row < h; ++row) {
        uint16_t* line = Row(out, stride, row);
        uint32_t x = 0;
        for (; x + kLanes <= w; x += kLanes) Store(line + x, lanes);
        if (x < w && w >= kLanes)
            Store(line + w - kLanes, lanes);
        else
            for (; x < w; ++x) line[x] = colour;
    }
}

void CopyRectKeyed(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride,
                   uint32_t w, uint32_t h, uint32_t key) {
    DrawRect<true>(out, outStride, in, inStride, w, h, key, [](auto s, auto) { return s; });
}

void BlendRect(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride, uint32_t w,
               uint32_t h, uint32_t srcWeight, uint32_t key) {
    Weight src(srcWeight), dst(256 - srcWeight);
    DrawRect<false>(out, outStride, in, inStride, w, h, key,
                    [=](auto s, auto d) { return Blend(s, d, src.For(s), dst.For(s)); });
}

void AddRect(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride, uint32_t w,
             uint32_t h, uint32_t alpha, uint32_t key) {
    Weight weight(alpha);
    DrawRect<false>(out, outStride, in, inStride, w, h, key,
                    [=](auto s, auto d) { return Add(s, d, weight.For(s)); });
}
