// The decoded image handed between the image readers, the font cutter and
// the surface maker: 8-bit R, G, B, A per pixel, rows top-down.
#pragma once

#include <cstdint>

struct RgbaImage {
    int width = 0;
    int height = 0;
    uint8_t* data = nullptr;  // width x height x 4 bytes, owned
    int capacity = 0;         // bytes allocated at data
};

// Images are outside input; nothing larger is ever allocated for one. It is
// twice the handheld's whole upper memory, where every picture ends up.
constexpr int64_t kMaxImageBytes = int64_t{64} << 20;

// Makes the image width x height pixels, all bytes 0. The buffer is kept when
// it is large enough, otherwise replaced by one of exactly the needed size.
// Sizes of 0 or less, beyond kMaxImageBytes, or an allocation failure leave
// the image empty and answer false.
bool ResizeImage(RgbaImage& image, int width, int height);

// Frees the buffer and sets every field to 0.
void FreeImage(RgbaImage& image);
