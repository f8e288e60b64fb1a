// An open screen for driver tests: headless, with every blitter refusal a
// test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/gp2x/blitter.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/screen_driver.h"

class ScreenTest : public testing::Test {
  protected:
    static void FailOnRefusal(const char* why) { ADD_FAILURE() << "blitter refused: " << why; }

    void SetUp() override {
        Settings().display = DisplayMode::kNone;
        SetBlitterFaultHandler(FailOnRefusal);
        testing::internal::CaptureStdout();
        screenDriver.InitVideo(0, 320, 240, 0);
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override {
        SetBlitterFaultHandler(nullptr);
        SetBlitterObserver(nullptr);
        screenDriver.SetPlotAlpha(0);
    }

    static uint16_t& Pixel(int x, int y) { return screenDriver.backPage[y * 320 + x]; }

    // Fills the back page with distinct values, so that any stray write shows.
    static void FillPattern() {
        for (uint32_t i = 0; i < 320 * 240; ++i)
            screenDriver.backPage[i] = static_cast<uint16_t>((i * 2654435761u) >> 16);
    }

    static std::vector<uint16_t> BackPage() {
        return std::vector<uint16_t>(screenDriver.backPage, screenDriver.backPage + 320 * 240);
    }
};
