// The grid rule of font images and the built-in font's sheet.
#include "graphics2d/font_sheet.h"

#include <gtest/gtest.h>

#include <string>

#include "owned_image.h"

namespace {
// Across the cases, a glyph is the width over 16 and the height over 8, truncated, giving 128
// glyphs: 100 x 50 gives 6 x 6, and 15 x 7 gives 0 x 0. The 128 x 256 image instead gives a height
// over 16 and 256 glyphs.
TEST(FontGrid, GlyphSizeAndCountFollowFromTheImageSize) {
    struct Case {
        int width, height, glyphWidth, glyphHeight, glyphCount;
    };
    for (const Case& c :
         {Case{256, 128, 16, 16, 128}, Case{128, 256, 8, 16, 256}, Case{100, 50, 6, 6, 128},
          Case{128, 128, 8, 16, 128}, Case{128, 64, 8, 8, 128}, Case{15, 7, 0, 0, 128}}) {
        const FontGrid grid = FontGridFor(c.width, c.height);
        EXPECT_EQ(grid.glyphWidth, c.glyphWidth) << c.width << "x" << c.height;
        EXPECT_EQ(grid.glyphHeight, c.glyphHeight) << c.width << "x" << c.height;
        EXPECT_EQ(grid.glyphCount, c.glyphCount) << c.width << "x" << c.height;
    }
}

// The 8 x 8 cell of a character: '#' white, 'o' outline (8, 8, 8), '.'
// transparent black; any other pixel is '?'.
std::string Cell(const RgbaImage& sheet, int code) {
    std::string art;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The sheet is 16 cells of 8 pixels across, so code / 16 picks the cell row and code %
            // 16 the column, with 4 bytes per pixel.
            const uint8_t* p =
                sheet.data + ((code / 16 * 8 + y) * sheet.width + code % 16 * 8 + x) * 4;
            // The four RGBA bytes are compared as a string, so '.' needs all four to be zero,
            // alpha included.
            const std::string rgba(reinterpret_cast<const char*>(p), 4);
            art += rgba == std::string("\xFF\xFF\xFF\xFF")   ? '#'
                   : rgba == std::string("\x08\x08\x08\xFF") ? 'o'
                   : rgba == std::string(4, '\0')            ? '.'
                                                             : '?';
        }
        art += '\n';
    }
    return art;
}

TEST(DefaultFontSheet, GlyphsAreOutlinedInTheirCells) {
    OwnedImage sheet;
    // Starting from a larger image shows that building the sheet sets the size to 128 x 64 (16 x 8
    // cells) instead of keeping the old one.
    ResizeImage(sheet, 300, 300);  // an earlier, larger picture
    BuildDefaultFontSheet(sheet);
    ASSERT_EQ(sheet.width, 128);
    ASSERT_EQ(sheet.height, 64);

    // The outline marks transparent pixels that are directly above, below or beside a white pixel;
    // diagonal neighbours, such as the top corners, stay '.'.
    EXPECT_EQ(Cell(sheet, 'A'),
              "..ooo...\n"
              ".o###o..\n"
              ".o#o#o..\n"
              ".o###o..\n"
              ".o#o#o..\n"
              ".o#o#o..\n"
              "..o.o...\n"
              "........\n");
    EXPECT_EQ(Cell(sheet, 127),  // a frame filling the whole glyph, outlined inside too
              ".ooooo..\n"
              "o#####o.\n"
              "o#ooo#o.\n"
              "o#o.o#o.\n"
              "o#o.o#o.\n"
              "o#ooo#o.\n"
              "o#####o.\n"
              ".ooooo..\n");
    const std::string empty(8, '.');
    std::string emptyCell;
    for (int i = 0; i < 8; ++i) emptyCell += empty + "\n";
    // Control codes and the space have no pixels at all.
    for (int code : {0, 10, 31, 32}) EXPECT_EQ(Cell(sheet, code), emptyCell) << code;
    // Every printable cell holds its glyph's pixels and nothing else.
    for (int code = 33; code < 128; ++code) {
        const std::string cell = Cell(sheet, code);
        EXPECT_EQ(cell.find('?'), std::string::npos) << code;
        int white = 0;
        for (char c : cell) white += c == '#';
        // Glyph rows in kDefaultFontGlyphs start at code 32, and the number of set bits in a
        // glyph's entry equals its count of white pixels.
        EXPECT_EQ(white, __builtin_popcount(kDefaultFontGlyphs[code - 32])) << code;
    }
}
}  // namespace
