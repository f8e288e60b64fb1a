// Font images before they become glyph surfaces: the grid rule that cuts an
// image into glyphs, and the built-in 5 x 6 pixel font drawn as such an
// image, so that text always has a font.
#pragma once

#include <cstdint>

#include "graphics2d/rgba_image.h"

// A font image holds 16 glyphs per row, character code 0 at the top left:
// 8 rows of 128 glyphs when the image is at least as wide as high, else 16
// rows of 256. Pixels to the right of and below the grid are never used.
struct FontGrid {
    int glyphWidth;
    int glyphHeight;
    int glyphCount;
};
FontGrid FontGridFor(int imageWidth, int imageHeight);

// One word per character code 32 to 127: glyph pixel (x, y), x 0..4 from the
// left and y 0..5 from the top, is set when bit x + 5y is 1.
extern const uint32_t kDefaultFontGlyphs[96];

// Draws the built-in font into a 128 x 64 image, in the 8 x 8 cells of the
// 16-column grid: white glyphs one pixel in from the cell's top-left corner,
// a one-pixel outline of (8, 8, 8) around them so that they stay clear of the
// font key colour black, and everything else transparent black.
void BuildDefaultFontSheet(RgbaImage& image);
