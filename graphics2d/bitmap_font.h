// A bitmap font: one keyed surface per character code, all of one size.
#pragma once

#include <cstdint>

#include "graphics2d/rgba_image.h"
#include "graphics2d/sprite_surface.h"
#include "runtime/runtime_string.h"

class OpenGLLumiveil;

class BitmapFont {
  public:
    // A font that was never loaded draws nothing and does not advance.
    BitmapFont() = default;
    // The glyph surfaces give their pixels back themselves.
    ~BitmapFont() = default;

    int16_t glyphWidth = 0;  // also the advance from one character to the next
    int16_t glyphHeight = 0;
    SpriteSurface glyphs[256];  // glyph i draws the codes equal to i modulo glyphCount
    int glyphCount = 128;
};

// The font slot of the text commands, 0 to 31.
extern int currentFont;

// Releases the glyphs and cuts the image into new ones by the grid rule
// (FontGridFor); pixels with alpha 0 become the glyphs' key colour black.
// Returns 1.
int CutFontGlyphs(BitmapFont& font, const RgbaImage& image);
// Reads a BMP, else a PNG, with pixels of the key colour (0x00BBGGRR, or -1
// for none) transparent, and cuts it. 0 when neither reader accepts the
// file: the font is left empty.
int ReadFontImage(BitmapFont& font, const char* path, int32_t key);
// Releases the glyphs and sets the glyph size to 0; the glyph count stays.
void ClearFont(BitmapFont& font);
// The built-in font, 128 glyphs of 8 x 8, into font slot n.
void LoadDefaultFont(OpenGLLumiveil& device, int n);
// Draws a NUL-terminated byte text from its top-left corner at (x, y), one
// glyph per byte on one line: control codes draw their (usually empty)
// glyphs like any character.
void PrintString(const BitmapFont& font, const char* text, int x, int y);

void WRITETEXT(const RuntimeString& text, double x, double y);
// The number's text as NumberToText gives it, drawn as WRITETEXT does.
void WRITENUMBER(double number, double x, double y);
