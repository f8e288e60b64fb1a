// Saving sprites and the screen: surfaces become blue, green, red buffers
// for the image writers.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "frame/gp2x/screen_driver.h"
#include "frame/truncate.h"
#include "graphics2d/device2d.h"
#include "graphics2d/image_files.h"
#include "graphics2d/sprite_surface.h"

namespace {
// Every pixel of the surface, top row first, with the low bits of each
// channel zero as the screen shows them.
std::vector<uint8_t> SurfaceToBgr(const SpriteSurface& surface) {
    std::vector<uint8_t> buffer(size_t{3} * surface.width * surface.height);
    uint8_t* out = buffer.data();
    for (size_t i = 0; i < size_t{1} * surface.width * surface.height; ++i, out += 3) {
        const uint16_t p = surface.pixels[i];
        out[0] = static_cast<uint8_t>((p & 31) << 3);
        out[1] = static_cast<uint8_t>(((p >> 5) & 63) << 2);
        out[2] = static_cast<uint8_t>((p >> 11) << 3);
    }
    return buffer;
}

// The surface's top left width x height pixels.
int SaveSurface(OpenGLLumiveil& device, const SpriteSurface& surface, int width, int height,
                const char* path) {
    if (surface.pixels == nullptr) return 0;
    const std::vector<uint8_t> buffer = SurfaceToBgr(surface);
    return SaveImageFile(device, path, buffer.data(), width, height, surface.width, surface.height,
                         1);
}
}  // namespace

int SaveImageFile(OpenGLLumiveil& device, const char* path, const uint8_t* buffer, int width,
                  int height, int bufWidth, int bufHeight, int topDown) {
    return SaveImageBuffer(path, buffer, width, height, bufWidth, bufHeight, topDown,
                           SplitProbedKey(device.ProbeKeyColor()));
}

int ExportSprite(OpenGLLumiveil& device, int sprite, const char* path) {
    // The slot's size, which an off-screen target keeps below its texture's;
    // never more than the surface holds.
    const SpriteSurface& surface = device.sprites[sprite];
    const SpriteInfo& info = device.spriteInfo[sprite];
    return SaveSurface(device, surface, std::min<int>(info.width, surface.width),
                       std::min<int>(info.height, surface.height), path);
}

int ExportScreen(OpenGLLumiveil& device, const char* path) {
    SpriteSurface screen;
    screen.CaptureScreenRect(0, 0, screenDriver.width, screenDriver.height, device.keyColor);
    return SaveSurface(device, screen, screen.width, screen.height, path);
}

int WriteBmpSurface(const SpriteSurface& surface, const char* path) {
    if (surface.pixels == nullptr) return 0;
    const std::vector<uint8_t> buffer = SurfaceToBgr(surface);
    const BmpWriteResult result = WriteBmpBuffer(path, buffer.data(), surface.width, surface.height,
                                                 surface.width, 1, nullptr);
    if (result == BmpWriteResult::kNotOpened) std::printf("can't open out file %s\n", path);
    return result == BmpWriteResult::kWritten ? 1 : 0;
}

void EXPORTSCREEN(const RuntimeString& file) {
    ExportScreen(*device2D, file.GetCString());
}

void EXPORTSPRITE(const RuntimeString& file, double sprite) {
    const int slot = TruncateToInt(sprite);
    if (slot < 0 || slot >= kSpriteSlotCount) return;
    ExportSprite(*device2D, slot, file.GetCString());
}
