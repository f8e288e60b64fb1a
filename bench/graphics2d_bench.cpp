// 2D drawing through the commands a program calls, each beside SDL 1.2's
// fastest path for the same work on the same pixels:
//
//   full-screen copy     BLITSPRITE of a 320 x 240 sprite   SDL_BlitSurface
//   32 x 32 copy         BLITSPRITE, no key pixel           SDL_BlitSurface
//   keyed 32 x 32        BLITSPRITE                         SDL_SRCCOLORKEY, plain and RLE
//   blended keyed        SETBLENDING, BLITSPRITE            SDL_SRCALPHA 128 + colour key,
//                                                           plain and RLE
//   stretched 32 -> 64   BLITSTRETCHED                      SDL_SoftStretch + keyed blit
//   64 x 48 box          FILLBOX                            SDL_FillRect
//   rotated 32 and 25    BLITROTATED                        SDL_gfx rotozoom + keyed blit
//
// The pairs are named Ours<Operation> and Sdl<Operation>[Rle]: a figure is
// the ratio of our time to the faster SDL time. Which of SDL's colour-key
// paths is faster depends on the machine, so both are measured.
#include <SDL.h>
#include <SDL_rotozoom.h>
#include <benchmark/benchmark.h>

#include <cstdio>

#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/screen_driver.h"
#include "graphics2d/device2d.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/rgba_image.h"

namespace {
constexpr uint32_t kKey = 0xF810;
constexpr int kPlain32 = 1;     // 32 x 32 without key pixels
constexpr int kFullScreen = 2;  // 320 x 240 without key pixels
// Keyed round sprites live in the slot of their size (25, 32).

// The device the commands draw with, opened once.
OpenGLLumiveil& Device() {
    if (device2D == nullptr) {
        Settings().display = DisplayMode::kNone;
        device2D = new OpenGLLumiveil;
        device2D->OpenScreen(0, 320, 240, 0, 60, 0, 0);
        std::fflush(stdout);
    }
    return *device2D;
}

// A w x h sprite in slot, made once: a gradient, with the corners outside
// the inscribed circle transparent when round.
const SpriteSurface& Sprite(int slot, int w, int h, bool round) {
    SpriteSurface& sprite = Device().sprites[slot];
    if (sprite.pixels != nullptr) return sprite;
    static uint8_t bytes[320 * 240 * 4];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &bytes[(y * w + x) * 4];
            int dx = 2 * x - w + 1, dy = 2 * y - h + 1;
            bool inside = !round || dx * dx + dy * dy <= w * h;
            p[0] = static_cast<uint8_t>(x * 8), p[1] = static_cast<uint8_t>(y * 8);
            p[2] = 0x40, p[3] = inside ? 255 : 0;
        }
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.data = bytes;
    image.capacity = sizeof bytes;
    sprite.SurfaceFromImage(image, kDefaultKeyColor, nullptr);
    image.data = nullptr;
    Device().spriteInfo[slot].width = static_cast<int16_t>(w);
    Device().spriteInfo[slot].height = static_cast<int16_t>(h);
    return sprite;
}

const SpriteSurface& RoundSprite(int size) {
    return Sprite(size, size, size, true);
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

SDL_Surface* SdlView(const SpriteSurface& s) {
    return SDL_CreateRGBSurfaceFrom(s.pixels, s.width, s.height, 16, s.width * 2, 0xF800, 0x07E0,
                                    0x001F, 0);
}

SDL_Surface* SdlPage() {
    return SDL_CreateRGBSurfaceFrom(screenDriver.backPage, 320, 240, 16, 640, 0xF800, 0x07E0,
                                    0x001F, 0);
}

// One SDL blit of source at position i per iteration.
void SdlBlits(benchmark::State& state, SDL_Surface* source, int size) {
    SDL_Surface* page = SdlPage();
    int64_t i = 0;
    for (auto _ : state) {
        SDL_Rect at{static_cast<Sint16>(PositionX(i, size)),
                    static_cast<Sint16>(PositionY(i, size)), 0, 0};
        SDL_BlitSurface(source, nullptr, page, &at);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
    SDL_FreeSurface(source);
}

void OursBlits(benchmark::State& state, int slot, int size) {
    int64_t i = 0;
    for (auto _ : state) {
        BLITSPRITE(slot, PositionX(i, size), PositionY(i, size));
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}

void OursFullScreenCopy(benchmark::State& state) {
    Sprite(kFullScreen, 320, 240, false);
    for (auto _ : state) BLITSPRITE(kFullScreen, 0, 0);
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(OursFullScreenCopy);

void SdlFullScreenCopy(benchmark::State& state) {
    SDL_Surface* source = SdlView(Sprite(kFullScreen, 320, 240, false));
    SDL_Surface* page = SdlPage();
    for (auto _ : state) SDL_BlitSurface(source, nullptr, page, nullptr);
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
    SDL_FreeSurface(source);
}
BENCHMARK(SdlFullScreenCopy);

void OursPlainBlit(benchmark::State& state) {
    Sprite(kPlain32, 32, 32, false);
    OursBlits(state, kPlain32, 32);
}
BENCHMARK(OursPlainBlit);

void SdlPlainBlit(benchmark::State& state) {
    SdlBlits(state, SdlView(Sprite(kPlain32, 32, 32, false)), 32);
}
BENCHMARK(SdlPlainBlit);

void OursKeyedBlit(benchmark::State& state) {
    RoundSprite(32);
    OursBlits(state, 32, 32);
}
BENCHMARK(OursKeyedBlit);

void SdlKeyedBlit(benchmark::State& state) {
    SDL_Surface* sprite = SdlView(RoundSprite(32));
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, kKey);
    SdlBlits(state, sprite, 32);
}
BENCHMARK(SdlKeyedBlit);

void SdlKeyedBlitRle(benchmark::State& state) {
    SDL_Surface* sprite = SdlView(RoundSprite(32));
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, kKey);
    SdlBlits(state, sprite, 32);
}
BENCHMARK(SdlKeyedBlitRle);

// Half the source over half the page: 128 of 255 either way.
void OursBlendedKeyedBlit(benchmark::State& state) {
    RoundSprite(32);
    SETBLENDING(-128.5 / 255);
    OursBlits(state, 32, 32);
    SETBLENDING(0);
}
BENCHMARK(OursBlendedKeyedBlit);

void SdlBlendedKeyedBlit(benchmark::State& state) {
    SDL_Surface* sprite = SdlView(RoundSprite(32));
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY, kKey);
    SDL_SetAlpha(sprite, SDL_SRCALPHA, 128);
    SdlBlits(state, sprite, 32);
}
BENCHMARK(SdlBlendedKeyedBlit);

void SdlBlendedKeyedBlitRle(benchmark::State& state) {
    SDL_Surface* sprite = SdlView(RoundSprite(32));
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, kKey);
    SDL_SetAlpha(sprite, SDL_SRCALPHA | SDL_RLEACCEL, 128);
    SdlBlits(state, sprite, 32);
}
BENCHMARK(SdlBlendedKeyedBlitRle);

void OursStretchedKeyedBlit(benchmark::State& state) {
    RoundSprite(32);
    int64_t i = 0;
    for (auto _ : state) {
        BLITSTRETCHED(32, PositionX(i, 64), PositionY(i, 64), 64, 64);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(OursStretchedKeyedBlit);

// The stretch goes into a keyed 64 x 64 surface made once, then onto the page.
void SdlStretchedKeyedBlit(benchmark::State& state) {
    SDL_Surface* sprite = SdlView(RoundSprite(32));
    SDL_Surface* stretched =
        SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 64, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_SetColorKey(stretched, SDL_SRCCOLORKEY, kKey);
    SDL_Surface* page = SdlPage();
    int64_t i = 0;
    for (auto _ : state) {
        SDL_SoftStretch(sprite, nullptr, stretched, nullptr);
        SDL_Rect at{static_cast<Sint16>(PositionX(i, 64)), static_cast<Sint16>(PositionY(i, 64)), 0,
                    0};
        SDL_BlitSurface(stretched, nullptr, page, &at);
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
    SDL_FreeSurface(stretched);
    SDL_FreeSurface(sprite);
}
BENCHMARK(SdlStretchedKeyedBlit);

void OursFilledBox(benchmark::State& state) {
    Device();
    int64_t i = 0;
    for (auto _ : state) {
        FILLBOX(PositionX(i, 64), PositionY(i, 48), 64, 48, static_cast<double>(i & 0xFFFFFF));
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(OursFilledBox);

void SdlFilledBox(benchmark::State& state) {
    Device();
    SDL_Surface* page = SdlPage();
    int64_t i = 0;
    for (auto _ : state) {
        SDL_Rect box{static_cast<Sint16>(PositionX(i, 64)), static_cast<Sint16>(PositionY(i, 48)),
                     64, 48};
        SDL_FillRect(page, &box, static_cast<Uint32>(i & 0xFFFF));
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
    SDL_FreeSurface(page);
}
BENCHMARK(SdlFilledBox);

// Centred where the unturned sprite would lie, as the game draws its player.
void OursRotatedBlit(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    RoundSprite(size);
    int64_t i = 0;
    for (auto _ : state) {
        BLITROTATED(size, PositionX(i, size) + size / 2, PositionY(i, size) + size / 2, Angle(i));
        ++i;
    }
    benchmark::DoNotOptimize(screenDriver.backPage[0]);
}
BENCHMARK(OursRotatedBlit)->Arg(32)->Arg(25);

// SDL_gfx rotates 32-bit pixels (a 16-bit source would be converted at every
// call), so the sprite is converted once beforehand: key pixels become 0,
// the colour rotozoom leaves outside the picture, and 0 is the key of the
// rotated surface's blit onto the 16-bit page.
void SdlRotatedBlit(benchmark::State& state) {
    int size = static_cast<int>(state.range(0));
    const SpriteSurface& s = RoundSprite(size);
    SDL_Surface* source = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 32, 0x000000FF,
                                               0x0000FF00, 0x00FF0000, 0xFF000000);
    auto* out = static_cast<Uint32*>(source->pixels);
    for (int i = 0; i < size * size; ++i) {
        uint32_t c = Rgb565ToColor(s.pixels[i]);
        out[i] = s.pixels[i] == s.keyColor ? 0 : c | 0xFF000000;
    }
    SDL_Surface* page = SdlPage();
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
BENCHMARK(SdlRotatedBlit)->Arg(32)->Arg(25);
}  // namespace
