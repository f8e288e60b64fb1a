// A decoded image as the image readers hand it on: 8-bit red, green, blue
// and alpha per pixel, rows top-down.
#pragma once

#include <cstdint>

struct RgbaImage {
    int width = 0;
    int height = 0;
    uint8_t* data = nullptr;  // width x height x 4 bytes, owned by the image
    int capacity = 0;         // bytes allocated at data
};
