/*
 * Manages an RgbaImage's malloc'd pixel buffer: ResizeImage sizes it under a 64 MiB ceiling,
 * reusing any buffer already large enough, and FreeImage releases it.
 */
#include "graphics2d/rgba_image.h"

#include <cstdlib>
#include <cstring>

bool ResizeImage(RgbaImage& image, int width, int height) {
    // 64-bit, so 30000 x 30000 x 4 = 3.6 billion is refused, not overflowed.
    const int64_t bytes = int64_t{width} * height * 4;
    if (width <= 0 || height <= 0 || bytes > kMaxImageBytes) {
        FreeImage(image);
        return false;
    }
    if (image.capacity < bytes) {
        FreeImage(image);
        image.data = static_cast<uint8_t*>(std::malloc(bytes));
        // FreeImage already emptied every field, so a failed allocation leaves the image empty.
        if (image.data == nullptr) return false;
        image.capacity = static_cast<int>(bytes);
    }
    std::memset(image.data, 0, bytes);
    image.width = width;
    image.height = height;
    return true;
}

void FreeImage(RgbaImage& image) {
    std::free(image.data);
    image = RgbaImage{};
}
