/*
 * Works out how a font image divides into glyph cells, and paints the built-in font into a fresh
 * 128 x 64 image. After resizing, each character code 32 to 127 has its word from
 * kDefaultFontGlyphs unpacked into the code's 8 x 8 cell. Only glyph and outline pixels are
 * written.
 */
#include "graphics2d/font_sheet.h"

namespace {
constexpr int kGridColumns = 16;
constexpr int kSheetWidth = 128;
constexpr int kSheetHeight = 64;
constexpr int kCellSize = 8;
constexpr int kFirstCode = 32;
constexpr uint8_t kOutline = 8;
}  // namespace

FontGrid FontGridFor(int imageWidth, int imageHeight) {
    const bool tall = imageWidth < imageHeight;
    // A 256 x 128 image gives 16 x 16 glyphs, 128 of them; a 128 x 256 image is tall and gives 8 x
    // 16 glyphs, 256 of them.
    return {imageWidth / kGridColumns, imageHeight / (tall ? 16 : 8), tall ? 256 : 128};
}

const uint32_t kDefaultFontGlyphs[96] = {
    0x00000000, 0x08021080, 0x00002940, 0x15F57D40, 0x08E619C4, 0x14222140, 0x0ED114E0, 0x00001080,
    0x08210880, 0x04421040, 0x09575480, 0x08471080, 0x04400000, 0x00070000, 0x08000000, 0x04222100,
    0x00E5294E, 0x004210C4, 0x00E1390E, 0x00E4390E, 0x0084394A, 0x00E4384E, 0x00E5384E, 0x0042210E,
    0x00E5394E, 0x00E4394E, 0x00020080, 0x00220080, 0x00820888, 0x000701C0, 0x00222082, 0x0040310E,
    0x00E0B526, 0x00A5394E, 0x00E5194E, 0x00E5094E, 0x00E52946, 0x00E1384E, 0x0021384E, 0x00E5284E,
    0x00A5394A, 0x00E2108E, 0x00E5210C, 0x00A5194A, 0x00E10842, 0x015AD6BF, 0x00A5294E, 0x00E5294E,
    0x0021394E, 0x00F294A7, 0x00A5194E, 0x00E4384E, 0x0042108E, 0x00E5294A, 0x0045294A, 0x01FAD6B5,
    0x00A5114A, 0x0042394A, 0x00E1110E, 0x00610846, 0x01041041, 0x00621086, 0x00000144, 0x00E00000,
    0x00000082, 0x00E53000, 0x00E53842, 0x00E13800, 0x00E53908, 0x08273800, 0x00423888, 0x08873800,
    0x00A51842, 0x00421004, 0x04421004, 0x00A32842, 0x00421084, 0x015ABC00, 0x00A51800, 0x00E53800,
    0x04E51800, 0x10E53000, 0x00253800, 0x00E409C0, 0x00C23884, 0x00C52800, 0x00452800, 0x00EAD400,
    0x00A22800, 0x1C872800, 0x00E121C0, 0x00821888, 0x00421084, 0x00223082, 0x0002A800, 0x3F18C63F,
};

void BuildDefaultFontSheet(RgbaImage& image) {
    if (!ResizeImage(image, kSheetWidth, kSheetHeight)) return;
    for (int code = kFirstCode; code < kFirstCode + 96; ++code) {
        const uint32_t word = kDefaultFontGlyphs[code - kFirstCode];
        // Cell pixel (k, j) is a glyph pixel when it lies in the 5 x 6 glyph
        // one pixel in from the corner and its bit is set.
        auto isGlyph = [word](int k, int j) {
            // Cell pixel (1, 1) reads bit 0 and (5, 6) reads bit 29; the range test also stops
            // neighbour probes at -1, 7 or 8 before any shift.
            return k >= 1 && k <= 5 && j >= 1 && j <= 6 && (word >> ((k - 1) + 5 * (j - 1)) & 1);
        };
        // Code 65 sits at column 1, row 4 of the grid: left 8, top 32.
        const int left = kCellSize * (code % kGridColumns);
        const int top = kCellSize * (code / kGridColumns);
        for (int j = 0; j < kCellSize; ++j) {
            for (int k = 0; k < kCellSize - 1; ++k) {  // the eighth column stays empty
                uint8_t* pixel = image.data + ((top + j) * kSheetWidth + left + k) * 4;
                uint8_t level;
                // A pixel that touches a glyph pixel on a side, not a diagonal, takes the outline
                // level.
                if (isGlyph(k, j))
                    level = 255;
                else if (isGlyph(k - 1, j) || isGlyph(k + 1, j) || isGlyph(k, j - 1) ||
                         isGlyph(k, j + 1))
                    level = kOutline;
                else
                    continue;
                pixel[0] = pixel[1] = pixel[2] = level;
                pixel[3] = 255;
            }
        }
    }
}
