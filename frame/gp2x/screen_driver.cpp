/*
 * Maps the I/O and blitter registers and two display pages, then draws into the page not shown and
 * swaps the pair at vertical sync. InitVideo must run first: it maps everything, shows page A,
 * makes page B the draw page, clears it, takes a depth buffer from the upper pool and hands both
 * to the renderer. The blitter works on physical addresses (drawPagePhys) while CPU drawing uses
 * virtual pointers (backPage), so every flip swaps both pairs together. Single pixels go through
 * the plot pointer chosen from plotAlpha, and CloseVideo puts back the clock registers saved at
 * start.
 */
#include "frame/gp2x/screen_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/pixel_rows.h"
#include "frame/gp2x/upper_memory.h"
#include "pipeline/render_state.h"

// The one driver; PlotBlend and PlotAdditive read its plotAlpha.
ScreenDriver screenDriver;

// Blitter targets go here; FlipPagesBare swaps it with shownPagePhys, matching the
// frontPage/backPage swap.
uint32_t drawPagePhys = kPageBPhysical;
uint32_t shownPagePhys = kPageAPhysical;
IoRegisters* ioRegs = nullptr;
BlitterRegisters* blitterRegs = nullptr;
// Read by InitVideo before it changes the clock registers, written back by CloseVideo.
uint16_t savedClockRegisters[2];
// Mapped only while null, so repeated InitVideo calls reuse one mapping of page B.
uint16_t* backPageMapping = nullptr;
// RotateBackPage's buffer for a 320 x 240 page; other sizes use a heap vector.
uint16_t rotateScratch[320 * 240];

namespace {
// InitVideo writes the first to the CPU PLL register, CloseVideo the second; SetCpuClock's formula
// gives the same values for 240 and 200.
constexpr uint16_t kPll240MHz = 0x5904;
constexpr uint16_t kPll200MHz = 0x4904;

// The static driver closes at process exit (start-up registers the handler).
// The handler runs whether or not the screen was ever opened, so it must know.
bool videoOpen = false;

// One register write; lists of these are written in their given order.
struct RegisterValue {
    uint32_t offset;
    uint32_t value;
};

void WriteBlitter(std::initializer_list<RegisterValue> values) {
    for (const RegisterValue& v : values) blitterRegs->Write(v.offset, v.value);
}

// Spins while status bit 0 is set, with no time limit.
void WaitBlitterIdle() {
    while ((blitterRegs->Read(kBlitStatus) & 1) != 0) {
    }
}

// Writing 1 to the status register starts the operation, which is then awaited.
void StartBlitter() {
    blitterRegs->Write(kBlitStatus, 1);
    WaitBlitterIdle();
}

// Every operation waits for the idle bit before it starts and after it ends.
void RunOperation(std::initializer_list<RegisterValue> values) {
    WriteBlitter(values);
    WaitBlitterIdle();
    StartBlitter();
}

// Writes its registers and starts without first awaiting idle; SyncBlitter awaits idle before it.
// By Copy's size layout, 0x00010020 is 1 row of 32.
void RunSync() {
    WriteBlitter({{kBlitDstControl, 0x60},
                  {kBlitDstAddress, kPageAPhysical},
                  {kBlitDstStride, 4},
                  {kBlitSrcControl, 0x120},
                  {kBlitPatternControl, 0x30},
                  {kBlitForeground, 0xFFFFFFFF},
                  {kBlitBackground, 0xFFFFFFFF},
                  {kBlitSize, 0x00010020},
                  {kBlitControl, 0x7AA}});
    StartBlitter();
}

// A pixel's physical address rounded down to a word, and the control bit
// that starts at its second half. The bit comes from the exact byte address:
// a source row of odd width starts in the middle of a word whatever its x.
struct WordAddress {
    uint32_t address;
    uint32_t oddPixel;
};

// With a word-aligned base, x = 3, y = 0 gives byte base + 6, word base + 4 and oddPixel 0x10
// because bit 1 is set.
WordAddress AddressOf(uint32_t base, int x, int y, int stride) {
    uint32_t byte = base + static_cast<uint32_t>(y) * static_cast<uint32_t>(stride) +
                    static_cast<uint32_t>(x) * 2;
    return WordAddress{byte & ~3u, (byte & 2) != 0 ? 0x10u : 0u};
}

// Absolute page coordinates, not clipped. The size packs height above width: 320 x 240 gives
// 0x00F00140.
void Copy(uint32_t srcPhys, int srcX, int srcY, int srcStride, int dstX, int dstY, int w, int h,
          uint32_t control) {
    WordAddress dst = AddressOf(drawPagePhys, dstX, dstY, kPageStride);
    WordAddress src = AddressOf(srcPhys, srcX, srcY, srcStride);
    RunOperation({{kBlitDstControl, 0x20 | dst.oddPixel},
                  {kBlitDstAddress, dst.address},
                  {kBlitDstStride, kPageStride},
                  {kBlitSrcControl, 0x1A0 | src.oddPixel},
                  {kBlitSrcAddress, src.address},
                  {kBlitSrcStride, static_cast<uint32_t>(srcStride)},
                  {kBlitPatternControl, 0},
                  {kBlitSize, (static_cast<uint32_t>(h) << 16) + static_cast<uint32_t>(w)},
                  {kBlitControl, control}});
    RunSync();
}

// Fills w x h of the draw page at absolute (x, y) with one colour through the pattern unit.
void Fill(int x, int y, int w, int h, uint16_t colour) {
    WordAddress dst = AddressOf(drawPagePhys, x, y, kPageStride);
    RunOperation({{kBlitDstControl, 0x20 | dst.oddPixel},
                  {kBlitDstAddress, dst.address},
                  {kBlitDstStride, kPageStride},
                  {kBlitSrcControl, 0},
                  {kBlitPatternControl, 0x30},
                  {kBlitForeground, colour},
                  {kBlitBackground, colour},
                  {kBlitSize, (static_cast<uint32_t>(h) << 16) + static_cast<uint32_t>(w)},
                  {kBlitControl, 0x7F0}});
    RunSync();
}

// The steps of a walk from start by step (-1, 0 or 1) that land in [low, high].
struct StepRange {
    int64_t first;
    int64_t last;
};

// Example: start 5, step -1, [0, 9] gives steps -4 to 5; only steps 0 to 5 can be walked. With
// step 0 the range is all steps or empty ({1, 0}, first above last).
StepRange StepsInto(int64_t start, int step, int64_t low, int64_t high) {
    if (step > 0) return {low - start, high - start};
    if (step < 0) return {start - high, start - low};
    return start >= low && start <= high ? StepRange{0, 0} : StepRange{1, 0};
}

// The first i in [low, high) where holds(i), for a condition that stays true
// once it holds; high when it never does.
template <typename Condition>
int64_t FirstWhere(int64_t low, int64_t high, Condition holds) {
    // Binary search; the answer stays in [low, high], so high itself means no hit.
    while (low < high) {
        int64_t middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Waits for the flag to clear, then to set, so the return falls at the start of a fresh period
// rather than inside one already running.
void WaitVerticalSync() {
    while ((ioRegs->Read(kIoDisplayStatus) & kVsyncFlag) != 0) {
    }
    while ((ioRegs->Read(kIoDisplayStatus) & kVsyncFlag) == 0) {
    }
}

}  // namespace

void PlotOpaque(uint16_t* pixel, uint16_t colour) {
    *pixel = colour;
}

// plotAlpha is negative here, so its negation (1 to 255) is the weight passed to BlendPixel.
void PlotBlend(uint16_t* pixel, uint16_t colour) {
    *pixel = BlendPixel(colour, *pixel, static_cast<uint32_t>(-screenDriver.plotAlpha));
}

// plotAlpha is positive here and passed as is.
void PlotAdditive(uint16_t* pixel, uint16_t colour) {
    *pixel = AddPixel(colour, *pixel, static_cast<uint32_t>(screenDriver.plotAlpha));
}

// No pages or buffers exist until InitVideo; plotting starts opaque.
ScreenDriver::ScreenDriver()
    : option(0),
      rotated(1),
      plotAlpha(0),
      frontPage(nullptr),
      width(0),
      height(0),
      viewportX(0),
      viewportY(0),
      viewportW(0),
      viewportH(0),
      pixelCount(0),
      backPage(nullptr),
      depthBuffer(nullptr),
      plot(PlotOpaque) {}

void ScreenDriver::InitVideo(int option, int width, int height, int rotated) {
    InitUpperMemory();
    // Frees the depth buffer of any earlier call before the sizes change.
    ReleaseVideoBuffers();
    this->option = option;
    this->rotated = static_cast<uint8_t>(rotated);
    pixelCount = width * height;
    viewportX = 0;
    viewportY = 0;
    viewportW = width;
    viewportH = height;
    this->width = width;
    this->height = height;
    frontPage = nullptr;

    // devMemFd comes from InitUpperMemory just above.
    ioRegs = MapIoRegisters(devMemFd);
    blitterRegs = MapBlitterRegisters(devMemFd);
    if (ioRegs == nullptr || blitterRegs == nullptr) HardwareSetUpFailed("Mapping the registers");
    std::printf("Got blitter at: %p\n", static_cast<void*>(blitterRegs));

    // Saved before the two writes below change them.
    savedClockRegisters[0] = ioRegs->Read(kIoClockControl);
    savedClockRegisters[1] = ioRegs->Read(kIoClockEnable);
    ioRegs->Write(kIoClockEnable, 0xFFFF);
    ioRegs->Write(kIoClockControl, ioRegs->Read(kIoClockControl) | 0x0400);

    // Page A is mapped again on every call; page B only once through backPageMapping.
    frontPage = static_cast<uint16_t*>(MapPhysicalMemory(devMemFd, kPageAPhysical, kPageBytes));
    if (backPageMapping == nullptr)
        backPageMapping =
            static_cast<uint16_t*>(MapPhysicalMemory(devMemFd, kPageBPhysical, kPageBytes));
    if (frontPage == nullptr || backPageMapping == nullptr)
        HardwareSetUpFailed("Mapping the display pages");
    // Set only after the pages are mapped, so CloseVideo has something to undo.
    videoOpen = true;

    ioRegs->Write(kIoCpuPll, kPll240MHz);

    ioRegs->Write(kIoShownStartLow, 0x1000);
    ioRegs->Write(0x290E, ioRegs->Read(kIoShownStartLow));
    ioRegs->Write(kIoShownStartHigh, 0x0310);
    ioRegs->Write(0x2910, ioRegs->Read(kIoShownStartHigh));

    // Matches the mappings: page A (frontPage) shown, page B (backPage) drawn.
    drawPagePhys = kPageBPhysical;
    shownPagePhys = kPageAPhysical;
    backPage = backPageMapping;

    // Wake-up: started without waiting for idle first.
    WriteBlitter({{kBlitDstControl, 0x60},
                  {kBlitDstAddress, kPageAPhysical},
                  {kBlitSrcControl, 0x100},
                  {kBlitPatternControl, 0},
                  {kBlitSize, 0x00010008},
                  {kBlitControl, 0x3AA}});
    StartBlitter();

    // The first draw page starts black.
    ClearBackPage();
    std::printf("BackBuffer is %p (virtual)\n", static_cast<void*>(backPage));
    // Two bytes per pixel from the upper pool.
    depthBuffer = static_cast<uint16_t*>(UpperMalloc(width * height * 2));
    SetRenderTarget(backPage, depthBuffer, width, height);
}

// Swaps physical and virtual pairs together so drawPagePhys and backPage name the same page. It
// waits for the blitter so no operation still writes into the page about to be shown, then for
// sync so the address changes between frames.
void ScreenDriver::FlipPagesBare() {
    std::swap(drawPagePhys, shownPagePhys);
    std::swap(frontPage, backPage);
    WaitBlitterIdle();
    WaitVerticalSync();
    ioRegs->Write(kIoShownStartLow, shownPagePhys & 0xFFFF);
    ioRegs->Write(kIoShownStartHigh, shownPagePhys >> 16);
}

// Also points the renderer at the new back page and resets the plot mode, so each frame starts
// opaque.
void ScreenDriver::FlipPages() {
    FlipPagesBare();
    SetDrawBuffers(backPage, depthBuffer);
    plot = PlotOpaque;
    plotAlpha = 0;
}

// One bare flip when page B is shown; nothing when page A already is.
void ScreenDriver::FlipBackToFirstPage() {
    if (shownPagePhys != kPageAPhysical) FlipPagesBare();
}

// Always 240 rows of 320 (0x00F00140) at drawPagePhys, whatever width and height say.
void ScreenDriver::ClearBackPage() {
    RunOperation({{kBlitDstControl, 0x20},
                  {kBlitDstAddress, drawPagePhys},
                  {kBlitDstStride, kPageStride},
                  {kBlitPatternControl, 0x30},
                  {kBlitForeground, 0},
                  {kBlitBackground, 0},
                  {kBlitSize, 0x00F00140},
                  {kBlitControl, 0x3F0}});
    RunSync();
}

// A negative size runs leftward or upward: x = 10, w = -4 becomes left 6, wide 4, covering 6 to 9.
void ScreenDriver::PaintRect(int x, int y, int w, int h, uint16_t colour) {
    if (width == 0 || height == 0) return;
    // Clipped in 64 bits: a position near the end of the int range must not
    // wrap past the right edge test and land outside the page.
    int64_t left = x, top = y, wide = w, high = h;
    if (wide < 0) {
        left += wide;
        wide = -wide;
    }
    if (high < 0) {
        top += high;
        high = -high;
    }
    if (left < 0) {
        wide += left;
        left = 0;
    }
    if (top < 0) {
        high += top;
        top = 0;
    }
    int64_t ax = left + viewportX, ay = top + viewportY;
    // Example: viewportX 0, viewportW 320, ax 300, wide 50 gives min(50, 20) = 20.
    wide = std::min(wide, int64_t{viewportX} + viewportW - ax);
    high = std::min(high, int64_t{viewportY} + viewportH - ay);
    if (wide <= 0 || high <= 0) return;
    // Opaque rectangles go to the blitter; blended ones use the plot function pixel by pixel.
    if (plotAlpha == 0)
        return Fill(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(wide),
                    static_cast<int>(high), colour);
    for (int64_t row = ay; row < ay + high; ++row) {
        uint16_t* pixel = backPage + row * width + ax;
        for (int64_t column = 0; column < wide; ++column) plot(pixel + column, colour);
    }
}

// No clipping or viewport offset, unlike PaintRect.
void ScreenDriver::BlitterPaintRect(int x, int y, int w, int h, uint16_t colour) {
    Fill(x, y, w, h, colour);
}

void ScreenDriver::BlitCopy(uint32_t srcPhys, int srcX, int srcY, int srcStride, int dstX, int dstY,
                            int w, int h) {
    Copy(srcPhys, srcX, srcY, srcStride, dstX, dstY, w, h, 0x7CC);
}

// The key sits above the control bits: key 0xF81F gives 0xF81F0FCC.
void ScreenDriver::BlitCopyKeyed(uint32_t srcPhys, int srcX, int srcY, int srcStride, int dstX,
                                 int dstY, int w, int h, uint16_t key) {
    Copy(srcPhys, srcX, srcY, srcStride, dstX, dstY, w, h,
         (static_cast<uint32_t>(key) << 16) + 0xFCC);
}

// Awaits idle first, unlike the RunSync after each operation, which follows StartBlitter's own
// wait.
void ScreenDriver::SyncBlitter() {
    WaitBlitterIdle();
    RunSync();
}

// Clamped to [-255, 255]: -300 becomes -255, 300 becomes 255; the sign picks the plot function.
void ScreenDriver::SetPlotAlpha(int16_t alpha) {
    plotAlpha = alpha <= -256 ? -255 : alpha >= 255 ? 255 : alpha;
    plot = plotAlpha == 0 ? PlotOpaque : plotAlpha < 0 ? PlotBlend : PlotAdditive;
}

void ScreenDriver::PlotRect(int x, int y, const uint16_t* in, uint32_t inStride, int w, int h,
                            uint32_t key) const {
    if (w <= 0 || h <= 0) return;
    uint16_t* out = backPage + static_cast<ptrdiff_t>(y) * width + x;
    // Back-page rows are width pixels of 2 bytes apart.
    auto stride = static_cast<uint32_t>(width) * 2;
    auto wide = static_cast<uint32_t>(w), high = static_cast<uint32_t>(h);
    if (plotAlpha == 0)
        CopyRectKeyed(out, stride, in, inStride, wide, high, key);
    else if (plotAlpha < 0)
        BlendRect(out, stride, in, inStride, wide, high, static_cast<uint32_t>(-plotAlpha), key);
    else
        AddRect(out, stride, in, inStride, wide, high, static_cast<uint32_t>(plotAlpha), key);
}

// Points are draw-area coordinates shifted by the viewport origin, then clipped to the whole page,
// not to the viewport size.
void ScreenDriver::BresenhamLine(int x1, int y1, int x2, int y2, uint16_t colour) {
    auto point = [this, colour](int64_t x, int64_t y) {
        int64_t ax = x + viewportX, ay = y + viewportY;
        if (ax >= 0 && ax < width && ay >= 0 && ay < height)
            plot(backPage + ay * width + ax, colour);
    };
    int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    // Each step is -1, 0 or 1 from the signs of the differences.
    int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    if (dx == 0 && dy == 0) return point(x1, y1);
    // One walk for both cases: x-major when dx > dy, else y-major (also dx = dy).
    bool xMajor = dx > dy;
    int64_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int64_t along0 = xMajor ? x1 : y1, across0 = xMajor ? y1 : x1;
    int stepAlong = xMajor ? sx : sy, stepAcross = xMajor ? sy : sx;

    // Point i of the walk (0 to major) lies at along0 + i * stepAlong and
    // across0 + across * stepAcross, with across = ceil((2 * minor * i -
    // major) / (2 * major)) steps taken across before it and the error term
    // 2 * minor * (i + 1) - major - 2 * major * across; both come from
    // minor * i = q * major + r, whatever the lengths. Only the points on
    // the page are walked, so that a line far longer than the page costs no
    // more than one across it.
    struct Step {
        int64_t across;
        int64_t error;
    };
    // Example: minor 1, major 4, i = 3: p = 3, q = 0, r = 3, 6 > 4 so across 1, error 6 + 2 - 4 -
    // 8 = -4. Walking from i = 0 (across 0, error -2) reaches the same at i = 3.
    auto stepAt = [minor, major](int64_t i) {
        uint64_t p = static_cast<uint64_t>(minor) * static_cast<uint64_t>(i);
        auto q = static_cast<int64_t>(p / static_cast<uint64_t>(major));
        auto r = static_cast<int64_t>(p % static_cast<uint64_t>(major));
        bool up = 2 * r > major;
        return Step{q + up, 2 * r + 2 * minor - major - (up ? 2 * major : 0)};
    };
    int64_t alongOrigin = xMajor ? viewportX : viewportY;
    int64_t acrossOrigin = xMajor ? viewportY : viewportX;
    int64_t alongExtent = xMajor ? width : height, acrossExtent = xMajor ? height : width;
    // Steps keeping the along coordinate on the page, and likewise across.
    StepRange along = StepsInto(along0, stepAlong, -alongOrigin, alongExtent - 1 - alongOrigin);
    StepRange across =
        StepsInto(across0, stepAcross, -acrossOrigin, acrossExtent - 1 - acrossOrigin);
    // Narrowed to the line's own points, 0 to major.
    int64_t first = std::max<int64_t>(along.first, 0), last = std::min(along.last, major);
    if (first > last || across.first > across.last) return;
    // The steps across never fall as i grows: their bounds are bounds on i.
    first =
        FirstWhere(first, last + 1, [&](int64_t i) { return stepAt(i).across >= across.first; });
    last =
        FirstWhere(first, last + 1, [&](int64_t i) { return stepAt(i).across > across.last; }) - 1;

    // The closed form starts the walk at the first visible point, skipping points off the page.
    auto [k, error] = stepAt(first);
    for (int64_t i = first; i <= last; ++i) {
        int64_t a = along0 + i * stepAlong, c = across0 + k * stepAcross;
        if (xMajor)
            point(a, c);
        else
            point(c, a);
        // Non-positive error keeps the across coordinate; otherwise it takes one step and the
        // error drops by 2 * major.
        if (error <= 0) {
            error += 2 * minor;
        } else {
            ++k;
            error += 2 * minor - 2 * major;
        }
    }
}

// Width and height swap when rotated is nonzero.
void ScreenDriver::ReportScreenSize(int* w, int* h) const {
    *w = rotated != 0 ? height : width;
    *h = rotated != 0 ? width : height;
}

// Viewport-relative point, bounded by the whole page.
uint16_t ScreenDriver::ReadRawPixel(int x, int y) const {
    int64_t ax = int64_t{viewportX} + x, ay = int64_t{viewportY} + y;
    if (backPage == nullptr || ax < 0 || ax >= width || ay < 0 || ay >= height) return 0;
    return backPage[ay * width + ax];
}

// Pixel (x, y) moves to row width - 1 - x, column y of a page height pixels wide: on 320 x 240,
// (0, 0) lands at row 319, column 0. The result is copied back over pixels.
void ScreenDriver::RotateBackPage(uint16_t* pixels) {
    std::vector<uint16_t> other;
    uint16_t* turned = rotateScratch;
    if (width != 320 || height != 240) {
        other.resize(static_cast<size_t>(width) * height);
        turned = other.data();
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            turned[(width - 1 - x) * height + y] = pixels[y * width + x];
    std::memcpy(pixels, turned, static_cast<size_t>(width) * height * 2);
}

// 200 MHz: 600000000 / 7372800 = 81, (81 - 8) << 8 plus 4 = 0x4904; 240 gives 0x5904.
void ScreenDriver::SetCpuClock(int mhz) {
    // 32-bit arithmetic as on the handheld: the product wraps for huge values.
    int32_t ratio = static_cast<int32_t>(static_cast<uint32_t>(mhz) * 3000000u) / 7372800;
    ioRegs->Write(kIoCpuPll, static_cast<uint16_t>((static_cast<uint32_t>(ratio - 8) << 8) + 4));
}

// Only the pointer is dropped; the page B mapping stays in backPageMapping.
void ScreenDriver::ReleaseVideoBuffers() {
    backPage = nullptr;
    if (depthBuffer != nullptr) UpperFree(depthBuffer);
    depthBuffer = nullptr;
}

void ScreenDriver::CloseVideo() {
    // Returns on a second call or when InitVideo never finished mapping.
    if (!videoOpen) return;
    videoOpen = false;
    ReleaseVideoBuffers();
    std::printf("Cleaning up...");
    // Clocks go back before the PLL write and the pool release that closes devMemFd.
    ioRegs->Write(kIoClockControl, savedClockRegisters[0]);
    ioRegs->Write(kIoClockEnable, savedClockRegisters[1]);
    WaitBlitterIdle();
    ioRegs->Write(kIoCpuPll, kPll200MHz);
    ReleaseUpperMemory();
}
