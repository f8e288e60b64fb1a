/*
 * Builds RGB565 surfaces in upper memory from images, back-page rectangles, other surfaces and a
 * marker, and draws them onto the screen driver's back page. Fillers release the old buffers first
 * and allocate through AllocateBuffers, which leaves both buffers allocated or neither; most of
 * them then set rowHasKey and hasKey as key pixels appear. Drawing clips against the draw area,
 * which DrawAreaWidth and DrawAreaHeight bound by the page; BlitSurface sends opaque drawing to
 * the blitter and otherwise plots row runs through PlotRect, which the scaled draw always uses.
 */
#include "graphics2d/sprite_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/gp2x/upper_memory.h"
#include "graphics2d/rgba_image.h"

// Keeps the top bits of each 0x00BBGGRR channel, red going to bits 11-15 and blue to bits 0-4:
// pure red 0x0000FF gives 0xF800, and 0xFFFFFFFF gives 0xFFFF, equal to kNoKeyRgb565.
uint16_t ColorToRgb565(uint32_t c) {
    return static_cast<uint16_t>((c >> 19 & 0x1F) | (c >> 5 & 0x7E0) | (c << 8 & 0xF800));
}

// The dropped low bits come back as zero, so 0xFFFF gives 0xF8FCF8, not 0xFFFFFF.
uint32_t Rgb565ToColor(uint16_t p) {
    uint32_t red = static_cast<uint32_t>(p >> 11) << 3;
    uint32_t green = static_cast<uint32_t>((p >> 5) & 63) << 2;
    uint32_t blue = static_cast<uint32_t>(p & 31) << 3;
    return red | green << 8 | blue << 16;
}

uint16_t RgbaToRgb565(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

namespace {
// Sizes come from programs: a byte count that would not fit in upper memory
// is refused before it can wrap into a small request.
void* UpperAllocate(int64_t bytes) {
    if (bytes <= 0 || bytes > static_cast<int64_t>(kUpperPhysicalSize)) return nullptr;
    return UpperMalloc(static_cast<unsigned>(bytes));
}

void SayOutOfMemory() {
    std::puts("Out of memory");
}

// The visible part of a run of n source positions whose first lands at
// draw-area position at, in a draw area of extent positions: [first, last).
struct Span {
    int64_t first;
    int64_t last;
    bool Empty() const { return last <= first; }
};

// at = -3, n = 10, extent = 5 gives [3, 8): source positions 3 to 7 land on area positions 0 to 4.
Span VisibleSpan(int64_t at, int64_t n, int64_t extent) {
    return Span{std::max<int64_t>(0, -at), std::min<int64_t>(n, extent - at)};
}

// The draw area's extent, never past the page, so that nothing written
// through it can leave the page whatever the area was set to.
int64_t DrawAreaWidth() {
    return std::min(screenDriver.viewportW, screenDriver.width - screenDriver.viewportX);
}
int64_t DrawAreaHeight() {
    return std::min(screenDriver.viewportH, screenDriver.height - screenDriver.viewportY);
}
}  // namespace

// Zeroing the size and hasKey along with the pointers leaves a bufferless surface that claims no
// pixels; a second call frees nothing.
void SpriteSurface::ReleaseSurface() {
    if (pixels != nullptr) UpperFree(pixels);
    if (rowHasKey != nullptr) UpperFree(rowHasKey);
    pixels = nullptr;
    rowHasKey = nullptr;
    width = 0;
    height = 0;
    hasKey = 0;
}

bool SpriteSurface::AllocateBuffers(int64_t w, int64_t h) {
    ReleaseSurface();
    // w * h is bounded before the byte count w * h * 2 is formed, so that product stays in 64-bit
    // range; the row flags start at zero and the pixels are left unwritten.
    if (w <= 0 || h <= 0 || w * h > static_cast<int64_t>(kUpperPhysicalSize)) return false;
    pixels = static_cast<uint16_t*>(UpperAllocate(w * h * 2));
    rowHasKey = static_cast<uint8_t*>(UpperAllocate(h));
    if (pixels == nullptr || rowHasKey == nullptr) {
        ReleaseSurface();
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    std::memset(rowHasKey, 0, static_cast<size_t>(h));
    return true;
}

void SpriteSurface::SurfaceFromImage(const RgbaImage& image, uint32_t key, PixelRect* rect) {
    keyColor = ColorToRgb565(key);
    ReleaseSurface();
    int left = 0, top = 0, right = image.width - 1, bottom = image.height - 1;
    if (rect != nullptr) {
        // Right and bottom are lowered in the caller's rectangle, left and top are not: a 100 x 50
        // image with rect {-5, 200, 10, 20} leaves it {-5, 99, 10, 20} and reads 100 x 11 pixels
        // from column 0, row 10.
        rect->right = std::min(rect->right, image.width - 1);
        rect->bottom = std::min(rect->bottom, image.height - 1);
        // A rectangle starting before the image reads only the image's pixels.
        left = std::max(rect->left, 0);
        top = std::max(rect->top, 0);
        right = rect->right;
        bottom = rect->bottom;
    }
    int64_t w = static_cast<int64_t>(right) - left + 1, h = static_cast<int64_t>(bottom) - top + 1;
    int64_t imageBytes = static_cast<int64_t>(image.width) * image.height * 4;
    if (w <= 0 || h <= 0 || image.data == nullptr || image.capacity < imageBytes) return;
    if (!AllocateBuffers(w, h)) return SayOutOfMemory();
    for (int v = 0; v < height; ++v) {
        const uint8_t* in = image.data + (static_cast<size_t>(top + v) * image.width + left) * 4;
        uint16_t* out = pixels + static_cast<size_t>(v) * width;
        for (int u = 0; u < width; ++u, in += 4) {
            if (in[3] == 0) {
                out[u] = keyColor;
                rowHasKey[v] = 1;
                hasKey = 1;
            } else {
                out[u] = RgbaToRgb565(in[0], in[1], in[2]);
            }
        }
    }
    if (hasKey == 0) keyColor = kNoKeyRgb565;
}

void SpriteSurface::CaptureScreenRect(int x1, int y1, int x2, int y2, uint32_t key) {
    ReleaseSurface();
    // The rectangle starts at (x1, y1) whichever corner is smaller; only its size takes the
    // absolute differences.
    int64_t w = std::llabs(static_cast<int64_t>(x2) - x1);
    int64_t h = std::llabs(static_cast<int64_t>(y2) - y1);
    if (w * h > static_cast<int64_t>(kUpperPhysicalSize) || w > INT32_MAX || h > INT32_MAX)
        return SayOutOfMemory();
    const ScreenDriver& d = screenDriver;
    if (x1 + w < 0 || x1 >= d.viewportW || y1 + h < 0 || y1 >= d.viewportH) {
        // Wholly off the draw area: a size without pixels, which draws nothing.
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return;
    }
    bool partial = x1 < 0 || y1 < 0 || x1 + w > d.viewportW || y1 + h > d.viewportH;
    keyColor = ColorToRgb565(key);
    // A zero width or height fails here without a message, leaving a 0 x 0 surface.
    if (!AllocateBuffers(w, h)) {
        if (w > 0 && h > 0) SayOutOfMemory();
        return;
    }
    // What lies outside the visible area must stay transparent, so the buffer starts all key with
    // every row flagged before the visible pixels are copied over it.
    if (partial) {
        std::fill(pixels, pixels + w * h, keyColor);
        std::memset(rowHasKey, 1, static_cast<size_t>(h));
        hasKey = 1;
    }
    // x1 = -10 and w = 30 in a 320-wide area copy source columns 10 to 29 from area columns 0 to
    // 19.
    Span columns = VisibleSpan(x1, w, DrawAreaWidth());
    Span rows = VisibleSpan(y1, h, DrawAreaHeight());
    for (int64_t v = rows.first; v < rows.last; ++v) {
        const uint16_t* page = d.backPage + (d.viewportY + y1 + v) * d.width + d.viewportX + x1;
        uint16_t* out = pixels + v * width;
        for (int64_t u = columns.first; u < columns.last; ++u) {
            out[u] = page[u];
            if (out[u] == keyColor) {
                rowHasKey[v] = 1;
                hasKey = 1;
            }
        }
    }
    if (hasKey == 0) keyColor = kNoKeyRgb565;
}

// The whole page, ignoring the draw area and without a key scan: hasKey stays 0, so the copy draws
// opaque.
void SpriteSurface::CaptureWholeScreen() {
    ReleaseSurface();
    if (screenDriver.backPage == nullptr) return;
    if (!AllocateBuffers(screenDriver.width, screenDriver.height)) return SayOutOfMemory();
    std::memcpy(pixels, screenDriver.backPage, static_cast<size_t>(width) * height * 2);
}

int ParabolicSine(float degrees) {
    float a = degrees;
    // Whole turns go in one step, so huge angles cannot loop for ever; the
    // result is the one repeated subtraction gives: (0, 360] from above,
    // [0, 360) from below.
    if (!std::isfinite(a)) a = 0.0f;
    if (a > 360.0f) {
        a = std::fmod(a, 360.0f);
        if (a == 0.0f) a = 360.0f;
    }
    if (a < 0.0f) {
        a = std::fmod(a, 360.0f);
        if (a < 0.0f) a += 360.0f;
    }
    // (180, 360] folds onto [-180, 0), where sin(180 - a) has the same value: 270 becomes -90.
    if (a > 180.0f) a = 180.0f - a;
    // Dividing by 57.296 turns degrees into radians; for 270, folded to -90, x is about -1.5708,
    // the parabola gives -2.0 + 1.0 = -1.0 and the correction 0.225 * (-1 + 1) keeps it, so the
    // result is -65536.
    float x = a / 57.296f;
    float y = 1.2732446f * x - 0.40528795f * x * std::fabs(x);
    y = 0.225f * (y * std::fabs(y) - y) + y;
    return static_cast<int>(y * 65536.0f);
}

void SpriteSurface::RotateSurface(float angle, SpriteSurface& out) const {
    // 142 / 100 exceeds the diagonal factor of about 1.414, so the square holds the source at any
    // angle: 100 x 60 gives side 142 and half 71.
    int64_t side = 142 * static_cast<int64_t>(std::max(width, height)) / 100;
    out.ReleaseSurface();
    // A surface with a size but no pixels has nothing to turn.
    if (pixels == nullptr || !out.AllocateBuffers(side, side)) return;
    out.keyColor = keyColor;
    if (!std::isfinite(angle)) angle = 0.0f;
    int64_t sine = ParabolicSine(angle);
    int64_t cosine = ParabolicSine(angle + 90.0f);
    int64_t half = side >> 1;
    uint16_t key = keyColor;
    // Source point of (i, j): ((dx * cosine) >> 16) - ((dy * sine) >> 16) +
    // width / 2 and ((dx * sine) >> 16) + ((dy * cosine) >> 16) + height / 2,
    // with dx = i - half, dy = j - half. The products of dx are summed up
    // along the row, and the pixel chosen without a branch.
    for (int64_t j = 0; j < side; ++j) {
        uint16_t* row = out.pixels + j * side;
        int64_t dy = j - half;
        int64_t fromX = width / 2 - ((dy * sine) >> 16), fromY = height / 2 + ((dy * cosine) >> 16);
        int64_t alongX = -half * cosine, alongY = -half * sine;
        bool keyed = false;
        for (int64_t i = 0; i < side; ++i, alongX += cosine, alongY += sine) {
            int64_t sx = (alongX >> 16) + fromX, sy = (alongY >> 16) + fromY;
            // The unsigned casts make negative coordinates huge, so one comparison per axis
            // rejects both sides; an outside point reads pixel 0 and discards it, keeping the read
            // within the buffer.
            bool inside = static_cast<uint64_t>(sx) < static_cast<uint64_t>(width) &&
                          static_cast<uint64_t>(sy) < static_cast<uint64_t>(height);
            uint16_t p = pixels[inside ? sy * width + sx : 0];
            row[i] = inside ? p : key;
            // Flags come from the written pixels, so uncovered corners and source key pixels both
            // count.
            keyed |= row[i] == key;
        }
        out.rowHasKey[j] = keyed ? 1 : 0;
        out.hasKey |= out.rowHasKey[j];
    }
}

void SpriteSurface::CopySurface(const SpriteSurface& source) {
    if (&source == this) return;
    ReleaseSurface();
    keyColor = source.keyColor;
    if (source.pixels == nullptr) {
        // Nothing to copy but the size.
        width = source.width;
        height = source.height;
        return;
    }
    if (!AllocateBuffers(source.width, source.height)) return SayOutOfMemory();
    std::memcpy(pixels, source.pixels, static_cast<size_t>(width) * height * 2);
    if (source.rowHasKey != nullptr) std::memcpy(rowHasKey, source.rowHasKey, height);
    hasKey = source.hasKey;
}

void SpriteSurface::TransposeSurface() {
    if (pixels == nullptr) return;
    SpriteSurface turned;
    turned.keyColor = keyColor;
    if (!turned.AllocateBuffers(height, width)) {
        ReleaseSurface();
        return SayOutOfMemory();
    }
    // The rows change, so their flags are found again.
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) {
            uint16_t p = pixels[static_cast<size_t>(j) * width + i];
            turned.pixels[static_cast<size_t>(i) * height + j] = p;
            // Pixel (i, j) moves to (j, i), so source column i becomes row i, flagged when any of
            // its pixels matches the key of a keyed surface.
            if (hasKey != 0 && p == keyColor) turned.rowHasKey[i] = 1;
        }
    turned.hasKey = hasKey;
    // Releasing before the swaps leaves turned with null pointers, so its destructor frees
    // nothing; hasKey is restored from turned because ReleaseSurface cleared it.
    ReleaseSurface();
    std::swap(width, turned.width);
    std::swap(height, turned.height);
    std::swap(pixels, turned.pixels);
    std::swap(rowHasKey, turned.rowHasKey);
    hasKey = turned.hasKey;
}

void SpriteSurface::MakeMarkerSurface() {
    constexpr int kSide = 14;
    std::vector<uint8_t> bytes(kSide * kSide * 4);
    auto set = [&bytes](int column, int row, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &bytes[(row * kSide + column) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int i = 0; i < kSide * kSide; ++i) set(i % kSide, i / kSide, 0, 0, 255);
    for (int i = 4; i <= 9; ++i) {
        set(i, i, 255, 255, 255);
        set(kSide - i, i, 255, 255, 255);
        set(kSide + 1 - i, i, 255, 255, 255);
    }
    RgbaImage image;
    image.width = kSide;
    image.height = kSide;
    image.data = bytes.data();
    image.capacity = static_cast<int>(bytes.size());
    // All alpha is 255, so no key pixel arises and the key ends as kNoKeyRgb565; the white pixels
    // convert to that same 0xFFFF yet stay solid because hasKey is 0.
    SurfaceFromImage(image, 0xFFFFFFFF, nullptr);
    image.data = nullptr;  // the bytes are the vector's
}

void SpriteSurface::BlitSurface(int x, int y, int srcLeft, int srcTop, int srcRight,
                                int srcBottom) const {
    if (pixels == nullptr) return;
    const ScreenDriver& d = screenDriver;
    // Source column u lands at x + u - srcLeft. Only source pixels are read,
    // whatever srcLeft and srcTop the caller passes.
    int64_t shiftX = static_cast<int64_t>(x) - srcLeft, shiftY = static_cast<int64_t>(y) - srcTop;
    // x = -5, srcLeft = 2 and srcRight = 20 on a 30-wide surface give shiftX = -7, left 7 and
    // right 20: source columns 7 to 19 land on area columns 0 to 12.
    int64_t left = std::max<int64_t>({srcLeft, -shiftX, 0});
    int64_t top = std::max<int64_t>({srcTop, -shiftY, 0});
    int64_t right = std::min<int64_t>({srcRight, width, DrawAreaWidth() - shiftX});
    int64_t bottom = std::min<int64_t>({srcBottom, height, DrawAreaHeight() - shiftY});
    if (right <= left || bottom <= top) return;
    int64_t pageX = d.viewportX + shiftX + left, pageY = d.viewportY + shiftY + top;
    int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    if (d.plotAlpha == 0) {
        // The blitter reads the pixels by physical address with a pitch of width * 2 bytes,
        // through the keyed copy only when a key pixel exists.
        uint32_t phys = static_cast<uint32_t>(UpperToPhysical(pixels));
        if (hasKey != 0)
            screenDriver.BlitCopyKeyed(phys, static_cast<int>(left), static_cast<int>(top),
                                       width * 2, static_cast<int>(pageX), static_cast<int>(pageY),
                                       w, h, keyColor);
        else
            screenDriver.BlitCopy(phys, static_cast<int>(left), static_cast<int>(top), width * 2,
                                  static_cast<int>(pageX), static_cast<int>(pageY), w, h);
        return;
    }
    // Rows without key pixels skip the comparison; rows alike go together.
    auto keyedRow = [this](int64_t v) { return hasKey != 0 && rowHasKey[v] != 0; };
    for (int64_t v = top, end; v < bottom; v = end) {
        // Row flags 0, 0, 1, 1, 0 give three PlotRect calls of two, two and one rows.
        for (end = v + 1; end < bottom && keyedRow(end) == keyedRow(v);) ++end;
        d.PlotRect(static_cast<int>(pageX), static_cast<int>(pageY + v - top),
                   pixels + v * width + left, static_cast<uint32_t>(width) * 2, w,
                   static_cast<int>(end - v), keyedRow(v) ? keyColor : kNoRowKey);
    }
}

void SpriteSurface::BlitSurfaceScaled(int x1, int y1, int x2, int y2) const {
    if (pixels == nullptr) return;
    const ScreenDriver& d = screenDriver;
    int64_t left = std::min(x1, x2), top = std::min(y1, y2);
    int64_t boxWidth = std::max<int64_t>(x1, x2) - left;
    int64_t boxHeight = std::max<int64_t>(y1, y2) - top;
    // A zero box width needs no test of its own: its column span is then empty, so neither
    // division below sees zero.
    if (boxHeight == 0) return;
    Span columns = VisibleSpan(left, boxWidth, DrawAreaWidth());
    Span rows = VisibleSpan(top, boxHeight, DrawAreaHeight());
    if (columns.Empty() || rows.Empty()) return;
    // Nearest neighbour in 16.16 fixed point, one division per axis. The
    // visible columns of each source row are gathered once and drawn on all
    // the page rows that sample it.
    int64_t stepX = 65536 / boxWidth, stepY = 65536 / boxHeight;
    auto sourceRow = [&](int64_t r) { return (r * height * stepY) >> 16; };
    std::vector<uint16_t> row(static_cast<size_t>(columns.last - columns.first));
    for (int64_t r = rows.first, end; r < rows.last; r = end) {
        for (end = r + 1; end < rows.last && sourceRow(end) == sourceRow(r);) ++end;
        const uint16_t* in = pixels + sourceRow(r) * width;
        int64_t at = columns.first * width * stepX;
        for (uint16_t& p : row) {
            p = in[at >> 16];
            at += width * stepX;
        }
        // A pitch of 0 repeats the one gathered row on each page row of the group; the key is the
        // surface's, not the row's.
        d.PlotRect(static_cast<int>(d.viewportX + left + columns.first),
                   static_cast<int>(d.viewportY + top + r), row.data(), 0,
                   static_cast<int>(row.size()), static_cast<int>(end - r),
                   hasKey != 0 ? keyColor : kNoRowKey);
    }
}

void SpriteSurface::BlitBackground() const {
    if (pixels == nullptr) return;
    screenDriver.BlitCopy(static_cast<uint32_t>(UpperToPhysical(pixels)), 0, 0, width * 2, 0, 0,
                          std::min(width, screenDriver.width),
                          std::min(height, screenDriver.height));
}
