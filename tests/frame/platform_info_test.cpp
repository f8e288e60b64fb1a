// The platform query and the shell command.
#include "frame/platform_info.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/screen_driver.h"
#include "graphics2d/device2d.h"
#include "input_fixture.h"
#include "support/python_oracle.h"
#include "support/scratch_folder.h"

namespace {

// Passes a fresh string for each query, so a change the call makes to its argument can be checked.
std::string Query(const char* key) {
    RuntimeString text(key);
    RuntimeString answer = QueryPlatformInfo(text);
    EXPECT_STREQ(text.GetCString(), key);  // the caller's key is not changed
    return answer.GetCString();
}

TEST(PlatformInfo, AnswersByKeyInAnyCase) {
    const struct {
        const char* key;
        const char* answer;
    } cases[] = {{"", "GP2X"},         {"GLEXT:anything", "0"}, {"glext:", "0"},
                 {"GLEXT", "NO_DATA"}, {"TIMEX", "NO_DATA"},    {"gp2x", "NO_DATA"},
                 {"id", "FA17ED"}};  // no EEPROM answers and no disk identity
    // An empty key answers GP2X, a GLEXT: prefix in any case answers 0, and any other key answers
    // NO_DATA.
    for (const auto& c : cases) EXPECT_EQ(Query(c.key), c.answer) << c.key;
}

TEST_F(InputTest, PlatformModelFollowsTheTouchscreen) {
    EXPECT_EQ(Query("DEVICE"), "F100");  // no input device at all
    for (bool touch : {true, false}) {
        Settings().touchscreen = touch;
        // A script holding no buttons from time 0 lets the device open.
        input_script::Use("0 -\n");
        input_script::OpenDevice();
        // The lower- and upper-case keys give the same answer.
        EXPECT_EQ(Query("device"), touch ? "F200" : "F100");
        EXPECT_EQ(Query("DEVICE"), touch ? "F200" : "F100");
        input_script::CloseDevice();
    }
}

TEST_F(InputTest, LocalTimeAgainstPythonsCalendar) {
    // Offsets that are not whole hours, so a wrong minute or second would show in the answer.
    const char* zones[] = {"UTC0", "XXX+10:21:37", "XXX-11:33:20", "XXX+12:26:39"};
    std::vector<std::string> input;
    for (const char* zone : zones) input.push_back(zone);
    // The expected text is Python's local time at the virtual clock's start, in whole seconds.
    std::vector<std::string> expected = RunPython(
        "import os, sys, time\n"
        "for zone in sys.stdin.read().split():\n"
        "    os.environ['TZ'] = zone; time.tzset()\n"
        "    t = time.localtime(" +
            std::to_string(kVirtualClockStart / 1000000) +
            ")\n"
            "    print('%d-%d-%d %2d:%2d:%2d' % (t.tm_year, t.tm_mon, t.tm_mday,\n"
            "          t.tm_hour, t.tm_min, t.tm_sec))\n",
        input);
    ASSERT_EQ(expected.size(), input.size());
    // TZ is copied, because setenv may invalidate the pointer that getenv returned.
    const char* saved = std::getenv("TZ");
    std::string savedZone = saved != nullptr ? saved : "";
    for (size_t i = 0; i < input.size(); ++i) {
        setenv("TZ", zones[i], 1);
        tzset();
        // The clock restarts after each change of zone.
        RestartHostClock();
        EXPECT_EQ(Query("time"), expected[i]) << zones[i];
    }
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(PlatformInfo, SilentBusEndsTheTransferAndLeavesItIdle) {
    Settings().display = DisplayMode::kNone;
    testing::internal::CaptureStdout();
    screenDriver.InitVideo(0, 320, 240, 0);
    testing::internal::GetCapturedStdout();
    char buffer[32] = "left over";
    // With no device answering, the read returns 0 and leaves an empty string.
    EXPECT_EQ(ReadDeviceId(buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(ioRegs->Read(kI2cControl), 0x40);
    EXPECT_EQ(ioRegs->Read(kI2cStatus), 0);
    EXPECT_EQ(ioRegs->Read(kI2cOwnAddress), 0xA0);
    ioRegs->Write(kI2cControl, kI2cDone);
    // Once the done bit is written, the wait reports ready.
    EXPECT_EQ(WaitI2cReady(), 1);
}

TEST(PlatformInfo, ShellCommandWaitsOrRunsInTheBackground) {
    OpenGLLumiveil device;
    device2D = &device;
    std::string marker = TestFilePath("shell");
    for (int fullScreen : {1, 0}) {
        fullScreen != 0 ? device.SetFullScreenFlag() : device.ClearFullScreenFlag();
        double status = -1;
        RuntimeString command("exit 3");
        // With the wait flag 1, status holds a wait status, decoded with WIFEXITED and
        // WEXITSTATUS.
        EXPECT_EQ(RUNSHELL(command, 1, 0, status), 1.0);
        EXPECT_TRUE(WIFEXITED(static_cast<int>(status)));
        EXPECT_EQ(WEXITSTATUS(static_cast<int>(status)), 3);
        EXPECT_STREQ(command.GetCString(), "exit 3");
        // The full-screen flag comes back as it was before the command.
        EXPECT_EQ(device.fullScreen, fullScreen);

        // In the background the shell returns at once, before the command ends.
        RuntimeString late(("(sleep 0.3; echo done > " + marker + ")").c_str());
        // With the wait flag 0 the call returns before the command ends, and status is 0.
        EXPECT_EQ(RUNSHELL(late, 0, 0, status), 1.0);
        EXPECT_EQ(status, 0.0);
        EXPECT_NE(access(marker.c_str(), F_OK), 0);
        // Polls up to 100 times at 50 ms each, five seconds in all.
        for (int i = 0; i < 100 && access(marker.c_str(), F_OK) != 0; ++i) usleep(50000);
        EXPECT_EQ(access(marker.c_str(), F_OK), 0);
        std::remove(marker.c_str());
    }
    // The pointer is cleared because device goes out of scope here.
    device2D = nullptr;
}

}  // namespace
