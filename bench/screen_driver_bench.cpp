// A keyed 32 x 32 RGB565 sprite blitted onto the back page: through the
// screen driver's blitter, and through SDL 1.2's colour-key blits, plain and
// RLE-accelerated, on the same pixels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/gp2x/upper_memory.h"

namespace {
constexpr int kSize = 32;
constexpr uint16_t kKey = 0xF810;

// A round sprite: the corners outside the circle are key colour.
uint16_t* MakeSprite() {
    static uint16_t* sprite = nullptr;
    if (sprite != nullptr) return sprite;
    Settings().display = DisplayMode::kNone;
    screenDriver.InitVideo(0, 320, 240, 0);
    sprite = static_cast<uint16_t*>(UpperMalloc(kSize * kSize * 2));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int dx = 2 * x - kSize + 1, dy = 2 * y - kSize + 1;
            sprite[y * kSize + x] = dx * dx + dy * dy > kSize * kSize
                                        ? kKey
                                        : static_cast<uint16_t>((x * 2048) ^ (y * 33) ^ 0x0410);
        }
    return sprite;
}

// Positions across the page, odd and even, so both word alignments are met.
int PositionX(int64_t i) {
    return static_cast<int>(i * 37 % (320 - kSize));
}
int PositionY(int64_t i) {
    return static_cast<int>(i * 23 % (240 - kSize));
}

void DriverKeyedBlit(benchmark::State& state) {
    uint32_t phys = static_cast<uint32_t>(UpperToPhysical(MakeSprite()));
    int64_t i = 0;
    for (auto _ : state) {
        screenDriver.BlitCopyKeyed(phys, 0, 0, kSize * 2, PositionX(i), PositionY(i), kSize, kSize,
                                   kKey);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(DriverKeyedBlit);

void SdlKeyedBlit(benchmark::State& state, Uint32 flags) {
    uint16_t* pixels = MakeSprite();
    SDL_Surface* sprite =
        SDL_CreateRGBSurfaceFrom(pixels, kSize, kSize, 16, kSize * 2, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* page = SDL_CreateRGBSurfaceFrom(screenDriver.backPage, 320, 240, 16, 640, 0xF800,
                                                 0x07E0, 0x001F, 0);
    SDL_SetColorKey(sprite, flags, kKey);
    int64_t i = 0;
    for (auto _ : state) {
        SDL_Rect at{static_cast<Sint16>(PositionX(i)), static_cast<Sint16>(PositionY(i)), 0, 0};
        SDL_BlitSurface(sprite, nullptr, page, &at);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
    SDL_FreeSurface(sprite);
}
BENCHMARK_CAPTURE(SdlKeyedBlit, Plain, SDL_SRCCOLORKEY);
BENCHMARK_CAPTURE(SdlKeyedBlit, Rle, SDL_SRCCOLORKEY | SDL_RLEACCEL);
}  // namespace
