/*
 * Runs a blitter operation in software on the pixels of upper RAM. RunBlitter takes the raw
 * register words, derives the destination and, when the raster operation needs them, the source
 * and a solid pattern colour, then checks each against upper RAM and the display pages. Any
 * operation that fails a check is refused: faultCount goes up and the current fault handler gets a
 * formatted reason, while the memory stays untouched. Accepted operations go to the keyed copy or
 * fill of pixel_rows.h, or to a per-pixel loop. The observer, when set, sees every call's
 * registers before anything else.
 */
#include "frame/gp2x/blitter.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frame/gp2x/bus.h"
#include "frame/gp2x/hardware.h"
#include "frame/gp2x/pixel_rows.h"

namespace {
void PrintFault(const char* why) {
    std::fprintf(stderr, "blitter refused: %s\n", why);
}

BlitterFaultHandler faultHandler = PrintFault;
unsigned faultCount = 0;
BlitterObserver observer = nullptr;

void Refuse(const char* format, uint32_t address, uint32_t w, uint32_t h, uint32_t stride) {
    char why[160];
    std::snprintf(why, sizeof why, format, address, w, h, stride);
    ++faultCount;
    faultHandler(why);
}

// One side of an operation: rows of w pixels, stride bytes apart.
struct Rows {
    uint32_t start;  // physical address of the first pixel
    uint32_t stride;
    uint16_t* first;  // the same through the layer's view, null when outside RAM
};

// The start is the address with its low two bits cleared, plus two bytes when bit 4 of the control
// word is set. The span runs from the first pixel of the first row to the last pixel of the last
// row; for 320 x 240 at stride 640 it is 239 x 640 + 640 = 153600 bytes, one whole page.
Rows Locate(const uint32_t* regs, uint32_t addressReg, uint32_t controlReg, uint32_t strideReg,
            uint32_t w, uint32_t h) {
    Rows rows;
    rows.start = (regs[addressReg / 4] & ~3u) + ((regs[controlReg / 4] & 0x10) != 0 ? 2 : 0);
    rows.stride = regs[strideReg / 4];
    uint64_t span = static_cast<uint64_t>(h - 1) * rows.stride + w * 2ull;
    rows.first = span <= kUpperPhysicalSize
                     ? reinterpret_cast<uint16_t*>(PhysicalBytes(rows.start, span))
                     : nullptr;
    return rows;
}

// True when the rows lie inside one display page without wrapping a line.
bool InsidePage(const Rows& rows, uint32_t w, uint32_t h) {
    for (uint32_t page : {kPageAPhysical, kPageBPhysical}) {
        // Only the page stride is accepted, so every row lies at the same column offset as the
        // first one. The first test keeps a row from running past the end of its line.
        if (rows.start < page || rows.stride != kPageStride) continue;
        uint32_t offset = rows.start - page;
        if (offset % kPageStride + w * 2 <= kPageStride &&
            offset + static_cast<uint64_t>(h - 1) * kPageStride + w * 2 <= kPageBytes)
            return true;
    }
    return false;
}

// The ternary raster operation, bit by bit: bit (P << 2 | S << 1 | D) of rop.
uint16_t RasterOp(uint8_t rop, uint16_t p, uint16_t s, uint16_t d) {
    uint16_t result = 0;
    for (int term = 0; term < 8; ++term)
        if ((rop >> term & 1) != 0)
            result |= static_cast<uint16_t>((term & 4 ? p : ~p) & (term & 2 ? s : ~s) &
                                            (term & 1 ? d : ~d));
    return result;
}

uint16_t* RowAt(uint16_t* first, uint32_t stride, uint32_t row) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(first) +
                                       static_cast<size_t>(row) * stride);
}
}  // namespace

void RunBlitter(const uint32_t* regs) {
    // The observer runs even for an empty operation.
    if (observer != nullptr) observer(regs);
    uint32_t size = regs[kBlitSize / 4];
    uint32_t w = size & 0xFFFF, h = size >> 16;
    uint32_t control = regs[kBlitControl / 4];
    uint8_t rop = control & 0xFF;
    bool keyed = (control & 0x800) != 0;
    uint16_t key = control >> 16;
    // Returning here also keeps h - 1 from wrapping in Locate.
    if (w == 0 || h == 0) return;

    // An operand is read when flipping only its bit changes some result bit. For 0xF0 this gives
    // 0xF0 ^ 0x3C = 0xCC, and 0xCC & 0x33 = 0, so no source is read; 0xCC reads the source but no
    // pattern.
    bool readsSource = ((rop ^ (rop >> 2)) & 0x33) != 0;
    bool readsPattern = ((rop ^ (rop >> 4)) & 0x0F) != 0;
    bool writes = rop != 0xAA;

    Rows dst = Locate(regs, kBlitDstAddress, kBlitDstControl, kBlitDstStride, w, h);
    if (dst.first == nullptr)
        return Refuse("destination 0x%08x, %u x %u pixels, stride %u leaves upper RAM", dst.start,
                      w, h, dst.stride);
    if (writes && !InsidePage(dst, w, h))
        return Refuse("destination 0x%08x, %u x %u pixels, stride %u leaves the display page",
                      dst.start, w, h, dst.stride);
    Rows src{};
    if (readsSource) {
        if ((regs[kBlitSrcControl / 4] & 0x100) == 0)
            return Refuse("source 0x%08x, %u x %u pixels, stride %u is not enabled",
                          regs[kBlitSrcAddress / 4], w, h, regs[kBlitSrcStride / 4]);
        src = Locate(regs, kBlitSrcAddress, kBlitSrcControl, kBlitSrcStride, w, h);
        if (src.first == nullptr)
            return Refuse("source 0x%08x, %u x %u pixels, stride %u leaves upper RAM", src.start, w,
                          h, src.stride);
    }
    if (readsPattern && (regs[kBlitPatternControl / 4] & 0x20) == 0)
        return Refuse("pattern control 0x%08x (%u x %u, stride %u) is not a solid colour",
                      regs[kBlitPatternControl / 4], w, h, dst.stride);
    // A non-writing operation (0xAA keeps the destination) still has its operands checked and
    // refused like any other.
    if (!writes) return;

    uint16_t pattern = regs[kBlitForeground / 4] & 0xFFFF;
    if (rop == 0xCC && keyed)
        return CopyRectKeyed(dst.first, dst.stride, src.first, src.stride, w, h, key);
    if (rop == 0xF0 && !keyed) return FillRect(dst.first, dst.stride, w, h, pattern);
    for (uint32_t row = 0; row < h; ++row) {
        uint16_t* out = RowAt(dst.first, dst.stride, row);
        const uint16_t* in = readsSource ? RowAt(src.first, src.stride, row) : nullptr;
        if (rop == 0xCC) {
            // memmove, because source and destination may overlap in the same memory.
            std::memmove(out, in, w * 2);
        } else {
            for (uint32_t x = 0; x < w; ++x) {
                uint16_t s = in != nullptr ? in[x] : 0;
                // Without a source, the key leaves every pixel to the raster operation.
                if (!keyed || in == nullptr || s != key) out[x] = RasterOp(rop, pattern, s, out[x]);
            }
        }
    }
}

BlitterFaultHandler SetBlitterFaultHandler(BlitterFaultHandler handler) {
    BlitterFaultHandler old = faultHandler;
    // A null handler restores the default printer.
    faultHandler = handler != nullptr ? handler : PrintFault;
    return old;
}

BlitterObserver SetBlitterObserver(BlitterObserver replacement) {
    BlitterObserver old = observer;
    observer = replacement;
    return old;
}

unsigned BlitterFaultCount() {
    return faultCount;
}
