// An input device fed by an input script on the virtual clock.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_input.h"
#include "frame/gp2x/host_settings.h"
#include "frame/input_device.h"
#include "support/temp_folder.h"

namespace input_script {
// Feeds the lines as the input script, from a clock started anew. The
// script is read whole at once, so its file goes at once: a death test's
// child leaves none behind.
inline void Use(const std::string& lines) {
    std::string path = TempParent() + "input-XXXXXX";
    int fd = mkstemp(&path[0]);
    ASSERT_GE(fd, 0);
    bool written = write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    close(fd);
    bool loaded = written && LoadInputScript(path.c_str());
    std::remove(path.c_str());
    ASSERT_TRUE(loaded);
    RestartHostClock();
}

// Moves the virtual clock to ms milliseconds after its start.
inline void AdvanceTo(double ms) {
    double wait = ms - HostClockMilliseconds();
    if (wait <= 0) return;
    timespec request{static_cast<time_t>(wait / 1000),
                     static_cast<long>(std::fmod(wait, 1000.0) * 1e6)};
    SleepNanoseconds(&request);
}

// Opens inputDevice; what it printed.
inline std::string OpenDevice() {
    testing::internal::CaptureStdout();
    inputDevice = new InputDevice;
    inputDevice->OpenInput(0, 0, 0);
    return testing::internal::GetCapturedStdout();
}

inline void CloseDevice() {
    if (inputDevice != nullptr) inputDevice->CloseInput();
    delete inputDevice;
    inputDevice = nullptr;
}
}  // namespace input_script

class InputTest : public testing::Test {
  protected:
    void SetUp() override {
        saved = Settings();
        Settings().clock = ClockMode::kVirtual;
        RestartHostClock();
        lastKeyChar = 0;
    }

    void TearDown() override {
        input_script::CloseDevice();
        Settings() = saved;
    }

    HostSettings saved;
};
