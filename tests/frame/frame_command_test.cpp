// The frame command, the timers and the waits, on the virtual clock with
// input scripts.
#include "frame/frame_command.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "frame/gp2x/system.h"
#include "frame/input_commands.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "graphics2d/device2d.h"
#include "graphics3d/commands3d.h"
#include "graphics3d/device3d.h"
#include "input_fixture.h"

namespace {

class FrameCommandTest : public InputTest {
  protected:
    void SetUp() override {
        InputTest::SetUp();
        Settings().display = DisplayMode::kNone;
        Settings().touchscreen = true;
        testing::internal::CaptureStdout();
        device2D = new OpenGLLumiveil;
        device2D->OpenScreen(0, 320, 240, 0, 60, 0, 0);
        testing::internal::GetCapturedStdout();
        quitComboEnabled = 1;
    }

    void TearDown() override {
        delete device2D;
        device2D = nullptr;
        InputTest::TearDown();
    }

    // Runs the script from now on, with the device open and the frame pacing
    // starting at the restarted clock.
    void Script(const std::string& lines) {
        input_script::Use(lines);
        input_script::OpenDevice();
        device2D->nextFrameTime = device2D->MillisecondClock();
        frameTimeNow = frameTimePrev = timerBase = device2D->MillisecondClock();
    }
};

TEST_F(FrameCommandTest, FrameTimeAndTimers) {
    Script("0 -\n");
    EXPECT_EQ(FRAMEMS(), 1.0);  // before the first frame both times are equal
    // The first frame command finds its frame time already due; the second
    // waits a whole period, which the third measures.
    for (int i = 0; i < 3; ++i) FINISHFRAME();
    EXPECT_NEAR(FRAMEMS(), 1000.0 / 60, 0.2);

    struct {
        double ms, least, most;
    } waits[] = {{250, 250, 250.1}, {0, 0, 0.05}, {-5, 0, 0.05}, {0.5, 0.5, 0.55}};
    for (const auto& wait : waits) {
        double before = ELAPSEDMS();
        WAITMILLIS(wait.ms);
        double waited = ELAPSEDMS() - before;
        EXPECT_GE(waited, wait.least) << wait.ms;
        EXPECT_LE(waited, wait.most) << wait.ms;
    }

    // One second and 500,000,000 ns: a single request of 1.5e9 ns is refused.
    double before = HostClockMilliseconds();
    SleepMillis(1500);
    EXPECT_NEAR(HostClockMilliseconds() - before, 1500.0, 0.05);
}

TEST_F(FrameCommandTest, FrameResetsThe3DStateEveryFrame) {
    static Lumiveil3D* const scene = new Lumiveil3D(device2D);  // never released
    scene->device2D = device2D;
    device3D = scene;
    Script("0 -\n");
    device3D->SetFrameFlag(1);
    TEXTUREMODE3D(2.7);
    EXPECT_EQ(textureMode, 2);
    FINISHFRAME();
    EXPECT_EQ(device3D->frameFlag, 0);
    EXPECT_EQ(textureMode, 0);
    device3D = nullptr;
}

TEST_F(FrameCommandTest, QuitComboOffLeavesTheVolumeButtonsAlone) {
    Script("0 VOLUP+VOLDOWN\n");
    SETQUITCOMBO(0.0);
    FINISHFRAME();
    PollInputIdle();
    EXPECT_EQ(quitComboEnabled, 0);
}

using FrameCommandDeathTest = FrameCommandTest;

// The frame command ends with code 0 at the current line; the waiting pass
// leaves the error state as it is.
TEST_F(FrameCommandDeathTest, QuitComboEndsTheProgram) {
    struct {
        void (*call)();
        const char* report;
    } cases[] = {{FINISHFRAME, "-End On Line\n0\n4\n5\n0\n"},
                 {PollInputIdle, "-End On Line\n7\n1\n5\n0\n"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                Script("0 VOLUP+VOLDOWN\n");
                SETQUITCOMBO(0.5);
                errorCode = 7;
                errorLine = 2;
                currentLine = 5;
                debugOutputSetting = 1;
                dup2(2, 1);
                c.call();
            },
            testing::ExitedWithCode(0), c.report);
    }
}

TEST_F(FrameCommandTest, WaitsReturnOnTheirInput) {
    struct {
        const char* script;
        void (*wait)();
        double least;  // clock at return, ms, within one waiting pass
    } cases[] = {
        {"0 -\n100 A\n300 -\n", AWAITKEY, 100},
        {"0 A\n500 -\n", AWAITKEY, 0},  // pending already: no new key needed
        {"0 - touch 10 10\n100 -\n200 - touch 50 60\n", AWAITPOINTER, 200},
        {"0 -\n150 - touch 5 5\n", AWAITPOINTER, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Script(c.script);
        c.wait();
        EXPECT_GE(HostClockMilliseconds(), c.least);
        EXPECT_LT(HostClockMilliseconds(), c.least + 5);
        input_script::CloseDevice();
        lastKeyChar = 0;
    }
}

TEST_F(FrameCommandTest, IdlePassEndsEarlyOnInput) {
    auto passLength = [this](const std::string& script) {
        Script(script);
        double before = HostClockMilliseconds();
        PollInputIdle();
        double length = HostClockMilliseconds() - before;
        input_script::CloseDevice();
        return length;
    };
    double idle = passLength("0 -\n");
    EXPECT_GE(idle, 15 * 0.005);  // fifteen cycles with their sleeps
    for (const char* script : {"0 B\n", "0 START\n"})
        EXPECT_LT(passLength(script), idle / 5) << script;
    // A touch that arrives during the pass ends it.
    double touched = passLength("0 -\n0.2 - touch 20 20\n");
    EXPECT_GE(touched, 0.2);
    EXPECT_LT(touched, idle);
}

// Once the system asked the program to stop, no wait and no polling loop of
// the program keeps it running: each ends it as the quit combination does,
// with the signal's status.
TEST_F(FrameCommandDeathTest, AStopRequestEndsEveryWait) {
    struct {
        const char* script;
        void (*wait)();
        int signal;
    } cases[] = {
        {"0 -\n", AWAITKEY, SIGINT},
        {"0 - touch 5 5\n", AWAITPOINTER, SIGTERM},
        {"0 -\n", [] { WAITMILLIS(1e12); }, SIGINT},
        {"0 -\n", [] { while (KEYHELD(32) != 1) {} }, SIGTERM},
        {"0 - touch 5 5\n",
         [] {
             for (double x, y, b1 = 1, b2; b1 != 0;) POINTERSTATE(x, y, b1, b2);
         },
         SIGINT},
        {"0 -\n", [] { while (READKEYCHAR().GetLength() == 0) {} }, SIGTERM},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                Script(c.script);
                errorCode = 3;  // recorded before: the end is still a normal one
                debugOutputSetting = 1;
                dup2(2, 1);
                alarm(20);  // a wait that ignores the request fails instead of hanging
                std::signal(c.signal, SIG_DFL);  // not ignored, as in a shell's background job
                CatchStopRequests();
                raise(c.signal);
                c.wait();
            },
            testing::ExitedWithCode(128 + c.signal), "^shutdown\n-End On Line\n0\n");
    }
}

// Closing the PC's window ends a program that waits in a loop of key
// queries as the quit combination does, though no frame is shown any more.
TEST_F(FrameCommandDeathTest, AClosedWindowEndsAWaitingProgram) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            Settings().display = DisplayMode::kWindow;
            Script("0 -\n");
            Settings().input = "keyboard";
            debugOutputSetting = 1;
            dup2(2, 1);
            alarm(20);
            FINISHFRAME();  // the first frame opens the window
            SDL_Event close = {};
            close.type = SDL_QUIT;
            SDL_PushEvent(&close);
            while (KEYHELD(32) != 1) {
            }
        },
        testing::ExitedWithCode(0), "^shutdown\n-End On Line\n0\n");
}

}  // namespace
