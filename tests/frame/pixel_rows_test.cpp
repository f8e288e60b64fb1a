// The rectangle drawing of the platform layer against plain loops that
// draw one pixel at a time with the channel formulas written out, on random
// pixels, keys, sizes, strides and alignments, also where source and
// destination overlap.
#include "frame/gp2x/pixel_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
// Per channel mask: (src * srcWeight >> 8) + (dst * dstWeight >> 8), masked.
uint16_t ReferenceBlend(uint16_t src, uint16_t dst, uint32_t srcWeight) {
    // Each channel is cut out in place by its mask, scaled, and masked again, which drops the bits
    // the shift spills into the channel below. For example, 0xF800 onto 0x0000 at weight 128:
    // 0xF800*128>>8 is 0x7C00, masked to 0x7800, so red 31 becomes 15.
    uint32_t result = 0;
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
        result |=
            (((src & mask) * srcWeight >> 8) + ((dst & mask) * (256 - srcWeight) >> 8)) & mask;
    return static_cast<uint16_t>(result);
}

// Per channel: dst + (src * alpha >> 8), the channel's top where it passes it.
uint16_t ReferenceAdd(uint16_t src, uint16_t dst, uint32_t alpha) {
    uint32_t result = 0;
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) {
        uint32_t sum = (dst & mask) + ((src & mask) * alpha >> 8);
        // A sum above the mask has carried past the channel's top, so the channel is clamped to
        // full. For example, red 0xF800 plus 0xF800 at alpha 128 sums to 0x17400 and stays at
        // 0xF800.
        result |= sum <= mask ? sum & mask : mask;
    }
    return static_cast<uint16_t>(result);
}

TEST(PixelMixes, MatchTheChannelFormulas) {
    // A fixed seed makes every failing case reproducible.
    std::mt19937 random(7);
    // Black, white, each pure channel, then 0x8410 (the top bit of each channel), 0x7BEF (all bits
    // but the top) and 0x0821 (the lowest bit of each).
    std::vector<uint16_t> pixels = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x7BEF, 0x0821};
    for (int i = 0; i < 400; ++i) pixels.push_back(static_cast<uint16_t>(random()));
    for (uint32_t weight = 1; weight <= 255; ++weight)
        for (uint16_t src : pixels)
            for (size_t j = 0; j < pixels.size(); j += 7) {
                uint16_t dst = pixels[j];
                ASSERT_EQ(BlendPixel(src, dst, weight), ReferenceBlend(src, dst, weight))
                    << std::hex << src << " onto " << dst << std::dec << " weight " << weight;
                ASSERT_EQ(AddPixel(src, dst, weight), ReferenceAdd(src, dst, weight))
                    << std::hex << src << " onto " << dst << std::dec << " alpha " << weight;
            }
}

enum class Operation { kFill, kCopy, kBlend, kAdd };

// One drawing into a buffer of 64-pixel rows: the source is a second buffer,
// or the same one (overlapping or not) at a pixel offset.
struct RectCase {
    Operation operation;
    uint32_t w, h;
    uint32_t outAt, outStride;  // in pixels
    bool sameBuffer;
    // An inStride of 0 reads the same source row for every output row.
    uint32_t inAt, inStride;
    // For kFill, key is the fill colour; otherwise it is the source value that is left undrawn.
    uint32_t key, weight;
};

constexpr uint32_t kBufferPixels = 64 * 48;

// Reads each source pixel just before writing its destination, in row-major order, so where page
// overlaps itself the expected result is that of a forward pass.
void DrawReference(const RectCase& c, std::vector<uint16_t>& page, std::vector<uint16_t>& other) {
    std::vector<uint16_t>& source = c.sameBuffer ? page : other;
    for (uint32_t row = 0; row < c.h; ++row)
        for (uint32_t x = 0; x < c.w; ++x) {
            uint16_t& out = page[c.outAt + row * c.outStride + x];
            uint16_t in = source[c.inAt + row * c.inStride + x];
            if (c.operation == Operation::kFill) {
                out = static_cast<uint16_t>(c.key);
                continue;
            }
            // Copy, blend and add all leave the destination alone where the source pixel equals
            // the key.
            if (in == c.key) continue;
            out = c.operation == Operation::kCopy    ? in
                  : c.operation == Operation::kBlend ? ReferenceBlend(in, out, c.weight)
                                                     : ReferenceAdd(in, out, c.weight);
        }
}

void DrawFast(const RectCase& c, std::vector<uint16_t>& page, std::vector<uint16_t>& other) {
    uint16_t* out = page.data() + c.outAt;
    const uint16_t* in = (c.sameBuffer ? page : other).data() + c.inAt;
    // The rectangle functions take strides in bytes, two per 16-bit pixel.
    uint32_t outStride = c.outStride * 2, inStride = c.inStride * 2;
    switch (c.operation) {
        case Operation::kFill:
            return FillRect(out, outStride, c.w, c.h, static_cast<uint16_t>(c.key));
        case Operation::kCopy:
            return CopyRectKeyed(out, outStride, in, inStride, c.w, c.h, c.key);
        case Operation::kBlend:
            return BlendRect(out, outStride, in, inStride, c.w, c.h, c.weight, c.key);
        case Operation::kAdd:
            return AddRect(out, outStride, in, inStride, c.w, c.h, c.weight, c.key);
    }
}

std::string Describe(const RectCase& c) {
    return "operation " + std::to_string(static_cast<int>(c.operation)) + ", " +
           std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.outAt) +
           " stride " + std::to_string(c.outStride) + " from " + std::to_string(c.inAt) +
           (c.sameBuffer ? " of the same rows" : "") + " stride " + std::to_string(c.inStride) +
           ", key " + std::to_string(c.key) + ", weight " + std::to_string(c.weight);
}

TEST(PixelRects, MatchDrawingPixelByPixel) {
    std::mt19937 random(11);
    auto below = [&random](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int round = 0; round < 3000; ++round) {
        RectCase c{};
        c.operation = static_cast<Operation>(below(4));
        // One round in three uses widths of at most 7, so narrow rows are met often beside ones up
        // to 48.
        c.w = 1 + below(round % 3 == 0 ? 7 : 48);
        c.h = 1 + below(6);
        c.outStride = c.w + below(8);
        // One source in five repeats a single row through stride 0.
        c.inStride = below(5) == 0 ? 0 : c.w + below(8);
        c.sameBuffer = below(3) == 0;
        // A span counts the pixels from first to last touched. For example, h 3, stride 10 and w 8
        // give 28, so outAt below 3072-28 keeps the rectangle inside the buffer.
        uint32_t outSpan = (c.h - 1) * c.outStride + c.w, inSpan = (c.h - 1) * c.inStride + c.w;
        c.outAt = below(kBufferPixels - outSpan);
        // Overlapping sources start just before or after the destination.
        c.inAt =
            c.sameBuffer && below(2) == 0
                ? std::min(kBufferPixels - inSpan,
                           static_cast<uint32_t>(std::max(
                               0, static_cast<int>(c.outAt) + static_cast<int>(below(41)) - 20)))
                : below(kBufferPixels - inSpan);
        // The weight lies between 1 and 255, never 0 or 256.
        c.weight = 1 + below(255);

        // Few colours, so that keys and saturation are met often.
        std::vector<uint16_t> page(kBufferPixels), other(kBufferPixels);
        const uint16_t palette[] = {0xF810,
                                    0xFFFF,
                                    0x0000,
                                    0x7BEF,
                                    static_cast<uint16_t>(random()),
                                    static_cast<uint16_t>(random())};
        for (uint16_t& p : page) p = below(2) ? palette[below(6)] : static_cast<uint16_t>(random());
        for (uint16_t& p : other)
            p = below(2) ? palette[below(6)] : static_cast<uint16_t>(random());
        // One key in four is kNoRowKey; the others are palette colours, which many pixels hold.
        c.key = below(4) == 0 ? kNoRowKey : palette[below(6)];
        if (c.operation == Operation::kFill) c.key = static_cast<uint16_t>(random());

        // Both buffers are compared, so a stray write into other, even when it is the source, is
        // caught too.
        std::vector<uint16_t> expected = page, expectedOther = other;
        DrawReference(c, expected, expectedOther);
        DrawFast(c, page, other);
        ASSERT_EQ(page, expected) << Describe(c);
        ASSERT_EQ(other, expectedOther) << Describe(c);
    }
}
}  // namespace
