#include "frame/gp2x/presenter.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "frame/gp2x/bus.h"
#include "frame/gp2x/hardware.h"
#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_settings.h"

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The page at the latched start address, read where it lies as the display
// controller reads it: nothing is copied or hashed unless a log, a capture
// or a caller asks.
const uint16_t* shown = nullptr;
unsigned frameCount = 0;
SDL_Surface* window = nullptr;
// Set by the window's close button; the engine ends at its next frame.
bool windowClosed = false;

uint64_t Fnv1a(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// An append-only log kept open while its name stays the same.
struct FrameLog {
    std::string path;
    FILE* file = nullptr;

    void Write(const std::string& wanted) {
        if (wanted != path) {
            if (file != nullptr) std::fclose(file);
            path = wanted;
            file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
            if (file == nullptr && !path.empty())
                std::fprintf(stderr, "can't write the frame log %s\n", path.c_str());
        }
        if (file == nullptr) return;
        std::fprintf(file, "%u %.3f %016llx\n", frameCount, HostClockMilliseconds(),
                     static_cast<unsigned long long>(ShownFrameHash()));
        std::fflush(file);
    }
};
FrameLog settingsLog, captureLog;

// Left to choose, SDL tries its drivers in turn and, where no X server
// answers (a stale DISPLAY in an ssh session), ends at those that draw the
// screen as text art on the terminal, into the program's own output. This
// mode promises a window; another driver only when the user names one.
constexpr const char* kWindowDriver = "x11";

bool OpenWindow() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* driver = asked != nullptr && asked[0] != 0 ? asked : kWindowDriver;
    int scale = Settings().scale;
    if (SDL_VideoInit(driver, 0) == 0) {
        window = SDL_SetVideoMode(kWidth * scale, kHeight * scale, 16, SDL_SWSURFACE);
        if (window != nullptr && window->format->BytesPerPixel == 2) {
            SDL_WM_SetCaption("GP2X", nullptr);
            std::atexit(SDL_VideoQuit);
            return true;
        }
        if (window != nullptr) SDL_SetError("no 16-bit surface");
        window = nullptr;
    }
    std::fprintf(stderr, "no window (%s): running headless\n", SDL_GetError());
    SDL_VideoQuit();
    Settings().display = DisplayMode::kNone;
    return false;
}

void DrawWindow() {
    if (window == nullptr && !OpenWindow()) return;
    int scale = window->w / kWidth;
    if (SDL_LockSurface(window) != 0) return;
    for (int y = 0; y < kHeight * scale; ++y) {
        uint16_t* out =
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(window->pixels) + y * window->pitch);
        const uint16_t* in = shown + (y / scale) * kWidth;
        for (int x = 0; x < kWidth * scale; ++x) out[x] = in[x / scale];
    }
    SDL_UnlockSurface(window);
    SDL_Flip(window);
    PumpWindowEvents();
}

void Capture() {
    const HostSettings& settings = Settings();
    std::error_code ignored;
    std::filesystem::create_directories(settings.captureFolder, ignored);
    captureLog.Write(settings.captureFolder + "/frames.log");
    for (unsigned wanted : settings.captureFrames) {
        if (wanted != frameCount) continue;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", frameCount);
        SaveShownPage((settings.captureFolder + name).c_str());
    }
}
}  // namespace

void ShowPage(uint32_t phys) {
    const uint8_t* page = PhysicalBytes(phys, kPageBytes);
    if (page == nullptr) {
        std::fprintf(stderr, "display start address 0x%08x is outside upper RAM\n", phys);
        return;
    }
    shown = reinterpret_cast<const uint16_t*>(page);
    ++frameCount;
    settingsLog.Write(Settings().frameLog);
    switch (Settings().display) {
        case DisplayMode::kWindow:
            DrawWindow();
            break;
        case DisplayMode::kCapture:
            Capture();
            break;
        case DisplayMode::kNone:
            break;
    }
}

unsigned ShownFrameCount() {
    return frameCount;
}

uint64_t ShownFrameHash() {
    return shown != nullptr ? Fnv1a(shown, kPageBytes) : 0;
}

void RestartFrameCount() {
    frameCount = 0;
}

bool SaveShownPage(const char* path) {
    if (frameCount == 0) {
        std::fprintf(stderr, "no page shown yet to write to %s\n", path);
        return false;
    }
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // Channels widened by repeating their top bits, so white stays 255.
        unsigned r = shown[i] >> 11, g = shown[i] >> 5 & 0x3F, b = shown[i] & 0x1F;
        rgb[i * 3] = static_cast<uint8_t>(r << 3 | r >> 2);
        rgb[i * 3 + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        rgb[i * 3 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "can't write %s: %s\n", path, image.message);
        return false;
    }
    return true;
}

void PumpWindowEvents() {
    if (window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) windowClosed = true;
    }
}

bool DisplayStillShown() {
    return !windowClosed;
}

bool WindowOpen() {
    return window != nullptr;
}
