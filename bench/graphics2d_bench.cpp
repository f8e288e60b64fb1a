// Sprites through the 2D device beside SDL 1.2 doing the same work on the
// same pixels: keyed 32 x 32 blits, rotated 32 x 32 blits (SDL_gfx's
// rotozoom, then a keyed blit), and the player figure's path of every frame
// (a 25 x 25 sprite rotated and blitted keyed).
#include <SDL.h>
#include <SDL_rotozoom.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/screen_driver.h"
#include "graphics2d/device2d.h"
#include "graphics2d/rgba_image.h"

namespace {
constexpr uint32_t kKey = 0xF810;

// A round sprite in slot `size` of an open device: the corners outside the
// circle are transparent.
OpenGLLumiveil& DeviceWithSprite(int size) {
    static OpenGLLumiveil* device = nullptr;
    if (device == nullptr) {
        Settings().display = DisplayMode::kNone;
        device = new OpenGLLumiveil;
        device->OpenScreen(0, 320, 240, 0, 60, 0, 0);
        std::fflush(stdout);
    }
    SpriteSurface& sprite = device->sprites[size];
    if (sprite.pixels == nullptr) {
        static uint8_t bytes[64 * 64 * 4];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                uint8_t* p = &bytes[(y * size + x) * 4];
                int dx = 2 * x - size + 1, dy = 2 * y - size + 1;
                bool inside = dx * dx + dy * dy <= size * size;
                p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 8);
                p[2] = 0x40, p[3] = inside ? 255 : 0;
            }
        RgbaImage image;
        image.width = image.height = size;
        image.data = bytes;
        image.capacity = sizeof bytes;
        sprite.SurfaceFromImage(image, kDefaultKeyColor, nullptr);
        image.data = nullptr;
    }
    return *device;
}

// Positions across the page, odd and even, so both word alignments are met.
int PositionX(int64_t i, int size) {
    return static_cast<int>(i * 37 % (320 - 2 * size));
}
int PositionY(int64_t i, int size) {
    return static_cast<int>(i * 23 % (240 - 2 * size));
}
float Angle(int64_t i) {
    return static_cast<float>(i * 7 % 360);
}

struct SdlPair {
    SDL_Surface* sprite;
    SDL_Surface* page;
};

SdlPair SdlSurfaces(int size, Uint32 keyFlags) {
    const SpriteSurface& s = DeviceWithSprite(size).sprites[size];
    SdlPair pair{
        SDL_CreateRGBSurfaceFrom(s.pixels, size, size, 16, size * 2, 0xF800, 0x07E0, 0x001F, 0),
        SDL_CreateRGBSurfaceFrom(screenDriver.backPage, 320, 240, 16, 640, 0xF800, 0x07E0, 0x001F,
                                 0)};
    SDL_SetColorKey(pair.sprite, keyFlags, kKey);
    return pair;
}

void FreePair(SdlPair pair) {
    SDL_FreeSurface(pair.sprite);
    SDL_FreeSurface(pair.page);
}

void DeviceKeyedBlit(benchmark::State& state) {
    OpenGLLumiveil& device = DeviceWithSprite(32);
    int64_t i = 0;
    for (auto _ : state) {
        device.BlitSprite(32, static_cast<float>(PositionX(i, 32)),
                          static_cast<float>(PositionY(i, 32)));
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(DeviceKeyedBlit);

void SdlKeyedRleBlit(benchmark::State& state) {
    SdlPair sdl = SdlSurfaces(32, SDL_SRCCOLORKEY | SDL_RLEACCEL);
    int64_t i = 0;
    for (auto _ : state) {
        SDL_Rect at{static_cast<Sint16>(PositionX(i, 32)), static_cast<Sint16>(PositionY(i, 32)), 0,
                    0};
        SDL_BlitSurface(sdl.sprite, nullptr, sdl.page, &at);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    FreePair(sdl);
}
BENCHMARK(SdlKeyedRleBlit);

void DeviceRotated(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    OpenGLLumiveil& device = DeviceWithSprite(size);
    int64_t i = 0;
    for (auto _ : state) {
        device.BlitRotatedSprite(size, static_cast<float>(PositionX(i, size) + size / 2),
                                 static_cast<float>(PositionY(i, size) + size / 2), Angle(i), 1.0f);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(DeviceRotated)->Arg(32)->Arg(25);

// SDL_gfx rotates 32-bit pixels (a 16-bit source would be converted at every
// call), so the sprite is converted once beforehand: key pixels become 0,
// the colour rotozoom leaves outside the picture, and 0 is the key of the
// rotated surface's blit onto the 16-bit page.
void SdlRotozoomThenKeyedBlit(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    const SpriteSurface& s = DeviceWithSprite(size).sprites[size];
    SDL_Surface* source = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x000000FF,
                                               0x0000FF00, 0x00FF0000, 0xFF000000);
    auto* out = static_cast<Uint32*>(source->pixels);
    for (int i = 0; i < size * size; ++i) {
        uint32_t c = Rgb565ToColor(s.pixels[i]);
        out[i] = s.pixels[i] == s.keyColor ? 0 : c | 0xFF000000;
    }
    SDL_Surface* page = SDL_CreateRGBSurfaceFrom(screenDriver.backPage, 320, 240, 16, 640, 0xF800,
                                                 0x07E0, 0x001F, 0);
    int64_t i = 0;
    for (auto _ : state) {
        SDL_Surface* turned = rotozoomSurface(source, Angle(i), 1.0, SMOOTHING_OFF);
        SDL_SetAlpha(turned, 0, 255);
        SDL_SetColorKey(turned, SDL_SRCCOLORKEY, 0);
        SDL_Rect at{static_cast<Sint16>(PositionX(i, size) + size / 2 - turned->w / 2),
                    static_cast<Sint16>(PositionY(i, size) + size / 2 - turned->h / 2), 0, 0};
        SDL_BlitSurface(turned, nullptr, page, &at);
        SDL_FreeSurface(turned);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
    SDL_FreeSurface(source);
}
BENCHMARK(SdlRotozoomThenKeyedBlit)->Arg(32)->Arg(25);
}  // namespace
