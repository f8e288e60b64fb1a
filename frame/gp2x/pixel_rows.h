// Rectangles of RGB565 pixels drawn onto the page: a fill, a keyed copy,
// and the blend and the additive mix of the screen driver's plot modes,
// with the single-pixel forms of the two mixes. Rows lie stride bytes
// apart (a source stride of 0 draws one row again and again). A rectangle
// gives exactly what its pixels drawn one by one give, row by row from left
// to right, also where source and destination overlap.
#pragma once

#include <cstdint>

// The key of pixels drawn without one: no RGB565 pixel equals it.
constexpr uint32_t kNoRowKey = 0x10000;

// Per channel: (src * srcWeight >> 8) + (dst * (256 - srcWeight) >> 8).
uint16_t BlendPixel(uint16_t src, uint16_t dst, uint32_t srcWeight);
// Per channel: dst + (src * alpha >> 8), saturated.
uint16_t AddPixel(uint16_t src, uint16_t dst, uint32_t alpha);

void FillRect(uint16_t* out, uint32_t stride, uint32_t w, uint32_t h, uint16_t colour);

// Each pixel of in that differs from key written over out, or mixed into
// it with srcWeight or alpha 1..255 as the plot modes give them.
void CopyRectKeyed(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride,
                   uint32_t w, uint32_t h, uint32_t key);
void BlendRect(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride, uint32_t w,
               uint32_t h, uint32_t srcWeight, uint32_t key);
void AddRect(uint16_t* out, uint32_t outStride, const uint16_t* in, uint32_t inStride, uint32_t w,
             uint32_t h, uint32_t alpha, uint32_t key);
