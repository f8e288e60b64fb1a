/*
 * Exercises the screen driver against the ScreenTest fixture: opening and closing the video, page
 * flips, the register words of each blitter run, plot modes, clock settings, rotation, and the
 * refusal of operations that leave the page or upper RAM. Copies, rectangles and lines are checked
 * pixel by pixel against plain-loop reference models drawn into a copy of the back page. A blitter
 * observer hands RecordRun the 64 registers of a run, and each test clears blitterRuns before it
 * starts an operation, so runs are indexed from zero in the order they happened. Viewport fields
 * and plot alpha live on the shared screenDriver, so cases set them before each operation.
 */
#include "frame/gp2x/screen_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/gp2x/bus.h"
#include "frame/gp2x/hardware.h"
#include "frame/gp2x/upper_memory.h"
#include "pipeline/render_state.h"
#include "screen_fixture.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Register snapshots in the order the runs happened, shared by every test that installs RecordRun;
// each such test clears it before the operation it inspects.
std::vector<std::array<uint32_t, 64>> blitterRuns;

// Keeps its own 64-word copy of each run, so a test can compare runs[0], runs[1] and so on after
// the operation has finished.
void RecordRun(const uint32_t* registers) {
    std::array<uint32_t, 64> copy;
    std::copy(registers, registers + 64, copy.begin());
    blitterRuns.push_back(copy);
}

using Words = std::vector<std::pair<uint32_t, uint32_t>>;  // offset, value

// Offsets are byte offsets into 32-bit registers, so 0x2C reads word 11; registers not listed are
// not checked.
void ExpectWords(const std::array<uint32_t, 64>& run, const Words& expected, const char* what) {
    for (const auto& [offset, value] : expected)
        EXPECT_EQ(run[offset / 4], value) << what << ", register 0x" << std::hex << offset;
}

// The run that follows each operation, checked as the last run of the open and of every operation
// case.
const Words kSyncWords = {{0x00, 0x60},       {0x04, 0x3101000},  {0x08, 4},
                          {0x0C, 0x120},      {0x20, 0x30},       {0x24, 0xFFFFFFFF},
                          {0x28, 0xFFFFFFFF}, {0x2C, 0x00010020}, {0x30, 0x7AA}};

// Clearing page B: 640-byte rows, and the 0x2C word packs height over width, 0xF0 = 240 rows above
// 0x140 = 320 columns, as the fill case's 0x00040005 packs 4 rows of 5.
const Words kClearWords = {{0x00, 0x20}, {0x04, 0x3381000}, {0x08, 640},        {0x20, 0x30},
                           {0x24, 0},    {0x28, 0},         {0x2C, 0x00F00140}, {0x30, 0x3F0}};

// Opening shows page A at 0x3101000 and draws into page B at 0x3381000, after printing where the
// blitter and back buffer were found.
TEST_F(ScreenTest, OpenShowsPageAAndDrawsPageB) {
    blitterRuns.clear();
    SetBlitterObserver(RecordRun);
    CaptureStdout();
    screenDriver.InitVideo(0, 320, 240, 0);
    std::string said = GetCapturedStdout();
    EXPECT_NE(said.find("Got blitter at: "), std::string::npos) << said;
    EXPECT_NE(said.find("BackBuffer is "), std::string::npos) << said;

    // 16-bit I/O registers as the open leaves them, read back through ioRegs.
    struct Register {
        uint32_t offset;
        uint16_t value;
    } registers[] = {{0x290E, 0x1000}, {0x2910, 0x0310}, {0x2912, 0x1000},
                     {0x2914, 0x0310}, {0x090A, 0xFFFF}, {0x0910, 0x5904}};
    for (const Register& r : registers) EXPECT_EQ(ioRegs->Read(r.offset), r.value) << r.offset;
    // Opening sets bit 0x0400 over the value saved before it; the close test checks the saved
    // value comes back.
    EXPECT_EQ(ioRegs->Read(0x0904), savedClockRegisters[0] | 0x0400);
    EXPECT_EQ(drawPagePhys, 0x3381000u);
    EXPECT_EQ(shownPagePhys, 0x3101000u);

    // The back page is page B, cleared, and the pipeline draws into it.
    EXPECT_EQ(screenDriver.backPage, backPageMapping);
    // A write through backPage lands at physical 0x3381000, so backPage maps page B itself.
    screenDriver.backPage[7] = 0xBEEF;
    EXPECT_EQ(reinterpret_cast<uint16_t*>(PhysicalBytes(0x3381000, 16))[7], 0xBEEF);
    EXPECT_EQ(rasterColorBuffer, screenDriver.backPage);
    EXPECT_EQ(rasterDepthBuffer, screenDriver.depthBuffer);
    EXPECT_EQ(rasterPitch, 320);
    // One 16-bit depth value per pixel: 320 * 240 * 2 = 153600 bytes of upper memory.
    EXPECT_EQ(GetUpperSize(screenDriver.depthBuffer), 320 * 240 * 2);
    EXPECT_EQ(screenDriver.viewportW, 320);
    EXPECT_EQ(screenDriver.viewportH, 240);

    ASSERT_EQ(blitterRuns.size(), 3u);  // wake-up, clear, sync
    ExpectWords(blitterRuns[0],
                {{0x00, 0x60},
                 {0x04, 0x3101000},
                 {0x0C, 0x100},
                 {0x20, 0},
                 {0x2C, 0x00010008},
                 {0x30, 0x3AA}},
                "wake-up");
    ExpectWords(blitterRuns[1], kClearWords, "clear");
    ExpectWords(blitterRuns[2], kSyncWords, "sync");
}

// A flip swaps front and back, points the pipeline at the new back page, and returns plotting to
// opaque even after a blending alpha was set.
TEST_F(ScreenTest, FlipsExchangePagesAndResetThePlotMode) {
    uint16_t* pageA = screenDriver.frontPage;
    uint16_t* pageB = screenDriver.backPage;
    screenDriver.SetPlotAlpha(-100);
    screenDriver.FlipPages();
    EXPECT_EQ(ioRegs->Read(0x2912), 0x1000);
    EXPECT_EQ(ioRegs->Read(0x2914), 0x0338);
    EXPECT_EQ(screenDriver.backPage, pageA);
    EXPECT_EQ(screenDriver.frontPage, pageB);
    EXPECT_EQ(drawPagePhys, 0x3101000u);
    EXPECT_EQ(rasterColorBuffer, pageA);
    EXPECT_EQ(screenDriver.plot, PlotOpaque);
    EXPECT_EQ(screenDriver.plotAlpha, 0);

    // FlipBackToFirstPage acts only while page B is shown; a second call leaves pages and
    // registers as they are.
    screenDriver.FlipBackToFirstPage();  // page B shown: flips back to A
    EXPECT_EQ(shownPagePhys, 0x3101000u);
    EXPECT_EQ(ioRegs->Read(0x2914), 0x0310);
    screenDriver.FlipBackToFirstPage();  // page A shown: nothing
    EXPECT_EQ(shownPagePhys, 0x3101000u);
    EXPECT_EQ(screenDriver.backPage, pageB);
}

// Address words hold byte addresses rounded down to a multiple of 4: the fill at (3, 2) is 2 * 640
// + 6 = 1286 bytes in, written as 0x504; the copy's source row 1 starts 50 bytes in, written as
// phys + 48. The keyed copy carries its key 0xF810 in the top half of the 0x30 word.
TEST_F(ScreenTest, BlitterOperationWords) {
    uint16_t* source = static_cast<uint16_t*>(UpperMalloc(25 * 25 * 2));
    uint32_t phys = static_cast<uint32_t>(UpperToPhysical(source));
    struct Case {
        const char* what;
        void (*run)(uint32_t phys);
        Words words;
    } cases[] = {
        {"clear", [](uint32_t) { screenDriver.ClearBackPage(); }, kClearWords},
        {"fill",
         [](uint32_t) { screenDriver.PaintRect(3, 2, 5, 4, 0x1234); },
         {{0x00, 0x30},
          {0x04, 0x3381504},
          {0x08, 640},
          {0x0C, 0},
          {0x20, 0x30},
          {0x24, 0x1234},
          {0x28, 0x1234},
          {0x2C, 0x00040005},
          {0x30, 0x7F0}}},
        // Row 1 of a 25-pixel tile starts in the middle of a word.
        {"copy",
         [](uint32_t p) { screenDriver.BlitCopy(p, 0, 1, 50, 10, 20, 25, 3); },
         {{0x00, 0x20},
          {0x04, 0x3381000 + 20 * 640 + 20},
          {0x08, 640},
          {0x0C, 0x1B0},
          {0x10, phys + 48},
          {0x14, 50},
          {0x20, 0},
          {0x2C, 0x00030019},
          {0x30, 0x7CC}}},
        {"keyed copy",
         [](uint32_t p) { screenDriver.BlitCopyKeyed(p, 1, 0, 50, 7, 1, 4, 2, 0xF810); },
         {{0x00, 0x30},
          {0x04, 0x3381000 + 640 + 12},
          {0x08, 640},
          {0x0C, 0x1B0},
          {0x10, phys},
          {0x14, 50},
          {0x20, 0},
          {0x2C, 0x00020004},
          {0x30, 0xF8100FCC}}},
    };
    // Each operation makes exactly two runs: its own, then the sync run.
    SetBlitterObserver(RecordRun);
    for (const Case& c : cases) {
        blitterRuns.clear();
        c.run(phys);
        ASSERT_EQ(blitterRuns.size(), 2u) << c.what;
        ExpectWords(blitterRuns[0], c.words, c.what);
        ExpectWords(blitterRuns[1], kSyncWords, c.what);
    }
    UpperFree(source);
}

// Plain loops doing what a copy should do: the reference model.
TEST_F(ScreenTest, CopiesMatchTheReferenceModel) {
    // Every third source pixel holds the key, so keyed copies leave holes the model must keep.
    constexpr uint16_t kKey = 0xF810;
    struct Case {
        int srcW, srcH, srcX, srcY, dstX, dstY, w, h;
        bool keyed;
    } cases[] = {
        {25, 25, 0, 1, 10, 10, 25, 24, false},  // odd width, odd row
        {25, 25, 3, 0, 11, 5, 20, 25, false},    {25, 25, 1, 3, 0, 0, 24, 20, true},
        {32, 32, 0, 0, 288, 208, 32, 32, true},  // bottom right corner
        {32, 32, 5, 7, 1, 1, 27, 25, true},      {7, 3, 2, 1, 315, 238, 5, 2, false},
        {320, 240, 0, 0, 0, 0, 320, 240, false},  // the whole page
        {1, 1, 0, 0, 319, 239, 1, 1, true},
    };
    for (const Case& c : cases) {
        auto* source = static_cast<uint16_t*>(UpperMalloc(c.srcW * c.srcH * 2));
        ASSERT_NE(source, nullptr);
        for (int i = 0; i < c.srcW * c.srcH; ++i)
            source[i] = i % 3 == 0 ? kKey : static_cast<uint16_t>(i * 7919 + 13);
        FillPattern();
        // The model starts from the patterned page and overwrites only the copied pixels, so
        // writes outside the rectangle would show as mismatches.
        std::vector<uint16_t> expected = BackPage();
        for (int row = 0; row < c.h; ++row)
            for (int column = 0; column < c.w; ++column) {
                uint16_t s = source[(c.srcY + row) * c.srcW + c.srcX + column];
                // Keyed copies skip source pixels equal to the key; plain copies take every pixel.
                if (!c.keyed || s != kKey) expected[(c.dstY + row) * 320 + c.dstX + column] = s;
            }
        uint32_t phys = static_cast<uint32_t>(UpperToPhysical(source));
        // The source stride is passed in bytes, two per pixel.
        if (c.keyed)
            screenDriver.BlitCopyKeyed(phys, c.srcX, c.srcY, c.srcW * 2, c.dstX, c.dstY, c.w, c.h,
                                       kKey);
        else
            screenDriver.BlitCopy(phys, c.srcX, c.srcY, c.srcW * 2, c.dstX, c.dstY, c.w, c.h);
        EXPECT_EQ(BackPage(), expected) << c.srcW << " wide, from (" << c.srcX << ", " << c.srcY
                                        << ") to (" << c.dstX << ", " << c.dstY << ")";
        UpperFree(source);
    }
}

// Rectangles are placed relative to the viewport origin and cut to the viewport; a negative width
// or height extends left or up from the given corner.
TEST_F(ScreenTest, RectanglesMatchTheReferenceModel) {
    struct Case {
        int vx, vy, vw, vh;
        int x, y, w, h;
        int16_t alpha;
    } cases[] = {
        {0, 0, 320, 240, 20, 5, -10, 3, 0},    // columns 10-19, rows 5-7
        {50, 40, 100, 80, -10, 5, 30, 10, 0},  // cut at the left edge
        {50, 40, 100, 80, 90, 70, 30, 30, 0},  // cut at the right and bottom edges
        {50, 40, 100, 80, 5, 10, 8, -20, 0},   // cut at the top
        {50, 40, 100, 80, 200, 5, 10, 10, 0},  // wholly outside
        {0, 0, 320, 240, 317, 0, 3, 240, 0},
        {10, 20, 60, 50, 5, 5, 7, 3, -128},   // blended
        {10, 20, 60, 50, -3, 45, 9, 9, 200},  // additive, cut at left and bottom
        // Ends far beyond the int range's edges: nothing wraps into the page.
        {10, 20, 60, 50, INT_MAX - 5, 3, 10, 4, -128},
        {10, 20, 60, 50, INT_MAX - 5, 3, 10, 4, 0},
        {0, 0, 320, 240, 5, INT_MIN + 2, 4, -10, 100},
    };
    for (const Case& c : cases) {
        screenDriver.viewportX = c.vx;
        screenDriver.viewportY = c.vy;
        screenDriver.viewportW = c.vw;
        screenDriver.viewportH = c.vh;
        screenDriver.SetPlotAlpha(c.alpha);
        FillPattern();
        std::vector<uint16_t> expected = BackPage();
        // In 64 bits so INT_MIN + 2 - 10 cannot overflow; x = 20, w = -10 gives left 10, covering
        // columns 10 to 19.
        int64_t left = c.w < 0 ? int64_t{c.x} + c.w : c.x;
        int64_t top = c.h < 0 ? int64_t{c.y} + c.h : c.y;
        for (int py = 0; py < 240; ++py)
            for (int px = 0; px < 320; ++px) {
                // Page pixel turned into viewport coordinates; comparisons against left + |w| near
                // INT_MAX stay exact in 64 bits.
                int64_t x = px - c.vx, y = py - c.vy;
                bool inRect =
                    x >= left && x < left + std::abs(c.w) && y >= top && y < top + std::abs(c.h);
                bool inArea = x >= 0 && x < c.vw && y >= 0 && y < c.vh;
                // The model uses the driver's own plot function, so alpha cases check which pixels
                // are touched; BlendAndAdditiveFormulas checks the arithmetic.
                if (inRect && inArea) screenDriver.plot(&expected[py * 320 + px], 0x7E3F);
            }
        screenDriver.PaintRect(c.x, c.y, c.w, c.h, 0x7E3F);
        EXPECT_EQ(BackPage(), expected) << "rectangle (" << c.x << ", " << c.y << ", " << c.w
                                        << ", " << c.h << ") alpha " << c.alpha;
    }
}

// Line ends are relative to the viewport origin but cut only by the page, not the viewport: (8, 0)
// to (12, 0) from (100, 100) lands at columns 108 to 112.
TEST_F(ScreenTest, LinesPlotTheirPointsInsideThePage) {
    using Points = std::vector<std::pair<int, int>>;
    struct Case {
        int vx, vy;
        int x1, y1, x2, y2;
        Points page;
    } cases[] = {
        {0, 0, 5, 5, 5, 5, {{5, 5}}},
        {0, 0, 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, -2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},  // points off the page skipped
        {0, 0, 318, 239, 321, 240, {{318, 239}, {319, 239}}},
        // Outside a 10 x 10 draw area at (100, 100), still drawn.
        {100, 100, 8, 0, 12, 0, {{108, 100}, {109, 100}, {110, 100}, {111, 100}, {112, 100}}},
    };
    for (const Case& c : cases) {
        screenDriver.viewportX = c.vx;
        screenDriver.viewportY = c.vy;
        screenDriver.viewportW = 10;
        screenDriver.viewportH = 10;
        // Cleared to zero so any nonzero pixel afterwards is one the line plotted.
        std::fill(screenDriver.backPage, screenDriver.backPage + 320 * 240, 0);
        screenDriver.BresenhamLine(c.x1, c.y1, c.x2, c.y2, 0xFFFF);
        Points plotted;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (Pixel(x, y) != 0) plotted.emplace_back(x, y);
        std::sort(plotted.begin(), plotted.end());
        Points expected = c.page;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(plotted, expected)
            << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
    }
}

// Every point of the line from one end to the other, kept where it lands on
// the page: the walk a clipped line must agree with.
std::vector<uint16_t> WholeWalk(int x1, int y1, int x2, int y2) {
    // Points outside the 320 by 240 page are dropped one by one, after the viewport offset is
    // added.
    std::vector<uint16_t> page(320 * 240, 0);
    auto point = [&page](int x, int y) {
        int ax = x + screenDriver.viewportX, ay = y + screenDriver.viewportY;
        if (ax >= 0 && ax < 320 && ay >= 0 && ay < 240) page[ay * 320 + ax] = 0xFFFF;
    };
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    // Each step is -1, 0 or +1.
    int sx = (x2 > x1) - (x2 < x1), sy = (y2 > y1) - (y2 < y1);
    // A tie (dx == dy) walks along y.
    bool xMajor = dx > dy;
    int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    int x = x1, y = y1;
    int& along = xMajor ? x : y;
    int& across = xMajor ? y : x;
    // Trace (0, 0) to (3, 1): major 3, minor 1, error -1; points (0,0), (1,0), then error 1 > 0
    // steps y, giving (2,1), (3,1), matching the line test.
    int error = 2 * minor - major;
    // major + 1 points, both ends included.
    for (int i = 0; i <= major; ++i) {
        point(x, y);
        along += xMajor ? sx : sy;
        if (error <= 0) {
            error += 2 * minor;
        } else {
            across += xMajor ? sy : sx;
            error += 2 * minor - 2 * major;
        }
    }
    return page;
}

// Clears the back page, draws one line, and returns a copy of the page for comparison.
std::vector<uint16_t> DrawnLine(int x1, int y1, int x2, int y2) {
    std::fill(screenDriver.backPage, screenDriver.backPage + 320 * 240, 0);
    screenDriver.BresenhamLine(x1, y1, x2, y2, 0xFFFF);
    return std::vector<uint16_t>(screenDriver.backPage, screenDriver.backPage + 320 * 240);
}

// Lines that cross the page's edges at many slopes, from draw areas at
// several origins, against the walk of every point.
TEST_F(ScreenTest, LinesClippedToThePageKeepTheirPoints) {
    // Fixed seed, so a failing round repeats on every run.
    std::mt19937 random(5);
    auto between = [&random](int low, int high) {
        // Both bounds inclusive: between(-3, 3) can give any of seven values.
        return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    };
    for (int round = 0; round < 1500; ++round) {
        // Every fourth round draws from the page origin, the others from offsets up to (200, 150).
        screenDriver.viewportX = round % 4 == 0 ? 0 : between(0, 200);
        screenDriver.viewportY = round % 4 == 0 ? 0 : between(0, 150);
        int x1 = between(-700, 1000), y1 = between(-600, 800);
        // Short lines near the edges as well as long ones across the page.
        int reach = round % 2 == 0 ? 40 : 1500;
        int x2 = x1 + between(-reach, reach), y2 = y1 + between(-reach, reach);
        // Every fifth round forces a whole-number slope from -3 to 3, zero giving a horizontal
        // line.
        if (round % 5 == 0) y2 = y1 + (x2 - x1) * between(-3, 3);  // exact slopes
        // ASSERT stops at the first mismatch, so one bad line is reported rather than hundreds.
        ASSERT_EQ(DrawnLine(x1, y1, x2, y2), WholeWalk(x1, y1, x2, y2))
            << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ") from ("
            << screenDriver.viewportX << ", " << screenDriver.viewportY << ")";
    }
}

// The points of the line between c - (a, b) * n and c + (a, b) * n do not
// depend on n, so a line with ends a billion apart is drawn as a short one
// of the same slope through the same centre, and returns as soon.
TEST_F(ScreenTest, FarApartEndsDrawLikeNearOnes) {
    const int slopes[][2] = {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {3, 2}, {7, 3}, {5, 9}};
    // Centres off the page and on its edges as well as inside it.
    const int centres[][2] = {{160, 120}, {-3, 50}, {319, 7}, {100, 239}, {-40, -30}};
    const int signs[][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto& slope : slopes)
        for (const auto& centre : centres)
            for (const auto& sign : signs) {
                int a = slope[0] * sign[0], b = slope[1] * sign[1];
                // far = 111111111, so 9 * far = 999999999 and centre ± a * far stays within int.
                int far = 1000000000 / 9, near = 400;
                auto line = [&](int n) {
                    return DrawnLine(centre[0] - a * n, centre[1] - b * n, centre[0] + a * n,
                                     centre[1] + b * n);
                };
                std::vector<uint16_t> expected =
                    WholeWalk(centre[0] - a * near, centre[1] - b * near, centre[0] + a * near,
                              centre[1] + b * near);
                ASSERT_EQ(line(near), expected) << a << ", " << b;
                ASSERT_EQ(line(far), expected) << a << ", " << b << " far";
            }
    // Ends at the limits of int: differences in 64 bits, the row drawn whole.
    std::vector<uint16_t> row = DrawnLine(INT_MIN, 5, INT_MAX, 5);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(row[5 * 320 + x], 0xFFFF) << x;
    EXPECT_EQ(std::count(row.begin(), row.end(), 0xFFFF), 320);
    // Drawn upward from INT_MAX to INT_MIN: exactly one pixel in each of the 240 rows.
    std::vector<uint16_t> column = DrawnLine(17, INT_MAX, 17, INT_MIN);
    EXPECT_EQ(std::count(column.begin(), column.end(), 0xFFFF), 240);
}

// Alpha is clamped to -255 through 255; negative blends, zero plots opaque, positive adds.
TEST(PlotModes, AlphaSelectsAndClampsTheMode) {
    struct Case {
        int16_t alpha;
        int32_t stored;
        PlotFunction plot;
    } cases[] = {{-300, -255, PlotBlend}, {-256, -255, PlotBlend},  {-1, -1, PlotBlend},
                 {0, 0, PlotOpaque},      {254, 254, PlotAdditive}, {300, 255, PlotAdditive}};
    for (const Case& c : cases) {
        screenDriver.SetPlotAlpha(c.alpha);
        EXPECT_EQ(screenDriver.plotAlpha, c.stored) << c.alpha;
        EXPECT_EQ(screenDriver.plot, c.plot) << c.alpha;
    }
    screenDriver.SetPlotAlpha(0);
}

// Blending half of white over black or black over white gives 0x7BEF either way; additive 255
// saturates 0x8410 + 0x8410 at 0xFFFF; alpha 0 replaces the pixel.
TEST(PlotModes, BlendAndAdditiveFormulas) {
    struct Case {
        int16_t alpha;
        uint16_t src, dst, result;
    } cases[] = {
        {-128, 0xFFFF, 0x0000, 0x7BEF}, {-128, 0x0000, 0xFFFF, 0x7BEF},
        {-255, 0xFFFF, 0x0000, 0xF7DE}, {-1, 0xFFFF, 0x0000, 0x0000},
        {255, 0x8410, 0x8410, 0xFFFF},  {255, 0xF800, 0x0000, 0xF000},
        {128, 0xFFFF, 0x0000, 0x7BEF},  {0, 0x1234, 0xFFFF, 0x1234},
    };
    for (const Case& c : cases) {
        screenDriver.SetPlotAlpha(c.alpha);
        uint16_t pixel = c.dst;
        screenDriver.plot(&pixel, c.src);
        EXPECT_EQ(pixel, c.result)
            << std::hex << c.src << " onto " << c.dst << " alpha " << std::dec << c.alpha;
    }
    screenDriver.SetPlotAlpha(0);
}

TEST_F(ScreenTest, ClockSettingsAndScreenSize) {
    // Each clock rate writes its own setting into register 0x0910.
    for (auto [mhz, setting] : {std::pair{240, 0x5904}, {200, 0x4904}, {100, 0x2004}}) {
        screenDriver.SetCpuClock(mhz);
        EXPECT_EQ(ioRegs->Read(0x0910), setting) << mhz;
    }
    int w = 0, h = 0;
    screenDriver.ReportScreenSize(&w, &h);
    EXPECT_EQ(std::pair(w, h), std::pair(320, 240));
    // A newly constructed driver starts with rotated set to 1.
    EXPECT_EQ(ScreenDriver().rotated, 1);
}

TEST_F(ScreenTest, RotationIsAQuarterTurnAnticlockwise) {
    static uint16_t image[320 * 240];
    for (int i = 0; i < 320 * 240; ++i) image[i] = static_cast<uint16_t>(i);
    // Rotates in place: row 319 - x, column y of a 240-wide image, so (319, 0), value 319, lands
    // at index 0.
    screenDriver.RotateBackPage(image);
    // (x, y) goes to column y, row 319 - x of a 240-pixel-wide image.
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 239}, {17, 33}})
        EXPECT_EQ(image[(319 - x) * 240 + y], static_cast<uint16_t>(y * 320 + x)) << x << "," << y;
}

// Operations whose rows leave the page or upper RAM are refused, and nothing
// is written.
TEST_F(ScreenTest, FaultyOperationsAreRefused) {
    // Static so the capture-free lambda can reach it and still convert to a plain function
    // pointer.
    static std::vector<std::string> refusals;
    refusals.clear();
    SetBlitterFaultHandler([](const char* why) { refusals.push_back(why); });
    FillPattern();
    std::vector<uint16_t> before = BackPage();
    // Counted as a difference, so faults from earlier tests do not matter.
    unsigned faultsBefore = BlitterFaultCount();
    auto* source = static_cast<uint16_t*>(UpperMalloc(64 * 64 * 2));
    uint32_t phys = static_cast<uint32_t>(UpperToPhysical(source));

    // 310 + 20 columns passes 320.
    screenDriver.BlitCopy(phys, 0, 0, 128, 310, 0, 20, 4);        // past the right edge
    screenDriver.BlitterPaintRect(0, 239, 10, 2, 0xFFFF);         // past the bottom
    screenDriver.BlitCopy(0x1000000, 0, 0, 128, 0, 0, 8, 8);      // source below upper RAM
    // Eight rows of 640 bytes from 0x3FFFF00 run past the end of upper RAM.
    screenDriver.BlitCopy(0x3FFFF00, 0, 0, 640, 0, 0, 8, 8);      // source past its end
    screenDriver.BlitCopyKeyed(phys, 0, 0, 128, -1, 5, 8, 8, 0);  // before the left edge

    // Five refusals, one per call, and not one pixel of the page changed.
    EXPECT_EQ(BlitterFaultCount() - faultsBefore, 5u);
    ASSERT_EQ(refusals.size(), 5u);
    EXPECT_NE(refusals[0].find("leaves the display page"), std::string::npos) << refusals[0];
    EXPECT_NE(refusals[2].find("leaves upper RAM"), std::string::npos) << refusals[2];
    EXPECT_EQ(BackPage(), before);
    UpperFree(source);
}

TEST_F(ScreenTest, CloseRestoresTheClockRegisters) {
    screenDriver.CloseVideo();
    uint16_t control = ioRegs->Read(0x0904), enable = ioRegs->Read(0x090A);
    // Reopening after a close sets bit 0x0400 on the control register again, enables all bits in
    // 0x090A and selects 0x5904 in 0x0910.
    screenDriver.InitVideo(0, 320, 240, 0);
    EXPECT_EQ(ioRegs->Read(0x0904), control | 0x0400);
    EXPECT_EQ(ioRegs->Read(0x090A), 0xFFFF);
    EXPECT_EQ(ioRegs->Read(0x0910), 0x5904);

    CaptureStdout();
    screenDriver.CloseVideo();
    EXPECT_EQ(GetCapturedStdout(), "Cleaning up...");
    EXPECT_EQ(ioRegs->Read(0x0904), control);
    EXPECT_EQ(ioRegs->Read(0x090A), enable);
    // Closing leaves 0x4904, the same setting SetCpuClock(200) writes.
    EXPECT_EQ(ioRegs->Read(0x0910), 0x4904);
    EXPECT_EQ(upperBase, nullptr);
    EXPECT_EQ(screenDriver.backPage, nullptr);
    EXPECT_EQ(screenDriver.depthBuffer, nullptr);

    CaptureStdout();
    // A second close prints nothing and changes nothing.
    screenDriver.CloseVideo();  // closed already: nothing more
    EXPECT_EQ(GetCapturedStdout(), "");
}

// The exit handler runs in a program that never opened the screen.
TEST(ScreenDriverExit, ClosingANeverOpenedScreenDoesNothing) {
    // The threadsafe style re-runs the test binary for the death test. The child flushes stdout,
    // then sends it to stderr so anything the exit handler prints would fail the empty-output
    // match.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(2, 1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}
}  // namespace
