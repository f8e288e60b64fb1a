// The toolkit on a headless screen with the virtual clock and scripted
// buttons, in a fresh current folder that holds the pixel font, its arrays
// dimensioned as the program does before InitToolkit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "frame/frame_command.h"
#include "frame/input_commands.h"
#include "frame/input_fixture.h"
#include "graphics2d/device_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/key_states.h"
#include "toolkit/keyboard_dialog.h"
#include "toolkit/list_dialog.h"
#include "toolkit/pixel_font.h"
#include "toolkit/toolkit.h"

// The RGB565 pixel of a 0x00BBGGRR colour.
inline uint16_t Rgb565(uint32_t colour) {
    uint32_t r = colour & 255, g = (colour >> 8) & 255, b = (colour >> 16) & 255;
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using PixelSet = std::set<std::pair<int, int>>;

class ToolkitTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        saved = Settings();
        Settings().touchscreen = true;
        folder = MakeTempFolder("toolkit-");
        previous = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::ifstream font(PIXEL_FONT_FILE, std::ios::binary);
        std::ofstream("PFont.bpa", std::ios::binary) << font.rdbuf();
        input_script::OpenDevice();
        input_script::Use("0 -\n");
        keyHeld.Dimension(256, 0, 0, 0);
        keyState.Dimension(256, 0, 0, 0);
        pixelFont.Dimension(128, 6, 8, 0);
        keyboardKeys.Dimension(128, 0, 0, 0);
        listEntries.Dimension(1, 0, 0, 0);
    }

    void TearDown() override {
        input_script::CloseDevice();
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::filesystem::remove_all(folder);
        Settings() = saved;
        DeviceTest::TearDown();
    }

    // The script from a restarted clock; the frame pacing starts again with it.
    static void UseScript(const std::string& lines) {
        input_script::Use(lines);
        device2D->nextFrameTime = device2D->MillisecondClock();
    }

    static void ClearPage() {
        for (int i = 0; i < 320 * 240; ++i) screenDriver.backPage[i] = 0;
    }

    // The positions of the back page's pixels of the given value.
    static PixelSet PixelsOf(uint16_t value, const uint16_t* page = screenDriver.backPage) {
        PixelSet found;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (page[y * 320 + x] == value) found.insert({x, y});
        return found;
    }

    static uint16_t Shown(int x, int y) { return screenDriver.frontPage[y * 320 + x]; }

    HostSettings saved;
    std::string folder;
    std::string previous;
};
