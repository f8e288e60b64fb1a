// Start-up, shutdown and termination, each run in a child process on a
// headless display with the virtual clock.
#include "frame/startup.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "frame/archive.h"
#include "frame/frame_command.h"
#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/presenter.h"
#include "frame/gp2x/system.h"
#include "frame/gp2x/upper_memory.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/sound.h"
#include "graphics2d/device2d.h"
#include "graphics3d/device3d.h"
#include "network/net_game.h"
#include "runtime/isaac.h"
#include "support/scratch_folder.h"

namespace {

std::string ExecutablePath() {
    char path[PATH_MAX];
    ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<size_t>(got)) : std::string();
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/'));
}

// Escapes a literal for std::regex.
std::string Literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Each line matches its pattern in turn, and no line is left over.
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    for (size_t i = 0; i < patterns.size() || i < lines.size(); ++i) {
        std::string line = i < lines.size() ? lines[i] : "<missing>";
        std::string pattern = i < patterns.size() ? patterns[i] : "<none>";
        EXPECT_TRUE(std::regex_match(line, std::regex(pattern)))
            << "line " << i << ": '" << line << "' against '" << pattern << "'";
    }
}

// The lines termination prints after the shutdown and report, without a
// menu program.
std::vector<std::string> LeavingLines() {
    std::string dir = ExecutableFolder();
    return {"get pid",
            "read link",
            Literal("exepath via /proc/ = " + ExecutablePath()),
            Literal("chdir(\"" + dir + "\") = 1"),
            Literal("chdir(\"" + HandheldPath("/usr/gp2x") + "\") = 0"),
            "exit"};
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

class StartupTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Settings().display = DisplayMode::kNone;
        Settings().clock = ClockMode::kVirtual;
        Settings().input = "none";
        Settings().touchscreen = true;
        screenWidthSetting = 320;
        screenHeightSetting = 240;
        frameRateSetting = 60;
        fullScreenSetting = 1;
        hidePointerSetting = 0;
        debugOutputSetting = 0;
    }
};

// The screen driver's own exit handler, which runs after termination's.
const char kScreenClosed[] = "Cleaning up\\.\\.\\.";

// Upper memory is mapped once per process, so its line shows only when no
// earlier test of this process (the children inherit its state) mapped it.
std::vector<std::string> StartupLines() {
    std::string dir = ExecutableFolder();
    std::vector<std::string> lines = {
        "Got blitter at: 0x[0-9a-f]+", "BackBuffer is 0x[0-9a-f]+ \\(virtual\\)", "get pid",
        "read link", Literal("exepath via /proc/ = " + ExecutablePath()),
        Literal("chdir(\"" + dir + "\") = 1"),
        // No "smalfont.bmp" beside the program nor in its archive.
        Literal("fopen(\"smalfont.bmp\", \"rb\") failed. Mode is rb"), "fopen_case - bailing out",
        "can't open\\(3\\): smalfont\\.bmp", "Init OK"};
    if (upperBase == nullptr) lines.insert(lines.begin(), "Got /dev/mem at 0x[0-9a-f]+");
    return lines;
}

TEST_F(StartupTest, StartsInOrderAndEndsThroughTermination) {
    std::string picture = folder + "/loading.png";
    ChildResult child = RunInChild([&] {
        RestartFrameCount();  // earlier tests of this process showed frames too
        LoadRuntime();
        StartRuntime(0, 0, "", 0, "GP2X_Zembrolith ");
        char cwd[PATH_MAX];
        std::printf("caption '%s' cwd %s\n", windowCaption.GetCString(), getcwd(cwd, sizeof cwd));
        std::printf("devices %d%d%d%d%d%d%d%d\n", device2D != nullptr, inputDevice != nullptr,
                    audioMixer != nullptr, soundSlots != nullptr, netGame != nullptr,
                    device3D != nullptr, primaryArchive != nullptr, secondaryArchive != nullptr);
        std::printf("net %d %d %d %d %d %d\n", netGame->nextPlayerId, netGame->ownId,
                    netGame->listenSocket, netGame->clientSocket, netGame->stopRequested,
                    netGame->workerRunning);
        std::printf("archive %s\n", primaryArchive->path);
        std::printf("full screen %d pointer %d frames %u\n", device2D->fullScreen,
                    inputDevice->pointerVisible, ShownFrameCount());
        SaveShownPage(picture.c_str());
        // The seed is the clock in milliseconds since 1970, saturated.
        IsaacState started = isaacState;
        std::memset(&isaacState, 0, sizeof isaacState);
        IsaacSeed(2147483647u);
        std::printf("seed %d\n", std::memcmp(&started, &isaacState, sizeof started) == 0);
        ShutdownRuntime();
        ShutdownRuntime();
        std::printf("released %d%d%d%d%d%d%d%d\n", device2D == nullptr, inputDevice == nullptr,
                    audioMixer == nullptr, soundSlots == nullptr, netGame == nullptr,
                    device3D == nullptr, primaryArchive == nullptr, secondaryArchive == nullptr);
        debugOutputSetting = 1;
        ENDPROGRAM();
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);

    std::string dir = ExecutableFolder();
    std::vector<std::string> expected = StartupLines();
    Append(expected,
           {Literal("caption 'GP2X_Zembrolith ' cwd " + dir), "devices 11111111",
            "net 101 -1 -1 -1 1 0", Literal("archive " + dir), "full screen 1 pointer 1 frames 3",
            "seed 1", "shutdown", "shutdown", "released 11111111"});
    // ENDPROGRAM's pass, then the same again from the exit handler.
    for (int pass = 0; pass < 2; ++pass) {
        Append(expected, {"shutdown", "-End On Line", "0", "-1", "0", "0"});
        Append(expected, LeavingLines());
    }
    expected.push_back(kScreenClosed);
    ExpectLines(child.lines, expected);

    // "Loading..." in the built-in 8 x 8 font, centred: at (120, 116).
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, picture.c_str()), 0);
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> gray(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, gray.data(), 0, nullptr), 0);
    int left = 320, right = -1, top = 240, bottom = -1;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (gray[y * 320 + x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, 120);
    EXPECT_LT(left, 128);   // ink in the first glyph
    EXPECT_GE(right, 192);  // and in the last
    EXPECT_LT(right, 200);
    EXPECT_GE(top, 116);
    EXPECT_LT(bottom, 124);
}

TEST_F(StartupTest, NormalExitPassesThroughTerminationOnce) {
    ChildResult child = RunInChild([] {
        LoadRuntime();
        StartRuntime(0, 0, "", 0, "x");
        SetRuntimeError(7);  // a recorded error, then a plain exit
        debugOutputSetting = 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    std::vector<std::string> expected = StartupLines();
    Append(expected, {"shutdown", "-End On Line", "7", "-1", "0", "0"});
    Append(expected, LeavingLines());
    expected.push_back(kScreenClosed);
    ExpectLines(child.lines, expected);
}

// A second start-up after a shutdown opens every device again, and the
// process still ends through termination once.
TEST_F(StartupTest, StartsAgainAfterShutdown) {
    ChildResult child = RunInChild([] {
        LoadRuntime();
        LoadRuntime();
        StartRuntime(0, 0, "", 0, "x");
        ShutdownRuntime();
        StartRuntime(0, 0, "", 0, "x");
        std::printf("devices %d%d%d%d%d%d%d%d\n", device2D != nullptr, inputDevice != nullptr,
                    audioMixer != nullptr, soundSlots != nullptr, netGame != nullptr,
                    device3D != nullptr, primaryArchive != nullptr, secondaryArchive != nullptr);
        debugOutputSetting = 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    std::vector<std::string> expected = StartupLines();
    expected.push_back("shutdown");
    std::vector<std::string> again = StartupLines();
    if (upperBase == nullptr) again.erase(again.begin());
    Append(expected, again);
    Append(expected, {"devices 11111111", "shutdown", "-End On Line", "0", "-1", "0", "0"});
    Append(expected, LeavingLines());
    expected.push_back(kScreenClosed);
    ExpectLines(child.lines, expected);
}

TEST_F(StartupTest, TerminationHandsOverToTheMenuProgram) {
    std::string menuFolder = HandheldPath("/usr/gp2x");
    ASSERT_EQ(system(("mkdir -p '" + menuFolder + "'").c_str()), 0);
    std::string menu = menuFolder + "/gp2xmenu";
    std::ofstream(menu) << "#!/bin/sh\necho \"menu $0 in $(pwd)\"\nexit 5\n";
    chmod(menu.c_str(), 0755);
    ChildResult child = RunInChild([] { TerminateProgram(); });
    std::remove(menu.c_str());
    rmdir(menuFolder.c_str());
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 5);  // the menu's own status: the process was replaced
    std::vector<std::string> expected = {"shutdown"};
    Append(expected, LeavingLines());
    expected[5] = Literal("chdir(\"" + menuFolder + "\") = 1");
    expected[6] = Literal("menu gp2xmenu in " + menuFolder);
    ExpectLines(child.lines, expected);
}

// Ctrl-C or SIGTERM asks the program to stop from the process entry on: the
// next frame ends it through termination, without the menu program, with
// the status a shell gives a process that the signal ended. One that comes
// while the program loads ends it at start-up's own frame.
TEST_F(StartupTest, AStopRequestEndsThroughTerminationWithTheSignalsStatus) {
    std::string menuFolder = HandheldPath("/usr/gp2x");
    ASSERT_EQ(system(("mkdir -p '" + menuFolder + "'").c_str()), 0);
    std::string menu = menuFolder + "/gp2xmenu";
    std::ofstream(menu) << "#!/bin/sh\nexit 5\n";
    chmod(menu.c_str(), 0755);
    for (bool loading : {false, true})
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(loading ? "while the program loads" : "once started");
            SCOPED_TRACE(signal);
            ChildResult child = RunInChild([signal, loading] {
                std::signal(signal, SIG_DFL);  // not ignored, as in a shell's background job
                debugOutputSetting = 1;
                LoadRuntime();
                if (loading) raise(signal);
                StartRuntime(0, 0, "", 0, "x");
                raise(signal);
                std::puts("asked to stop");
                FINISHFRAME();
                std::puts("not reached");
            });
            ASSERT_TRUE(child.exited);
            EXPECT_EQ(child.status, 128 + signal);
            std::vector<std::string> expected = StartupLines();
            if (loading)
                expected.pop_back();  // no "Init OK"
            else
                expected.push_back("asked to stop");
            // No menu, so no change into its folder; termination's pass, then
            // the same again from the exit handler.
            std::vector<std::string> leaving = LeavingLines();
            leaving.erase(leaving.end() - 2);
            for (int pass = 0; pass < 2; ++pass) {
                Append(expected, {"shutdown", "-End On Line", "0", "-1", "0", "0"});
                Append(expected, leaving);
            }
            expected.push_back(kScreenClosed);
            ExpectLines(child.lines, expected);
        }
    std::remove(menu.c_str());
    rmdir(menuFolder.c_str());
}

TEST_F(StartupTest, LaunchFailureEndsTheProgram) {
    ChildResult child = RunInChild([] {
        debugOutputSetting = 1;
        LAUNCHPROGRAM("/nonexistent/program");
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    std::vector<std::string> expected = {"shutdown", "failed to call: /nonexistent/program",
                                         "shutdown", "-End On Line",
                                         "0",        "-1",
                                         "0",        "0"};
    Append(expected, LeavingLines());
    ExpectLines(child.lines, expected);
}

// A fatal error in an exit handler of the runtime (installed before
// start-up, so it runs after termination's) ends the process without a
// second exit, with the status of a fatal error.
TEST_F(StartupTest, TerminationInsideExitHandlersEndsOnce) {
    ChildResult child = RunInChild([] {
        std::atexit([] { FatalRuntimeError(9); });
        StartRuntime(0, 0, "", 0, "x");
        debugOutputSetting = 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    std::vector<std::string> expected = StartupLines();
    Append(expected, {"shutdown", "-End On Line", "0", "-1", "0", "0"});
    Append(expected, LeavingLines());
    Append(expected, {"shutdown", "-End On Line", "9", "-1", "0", "0"});
    Append(expected, LeavingLines());
    ExpectLines(child.lines, expected);
}

struct DirectoryCase {
    const char* linkTarget;  // nullptr: no link
    const char* underscore;  // nullptr: unset; "@" the scratch folder's file "run.gpe"
    const char* expected;    // "@" the scratch folder
    const char* lastLine;
};

TEST_F(ScratchFolderTest, ProgramDirectoryFromLinkVariableOrFallBack) {
    WriteFile("run.gpe", "");
    const DirectoryCase cases[] = {
        {"/mnt/sd/game/run.gpe", nullptr, "/mnt/sd/game",
         "exepath via /proc/ = /mnt/sd/game/run.gpe"},
        {"run.gpe", nullptr, "run.gpe", "exepath via /proc/ = run.gpe"},
        {"/run.gpe", nullptr, "/run.gpe", "exepath via /proc/ = /run.gpe"},
        {"c:\\games\\run.gpe", nullptr, "c:\\games", "exepath via /proc/ = c:\\games\\run.gpe"},
        {"/a/b/", nullptr, "/a/b", "exepath via /proc/ = /a/b/"},
        {nullptr, nullptr, ".", "exepath totally failed"},
        {nullptr, "", ".", "exepath totally failed"},
        {nullptr, "no-such-file", ".", "exepath totally failed"},
        {nullptr, "@", "@", "getenv(\"_\") returns: @/run.gpe"},
    };
    char* resolved = realpath(folder.c_str(), nullptr);
    std::string real = resolved;
    std::free(resolved);
    auto place = [&](std::string text) {
        size_t at = text.find('@');
        return at == std::string::npos ? text : text.replace(at, 1, real);
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.linkTarget != nullptr ? c.linkTarget : c.underscore ? c.underscore : "-");
        std::remove("exe");
        if (c.linkTarget != nullptr) {
            ASSERT_EQ(symlink(c.linkTarget, "exe"), 0);
        }
        if (c.underscore != nullptr)
            setenv("_", std::strcmp(c.underscore, "@") == 0 ? "run.gpe" : c.underscore, 1);
        else
            unsetenv("_");
        testing::internal::CaptureStdout();
        RuntimeString dir = FindProgramDirectoryFrom("exe");
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(dir.GetCString(), place(c.expected));
        std::string second = c.linkTarget != nullptr ? "" : "exepath via /proc/ failed\n";
        EXPECT_EQ(printed, "read link\n" + second + place(c.lastLine) + "\n");
    }
    unsetenv("_");
}

}  // namespace
