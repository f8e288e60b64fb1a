// The commands that fill the 2D device from image files: sprites, animation
// strips, fonts and the background.
//
// A file is taken from beside the program first and from the packed archive
// second. The loaders resolve the name in the caller's own string, which
// holds the resolved path afterwards (the archive's temporary file when the
// picture came from there). A sprite number outside 0..65,535 does nothing.
#pragma once

#include "runtime/runtime_string.h"

// Empties the sprite, then loads it with the device's key colour. Prints
// "LOADSPRITE: failed to open file: %s\n" when the name resolves to nothing.
void LOADSPRITE(RuntimeString& file, double sprite);
// As LOADSPRITE with the default key colour, without a message.
void LOADSPRITESILENT(RuntimeString& file, double sprite);
// LOADSPRITE on a copy of the name, then the cell size when it loaded.
void LOADFRAMESTRIP(const RuntimeString& file, double sprite, double frameWidth,
                    double frameHeight);
// Selects font n (clamped to 0..31) and loads it, or the built-in font when
// the file is missing or unreadable.
void READFONT(RuntimeString& file, double n);
// The picture becomes the background (screen slot 0) and is drawn; on
// failure there is no background and the back page is black.
void LOADBACKGROUND(RuntimeString& file);
// No background: screen slot 0 is freed and the back page cleared.
void NoBackground();
