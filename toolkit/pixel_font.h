// The toolkit's own 6 x 8 pixel font: 128 glyphs loaded from "PFont.bpa"
// and drawn pixel by pixel, at any whole multiple of the glyph size, slanted,
// underlined and with a black drop shadow.
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

// [glyph 0..127][column 0..5][row 0..7]; a font pixel is set only where the
// element is exactly 1. The program dimensions it (128, 6, 8) before
// InitToolkit loads it.
using PixelFont = RuntimeArray<double>;
extern PixelFont pixelFont;

// Reads "PFont.bpa" from the current folder through file channel 1; a
// missing or short file ends the program with error 3.
void LoadPixelFont();

// Only the first byte of character counts; a code of 128 or more ends the
// program with error 9. Italic and underline act only when exactly 1.
void DrawPixelGlyph(const RuntimeString& character, double x, double y, double cellWidth,
                    double cellHeight, double italic, double underline, double colour);
// Shadow acts whenever non-zero. No clipping, wrapping or line breaks.
void DrawPixelText(const RuntimeString& text, double x, double y, double cellWidth,
                   double cellHeight, double shadow, double italic, double underline,
                   double colour);
