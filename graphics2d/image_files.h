// Image files in and out: our own reader for uncompressed BMP (8, 24 and 32
// bits), PNG through libpng, and writers for 24-bit BMP and 8-bit RGBA PNG.
//
// Every loader tries the BMP reader first and the PNG reader only when it
// answers 0, so a file's name never decides how it is read. Images are
// outside input: a malformed file is refused with 0, never trusted.
#pragma once

#include <cstdint>

#include "graphics2d/rgba_image.h"
#include "runtime/runtime_string.h"

class OpenGLLumiveil;
class SpriteSurface;
struct FileReplacement;

// Key colours are 0x00BBGGRR; a decoded pixel of that red, green and blue
// becomes 0, 0, 0, 0 (transparent).
constexpr int32_t kNoKey = -1;

// 1 when image holds the picture; 0 leaves it empty.
int ReadBmpFile(RgbaImage& image, const char* path, int32_t key);
// 1 when image holds the picture; 0 leaves it empty, or as it was when the
// file is no PNG at all. The key applies to RGB pictures only.
int ReadPngImage(RgbaImage& image, const char* path, int32_t key);
// ReadBmpFile, else ReadPngImage, as every loader reads: 1 or 0.
int ReadImageFile(RgbaImage& image, const char* path, int32_t key);

// A key colour as the screen stores it, R << 24 | G << 16 | B << 8: pixels of
// exactly these bytes are the key-coloured ones when an image is saved.
struct KeyBytes {
    uint8_t red, green, blue;
};
KeyBytes SplitProbedKey(uint32_t probed);

// Saves a buffer of blue, green, red bytes (bufWidth pixels per row, the top
// row first when topDown is 1, else the bottom row first) as a PNG when the
// path ends in ".png" in any letter case and has more before it, otherwise
// as a 24-bit BMP. Key-coloured pixels become transparent blue in a PNG and
// (255, 0, 128) in a BMP. An existing file is replaced only by a complete
// new one. 1 on success, else 0.
int SaveImageBuffer(const char* path, const uint8_t* buffer, int width, int height, int bufWidth,
                    int bufHeight, int topDown, KeyBytes key);

// Begins the replacement of the image file at path for both writers; false,
// after "can't write to file: %s\n", when nothing can be written there,
// which includes a folder of that name.
bool BeginImageFile(FileReplacement& replacement, const char* path);
// Ends it: the new file takes the old one's place when written is true and
// it reaches the disk; else it goes, after the same line as above.
bool EndImageFile(FileReplacement& replacement, const char* path, bool written);

// The 24-bit BMP writer behind SaveImageBuffer; key null writes every pixel
// as it is. Prints "can't write to file: %s\n" when the file cannot be
// created or written.
enum class BmpWriteResult { kWritten, kNotOpened, kFailed };
BmpWriteResult WriteBmpBuffer(const char* path, const uint8_t* buffer, int width, int height,
                              int bufWidth, int topDown, const KeyBytes* key);

// Writes B, G, R, A pixels (width x 4 bytes per row, top row first) as an
// RGBA PNG. 1, or 0 after "can't write to file: %s\n" when the file cannot
// be created or written.
int WritePngFile(const char* path, const uint8_t* pixels, int width, int height);

// The writers of the 2D device. Key-coloured pixels are those equal to the
// device's key colour as the screen stores it (ProbeKeyColor).
int SaveImageFile(OpenGLLumiveil& device, const char* path, const uint8_t* buffer, int width,
                  int height, int bufWidth, int bufHeight, int topDown);
// A sprite at its slot's size, cut to its surface's (an off-screen target's
// surface is a larger texture); a slot without pixels writes nothing and
// answers 0.
int ExportSprite(OpenGLLumiveil& device, int sprite, const char* path);
// The back page as the draw area shows it.
int ExportScreen(OpenGLLumiveil& device, const char* path);
// A surface as a 24-bit BMP, without key handling. 1 or 0.
int WriteBmpSurface(const SpriteSurface& surface, const char* path);

void EXPORTSCREEN(const RuntimeString& file);
// A sprite number outside the slots writes nothing.
void EXPORTSPRITE(const RuntimeString& file, double sprite);
