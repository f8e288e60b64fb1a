// A bitmap font: one keyed surface per character code, all of one size.
#pragma once

#include <cstdint>

#include "graphics2d/sprite_surface.h"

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
