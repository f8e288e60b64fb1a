// An opened 2D device on the driver tests' headless screen and the virtual
// clock, and a helper that builds surfaces.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "frame/gp2x/host_clock.h"
#include "frame/screen_fixture.h"
#include "graphics2d/device2d.h"
#include "graphics2d/rgba_image.h"
#include "graphics2d/sprite_surface.h"

class DeviceTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Settings().clock = ClockMode::kVirtual;
        RestartHostClock();
        testing::internal::CaptureStdout();
        device2D = new OpenGLLumiveil;
        device2D->OpenScreen(0, 320, 240, 0, 60, 0, 1);
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override {
        delete device2D;
        device2D = nullptr;
        ScreenTest::TearDown();
    }
};

// A w x h surface whose pixel (u, v) is pixel(u, v); kTransparent makes a key
// pixel (alpha 0). Built through SurfaceFromImage with the default key.
constexpr int kTransparent = -1;
inline void MakeSurface(SpriteSurface& s, int w, int h, const std::function<int(int, int)>& pixel,
                        uint32_t key = kDefaultKeyColor) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            uint8_t* p = &bytes[(static_cast<size_t>(v) * w + u) * 4];
            int value = pixel(u, v);
            if (value == kTransparent) continue;  // all four bytes 0
            p[0] = static_cast<uint8_t>((value >> 11) << 3);
            p[1] = static_cast<uint8_t>(((value >> 5) & 63) << 2);
            p[2] = static_cast<uint8_t>((value & 31) << 3);
            p[3] = 255;
        }
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.data = bytes.data();
    image.capacity = static_cast<int>(bytes.size());
    s.SurfaceFromImage(image, key, nullptr);
    image.data = nullptr;
}

// Colours that are neither the default key nor white (the key of key-less
// surfaces).
inline int PlainColor(int u, int v) {
    return (u * 2113 + v * 331 + 5) & 0x7FFF;
}
