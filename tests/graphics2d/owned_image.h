// An RgbaImage that frees its pixels when the test ends, however it ends.
#pragma once

#include <string>

#include "graphics2d/rgba_image.h"

struct OwnedImage : RgbaImage {
    OwnedImage() = default;
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    ~OwnedImage() { FreeImage(*this); }

    std::string Bytes() const {
        return data ? std::string(reinterpret_cast<const char*>(data), size_t{4} * width * height)
                    : std::string();
    }
};
