// Fonts: images cut into glyph surfaces by the grid rule, font files, and
// text drawn on the back page, checked against the font sheet's pixels.
#include "graphics2d/bitmap_font.h"

#include <gtest/gtest.h>

#include <string>

#include "device_fixture.h"
#include "graphics2d/font_sheet.h"
#include "graphics2d/image_files.h"
#include "owned_image.h"
#include "runtime/number_text.h"
#include "support/scratch_folder.h"

namespace {
// Every pixel distinct and opaque, except those where x + y is a multiple of
// 7, which are transparent.
void FillDistinct(RgbaImage& image, int width, int height) {
    // The image is resized first; pixels skipped by the continue below keep the bytes ResizeImage
    // gave them, which the test treats as transparent.
    ResizeImage(image, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.data + (y * width + x) * 4;
            if ((x + y) % 7 == 0) continue;
            // Red is x * 8 cut to a byte, so it repeats every 32 columns; green and blue still
            // tell such pixels apart within a row.
            p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(x + y), p[3] = 255;
        }
}

using FontCutting = DeviceTest;

TEST_F(FontCutting, GlyphsAreTheGridCellsWithTransparentPixelsKeyedBlack) {
    struct Case {
        int width, height, glyphWidth, glyphHeight, glyphCount;
    };
    // Each case gives the image size and the glyph size and count it must cut into: 256 x 128
    // gives 16 columns of 8 rows of 16 x 16, 128 x 256 gives 16 rows of 8 x 16 and so 256 glyphs,
    // and 100 x 50 truncates 100 / 16 and 50 / 8 to 6 x 6 cells, leaving the pixels past them
    // unused.
    for (const Case& c :
         {Case{256, 128, 16, 16, 128}, Case{128, 256, 8, 16, 256}, Case{100, 50, 6, 6, 128}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        OwnedImage image;
        FillDistinct(image, c.width, c.height);
        // Slot 5 is reused across the cases, so each cut must replace the glyphs of the one
        // before.
        BitmapFont& font = device2D->fonts[5];
        ASSERT_EQ(CutFontGlyphs(font, image), 1);
        ASSERT_EQ(font.glyphCount, c.glyphCount);
        EXPECT_EQ(device2D->MeasureFont(5).glyphWidth, c.glyphWidth);
        EXPECT_EQ(device2D->MeasureFont(5).glyphHeight, c.glyphHeight);
        // Glyphs 0, 1, 17 and the last cover the first cell, its neighbour, a cell on the second
        // row and the last cell of the grid.
        for (int i : {0, 1, 17, c.glyphCount - 1}) {
            const SpriteSurface& glyph = font.glyphs[i];
            ASSERT_EQ(glyph.width, c.glyphWidth);
            ASSERT_EQ(glyph.height, c.glyphHeight);
            EXPECT_EQ(glyph.keyColor, 0);
            for (int v = 0; v < glyph.height; ++v)
                for (int u = 0; u < glyph.width; ++u) {
                    // Glyph i sits at column i % 16 and row i / 16 of the grid; for 16 x 16 glyphs
                    // glyph 17 starts at pixel (16, 16).
                    const int x = i % 16 * c.glyphWidth + u, y = i / 16 * c.glyphHeight + v;
                    const uint8_t* p = image.data + (y * c.width + x) * 4;
                    // A transparent source pixel must become 0, the glyph's key colour checked
                    // above; any other keeps its colour in RGB565.
                    const uint16_t expected = p[3] == 0 ? 0 : RgbaToRgb565(p[0], p[1], p[2]);
                    ASSERT_EQ(glyph.pixels[v * glyph.width + u], expected)
                        << i << " " << u << "," << v;
                }
        }
    }
}

using FontFile = DeviceTest;

TEST_F(FontFile, PixelsInTheFontKeyColourAreTransparentAndAMissingFileEmptiesTheSlot) {
    // A 32 x 16 BMP: glyphs of 2 x 2, black and grey pixels.
    std::vector<uint8_t> bgr(32 * 16 * 3);
    // Every sixth byte starts a grey pixel, so pixels alternate grey and black; a row is 96 bytes,
    // a multiple of 6, so each row starts grey.
    for (size_t i = 0; i < bgr.size(); i += 6) bgr[i] = bgr[i + 1] = bgr[i + 2] = 0x80;
    const std::string path = TestFilePath("font_test.bmp");
    ASSERT_EQ(WriteBmpBuffer(path.c_str(), bgr.data(), 32, 16, 32, 1, nullptr),
              BmpWriteResult::kWritten);
    // 32 pixels over 16 columns gives glyphs 2 wide.
    ASSERT_EQ(device2D->ReadFontFile(3, path.c_str()), 1);
    std::remove(path.c_str());
    const BitmapFont& font = device2D->fonts[3];
    EXPECT_EQ(font.glyphWidth, 2);
    EXPECT_EQ(font.glyphs[0].pixels[0], RgbaToRgb565(0x80, 0x80, 0x80));
    // The black second pixel matches the device's font key colour and reads as 0 with the key flag
    // set.
    EXPECT_EQ(font.glyphs[0].pixels[1], 0);
    EXPECT_EQ(font.glyphs[0].hasKey, 1);

    // The failed read prints to standard output; it is captured only to keep the test's output
    // quiet.
    testing::internal::CaptureStdout();
    EXPECT_EQ(device2D->ReadFontFile(3, "missing.bmp"), 0);
    testing::internal::GetCapturedStdout();
    // A failed read leaves the slot with no size and no pixels in any glyph, yet still 128 glyph
    // surfaces.
    EXPECT_EQ(font.glyphWidth | font.glyphHeight, 0);
    EXPECT_EQ(font.glyphCount, 128);
    for (const SpriteSurface& glyph : font.glyphs) EXPECT_EQ(glyph.pixels, nullptr);
}

class TextDrawing : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        BuildDefaultFontSheet(sheet);
        LoadDefaultFont(*device2D, 0);
        currentFont = 0;
        FillPattern();
    }

    // The page as it must be after the given characters were drawn from
    // (x, y), each cell 8 pixels on: white and outline pixels of the sheet's
    // cells, everything else as it was.
    std::vector<uint16_t> Expected(const std::vector<int>& codes, int x, int y) {
        std::vector<uint16_t> page = BackPage();
        for (size_t n = 0; n < codes.size(); ++n)
            for (int v = 0; v < 8; ++v)
                for (int u = 0; u < 8; ++u) {
                    // The default sheet is 128 pixels wide, 16 cells of 8 x 8 per row; a code
                    // above 127 wraps onto the sheet by code % 128.
                    const int cell = codes[n] % 128;
                    const uint8_t* p =
                        sheet.data + ((cell / 16 * 8 + v) * 128 + cell % 16 * 8 + u) * 4;
                    // Only the sheet's opaque pixels are drawn; transparent ones leave the page's
                    // pattern showing through.
                    if (p[3] != 0)
                        page[(y + v) * 320 + x + 8 * n + u] = RgbaToRgb565(p[0], p[1], p[2]);
                }
        return page;
    }

    OwnedImage sheet;
};

TEST_F(TextDrawing, OneLineOfGlyphsEightPixelsApart) {
    struct Case {
        std::string text;
        std::vector<int> codes;
    };
    // A line feed draws its empty glyph; code 200 is glyph 72 of a 128-glyph font.
    for (const Case& c :
         {Case{"A A", {'A', ' ', 'A'}}, Case{"x\ny", {'x', '\n', 'y'}}, Case{"\xC8", {'H'}}}) {
        FillPattern();
        const std::vector<uint16_t> expected = Expected(c.codes, 17, 30);
        // The fractional position is expected to be truncated to pixel (17, 30).
        WRITETEXT(RuntimeString(c.text.c_str()), 17.9, 30.2);
        // The line feed does not start a new line: the 'y' lands one cell to the right, as
        // Expected lays it out.
        EXPECT_EQ(BackPage(), expected) << c.text;
    }
}

TEST_F(TextDrawing, NumbersDrawTheirTextAndAnEmptyFontDrawsNothing) {
    const std::vector<uint16_t> before = BackPage();
    // Drawing the number's text first gives the page WRITENUMBER must reproduce from the same
    // pattern.
    WRITETEXT(RuntimeString(NumberToText(2.5)), 40, 50);
    const std::vector<uint16_t> asText = BackPage();
    EXPECT_NE(asText, before);
    FillPattern();
    WRITENUMBER(2.5, 40, 50);
    EXPECT_EQ(BackPage(), asText);

    FillPattern();
    // Font slot 9 was never loaded, so text in it must leave the page exactly as FillPattern made
    // it.
    currentFont = 9;
    WRITETEXT(RuntimeString("AB"), 40, 50);
    EXPECT_EQ(BackPage(), before);
    EXPECT_EQ(device2D->MeasureFont(9).glyphWidth, 0);
}
}  // namespace
