// Bitmap fonts: font images cut into keyed glyph surfaces, and text drawn
// glyph by glyph with the ordinary blit.
#include "graphics2d/bitmap_font.h"

#include "frame/truncate.h"
#include "graphics2d/device2d.h"
#include "graphics2d/font_sheet.h"
#include "graphics2d/image_files.h"
#include "runtime/number_text.h"

int currentFont = 0;

void ClearFont(BitmapFont& font) {
    for (int i = 0; i < font.glyphCount; ++i) font.glyphs[i].ReleaseSurface();
    font.glyphWidth = 0;
    font.glyphHeight = 0;
}

// Glyphs lie 16 to a row in code order. For example, with 8 by 8 cells, glyph 17 starts at left 8,
// top 8.
int CutFontGlyphs(BitmapFont& font, const RgbaImage& image) {
    ClearFont(font);
    const FontGrid grid = FontGridFor(image.width, image.height);
    font.glyphCount = grid.glyphCount;
    for (int i = 0; i < grid.glyphCount; ++i) {
        const int left = i % 16 * grid.glyphWidth, top = i / 16 * grid.glyphHeight;
        // The rectangle is built from inclusive edges in the order left, right, top, bottom, hence
        // the minus one on the far edges.
        PixelRect rect = {left, left + grid.glyphWidth - 1, top, top + grid.glyphHeight - 1};
        // Glyph images carry black as their key: transparent pixels become 0.
        font.glyphs[i].SurfaceFromImage(image, 0, &rect);
    }
    // The sizes are set only after cutting, because ClearFont has zeroed them.
    font.glyphWidth = static_cast<int16_t>(grid.glyphWidth);
    font.glyphHeight = static_cast<int16_t>(grid.glyphHeight);
    return 1;
}

// The font is cleared before the read, so a failed read leaves it with no glyphs. The image is
// freed on both paths.
int ReadFontImage(BitmapFont& font, const char* path, int32_t key) {
    ClearFont(font);
    RgbaImage image;
    int read = ReadImageFile(image, path, key);
    if (read != 0) CutFontGlyphs(font, image);
    FreeImage(image);
    return read != 0 ? 1 : 0;
}

void LoadDefaultFont(OpenGLLumiveil& device, int n) {
    RgbaImage sheet;
    BuildDefaultFontSheet(sheet);
    CutFontGlyphs(device.fonts[n], sheet);
    FreeImage(sheet);
}

void PrintString(const BitmapFont& font, const char* text, int x, int y) {
    for (const char* c = text; *c != '\0'; ++c) {
        // The byte is taken as unsigned and wrapped by glyphCount. In a 128-glyph font, code 200
        // therefore draws glyph 72.
        const SpriteSurface& glyph = font.glyphs[static_cast<unsigned char>(*c) % font.glyphCount];
        glyph.BlitSurface(x, y, 0, 0, glyph.width, glyph.height);
        // The advance is the font's glyph width, not the width of each glyph's own surface.
        x += font.glyphWidth;
    }
}

OpenGLLumiveil::FontSize OpenGLLumiveil::MeasureFont(int n) const {
    return {fonts[n].glyphWidth, fonts[n].glyphHeight};
}

void OpenGLLumiveil::PrintText(int font, const char* text, float x, float y) {
    PrintString(fonts[font], text, TruncateToInt(x), TruncateToInt(y));
}

// Fonts are read with fontKeyColor, which SetKeyColor sets together with the sprite key.
int OpenGLLumiveil::ReadFontFile(int n, const char* path) {
    return ReadFontImage(fonts[n], path, static_cast<int32_t>(fontKeyColor));
}

void WRITETEXT(const RuntimeString& text, double x, double y) {
    device2D->PrintText(currentFont, text.GetCString(), static_cast<float>(x),
                        static_cast<float>(y));
}

void WRITENUMBER(double number, double x, double y) {
    WRITETEXT(NumberToText(number), x, y);
}
