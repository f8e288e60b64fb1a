// The PNG layer on libpng: one open reader at a time, and the writer.
//
// libpng reports errors by jumping back to the return point of the routine
// that called it; every routine here sets its own, so a corrupt or truncated
// file ends that routine with 0 and leaves nothing allocated behind.
#pragma once

#include <png.h>

#include <cstdint>

// Opens path as a PNG and reads its header, with palettes and low bit depths
// expanded to 8 bits per channel, transparency chunks to alpha and 16-bit
// channels stripped to 8. 1 leaves the reader open; 0 (unreadable, corrupt,
// gray with alpha, or too large) leaves none open.
int OpenPngFile(const char* path, int* width, int* height, int* rowBytes, int* channels);

// Decodes every row of the open PNG, row i at rowBuffer + i x rowBytes; rows
// receives the row pointers. 1, or 0 when the data is corrupt or cut short.
int ReadPngRows(uint8_t* rowBuffer, uint8_t** rows);

// Releases the libpng structures, closes the file and frees its channel.
void ClosePngReader();

// libpng's input and output go through these only. A read or write that
// cannot move every byte is a libpng error.
void PngFileRead(png_structp png, png_bytep buffer, png_size_t length);
void PngFileWrite(png_structp png, png_bytep data, png_size_t length);
void PngFileFlush(png_structp png);
