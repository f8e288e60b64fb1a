// The platform layer that stands in for the handheld: the shown page and its
// capture, the virtual clock, input scripts and host settings.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_input.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/presenter.h"
#include "frame/gp2x/system.h"
#include "frame/gp2x/upper_memory.h"
#include "screen_fixture.h"
#include "support/python_oracle.h"
#include "support/scratch_folder.h"

namespace {
std::string TempPath(const char* name) {
    return TestFilePath(name);
}

// Decodes a PNG with libpng's own reader into 8-bit RGB.
std::vector<uint8_t> ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    return rgb;
}

TEST_F(ScreenTest, CapturedShownPageHoldsWhatWasDrawn) {
    auto* sprite = static_cast<uint16_t*>(UpperMalloc(4 * 3 * 2));
    const uint16_t kKey = 0xF810;
    const uint16_t spritePixels[12] = {kKey,   0x07E0, 0x07E0, kKey,    //
                                       0x001F, 0x001F, 0x001F, 0x001F,  //
                                       kKey,   0xFFFF, 0xFFFF, kKey};
    std::copy(spritePixels, spritePixels + 12, sprite);

    screenDriver.ClearBackPage();
    screenDriver.PaintRect(10, 20, 30, 15, 0xF800);  // red box
    screenDriver.BlitCopyKeyed(static_cast<uint32_t>(UpperToPhysical(sprite)), 0, 0, 8, 100, 100, 4,
                               3, kKey);
    screenDriver.SetPlotAlpha(-128);
    screenDriver.plot(&Pixel(200, 50), 0xFFFF);  // half white over black
    screenDriver.SetPlotAlpha(0);
    screenDriver.BresenhamLine(0, 239, 3, 239, 0x001F);
    screenDriver.FlipPages();

    std::string path = TempPath("shown.png");
    ASSERT_TRUE(SaveShownPage(path.c_str()));
    std::vector<uint8_t> rgb = ReadPng(path);
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    struct Expected {
        int x, y;
        uint8_t r, g, b;
    } expected[] = {
        {10, 20, 255, 0, 0},   {39, 34, 255, 0, 0},
        {40, 34, 0, 0, 0},     {9, 20, 0, 0, 0},
        {100, 100, 0, 0, 0},   {101, 100, 0, 255, 0},  // keyed corner, green
        {100, 101, 0, 0, 255}, {102, 102, 255, 255, 255},
        {103, 102, 0, 0, 0},   {200, 50, 123, 125, 123},  // 0x7BEF widened
        {3, 239, 0, 0, 255},   {4, 239, 0, 0, 0},
    };
    for (const Expected& e : expected) {
        const uint8_t* at = &rgb[(e.y * 320 + e.x) * 3];
        EXPECT_EQ(at[0], e.r) << e.x << "," << e.y;
        EXPECT_EQ(at[1], e.g) << e.x << "," << e.y;
        EXPECT_EQ(at[2], e.b) << e.x << "," << e.y;
    }
    std::remove(path.c_str());
    UpperFree(sprite);
}

// A few frames whose pictures depend on the clock, paced like the frame
// command: busy waits on the clock until each frame's time.
std::vector<uint64_t> RunClockDrivenFrames() {
    RestartHostClock();
    std::vector<uint64_t> hashes;
    auto now = [] {
        timeval t;
        GetTimeOfDay(&t);
        return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
    };
    double next = now();
    for (int frame = 0; frame < 8; ++frame) {
        screenDriver.ClearBackPage();
        int x = static_cast<int>(static_cast<int64_t>(now()) % 300);
        screenDriver.PaintRect(x, frame * 20, 20, 10, static_cast<uint16_t>(0x1234 * (frame + 1)));
        screenDriver.FlipPages();
        hashes.push_back(ShownFrameHash());
        next += 1000.0 / 60;
        while (next >= now()) {
        }
    }
    return hashes;
}

TEST_F(ScreenTest, VirtualClockRunsRepeatTheirFrames) {
    Settings().clock = ClockMode::kVirtual;
    std::string log = TempPath("frames.log");
    Settings().frameLog = log;
    std::vector<uint64_t> first = RunClockDrivenFrames();
    std::vector<uint64_t> second = RunClockDrivenFrames();
    Settings().frameLog = "";
    Settings().clock = ClockMode::kReal;

    EXPECT_EQ(first, second);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(std::unique(first.begin(), first.end()), first.end()) << "frames differ";

    // The log has one line per frame; both runs log the same times and hashes.
    std::ifstream file(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line.substr(line.find(' ')));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 8, lines.begin() + 8));
    std::remove(log.c_str());
}

// Without a log the page is hashed only when asked: the FNV-1a hash of the
// shown page's bytes, the one a log records for it.
TEST_F(ScreenTest, ShownFrameHashIsTheShownPages) {
    auto fnv1a = [](const uint16_t* page) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(page);
        uint64_t hash = 0xcbf29ce484222325ull;
        for (size_t i = 0; i < 320 * 240 * 2; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        return hash;
    };
    screenDriver.PaintRect(5, 6, 70, 80, 0x1234);
    screenDriver.FlipPages();
    uint64_t first = ShownFrameHash();
    EXPECT_EQ(first, fnv1a(screenDriver.frontPage));

    std::string log = TempPath("hash.log");
    Settings().frameLog = log;
    screenDriver.PaintRect(9, 9, 3, 3, 0x4321);
    screenDriver.FlipPages();
    Settings().frameLog = "";
    EXPECT_EQ(ShownFrameHash(), fnv1a(screenDriver.frontPage));
    EXPECT_NE(ShownFrameHash(), first);
    std::ifstream file(log);
    std::string count, time, hash;
    file >> count >> time >> hash;
    EXPECT_EQ(std::stoull(hash, nullptr, 16), ShownFrameHash());
    std::remove(log.c_str());
}

TEST(VirtualClock, StepsAtReadsSleepsAndPolls) {
    Settings().clock = ClockMode::kVirtual;
    RestartHostClock();
    timeval t;
    GetTimeOfDay(&t);
    EXPECT_EQ(t.tv_sec, 1600000000);
    EXPECT_EQ(t.tv_usec, 0);
    GetTimeOfDay(&t);
    EXPECT_EQ(t.tv_usec, 10);
    timespec sleep{1, 500000000};
    EXPECT_EQ(SleepNanoseconds(&sleep), 0);
    SleepMicroseconds(5);
    NoteDeviceRead();
    GetTimeOfDay(&t);
    EXPECT_EQ(t.tv_sec, 1600000001);
    EXPECT_EQ(t.tv_usec, 500000 + 20 + 5 + kVirtualDeviceReadStep);
    timespec bad{0, 1000000000};
    EXPECT_EQ(SleepNanoseconds(&bad), -1);
    Settings().clock = ClockMode::kReal;
}

TEST(InputScript, StatesFollowTheClock) {
    std::string path = TempPath("input.txt");
    std::ofstream(path) << "# a short run\n"
                           "0 -\n"
                           "100 START\n"
                           "250.5 A+UPRIGHT   # two at once\n"
                           "400 0x30000 touch 166 117\n"
                           "500 - touch 0 239\n";
    Settings().clock = ClockMode::kVirtual;
    ASSERT_TRUE(LoadInputScript(path));
    RestartHostClock();
    struct Step {
        double ms;
        uint32_t buttons;
        bool touched;
    } steps[] = {
        {50, 0, false},
        {150, kButtonStart, false},
        {300, kButtonA | kButtonUpRight, false},
        {450, kButtonVolUp | kButtonVolDown, true},
        {600, 0, true},
    };
    for (const Step& s : steps) {
        while (HostClockMilliseconds() < s.ms) SleepMicroseconds(1000);
        EXPECT_EQ(ReadButtonWord(), s.buttons) << s.ms;
        EXPECT_EQ(ReadTouchSample().pressure != 0, s.touched) << s.ms;
    }
    Settings().clock = ClockMode::kReal;
    Settings().input = "none";
    std::remove(path.c_str());
}

TEST(InputScript, BadLinesAreReportedAndSkipped) {
    std::string path = TempPath("bad-input.txt");
    std::ofstream(path) << "10 START\n"
                           "soon A\n"
                           "20 JUMP\n"
                           "30 A+\n"
                           "40 B touch 5\n"
                           "50 B extra\n"
                           "5 A\n"
                           "60 B\n"
                           "70 0x-1\n"
                           "80 0x100000000\n"
                           "90 0x\n"
                           "100 0x00000000FFFFFFFF\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadInputScript(path));
    std::string said = testing::internal::GetCapturedStderr();
    for (int line : {2, 3, 4, 5, 6, 7, 9, 10, 11})
        EXPECT_NE(said.find(path + ":" + std::to_string(line) + ":"), std::string::npos) << said;
    for (const char* good : {":1:", ":8:", ":12:"})
        EXPECT_EQ(said.find(good), std::string::npos) << said;
    Settings().clock = ClockMode::kVirtual;
    RestartHostClock();
    while (HostClockMilliseconds() < 100) SleepMicroseconds(1000);
    EXPECT_EQ(ReadButtonWord(), 0xFFFFFFFFu);
    Settings().clock = ClockMode::kReal;
    Settings().input = "none";
    EXPECT_EQ(ReadButtonWord(), 0u);
    EXPECT_FALSE(LoadInputScript(TempPath("missing.txt")));
    Settings().input = "none";
    std::remove(path.c_str());
}

// A script of the given size: "0 A" and a comment that runs to its end, the
// comment's bytes a hole that takes no room on the disk.
std::string SparseScript(const char* name, off_t bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path) << "0 A\n#";
    EXPECT_EQ(truncate(path.c_str(), bytes), 0);
    return path;
}

constexpr off_t kLargestScript = off_t{16} << 20;

// A script is read up to 16 MiB; a larger one is refused as an unreadable
// one is, and holds nothing.
TEST(InputScript, HoldsAtMostSixteenMebibytes) {
    const std::string path = SparseScript("largest.txt", kLargestScript);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadInputScript(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadButtonWord(), kButtonA);
    ASSERT_EQ(truncate(path.c_str(), kLargestScript + 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadInputScript(path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "can't read the input script " + path + ": larger than 16 MiB\n");
    EXPECT_EQ(ReadButtonWord(), 0u);
    Settings().input = "none";
    std::remove(path.c_str());
}

// Opening the buttons with a refused script ends the program there with
// status 1, or with the signal's status when the system asked it to stop
// while the script was read.
TEST(InputScriptDeathTest, ARefusedScriptEndsTheProgramWhenTheButtonsOpen) {
    const std::string path = SparseScript("huge.txt", kLargestScript + 1);
    for (int signal : {0, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                Settings().input = path;
                if (signal != 0) {
                    std::signal(signal, SIG_DFL);  // not ignored, as in a shell's background job
                    CatchStopRequests();
                    raise(signal);
                }
                OpenDeviceFile("/dev/GPIO", O_RDONLY);
            },
            testing::ExitedWithCode(signal == 0 ? 1 : 128 + signal),
            testing::Eq("can't read the input script " + path + ": larger than 16 MiB\n"));
    }
    std::remove(path.c_str());
}

// Every pixel maps to raw panel values that the default calibration of
// "/etc/pointercal" turns back into the same pixel.
TEST(Touch, PixelsRoundTripThroughTheDefaultCalibration) {
    std::remove(HandheldPath("/etc/pointercal").c_str());
    LoadTouchCalibration();
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            TouchSample raw = TouchAtPixel(x, y);
            ASSERT_EQ((-1501397 + 6203 * raw.x) >> 16, x) << x << "," << y;
            ASSERT_EQ((16132680 - 4200 * raw.y) >> 16, y) << x << "," << y;
        }
}

// Without GP2X_ROOT the platform folder lies in the user's home: HOME, or
// where HOME is unset or empty, the home the password database gives, as
// most programs take it; without either (a user id that the database does
// not know, as in many containers), in the program's own folder, wherever
// the program starts: a whole path, which start-up's change into that
// folder does not move. The folder is read once a run, so each case reads
// it in a fresh run of this program. Only root can become a user id the
// database does not know.
TEST(HostSettingsDeathTest, ThePlatformFolderDefaultsToTheHomeElseTheProgramsFolder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The folder of this program's file, the home of this user id ("" when
    // the database gives none) and a user id that it gives none.
    const std::vector<std::string> known = RunPython("pid = " + std::to_string(getpid()) + R"(
import os, pwd
def home(uid):
    try:
        folder = pwd.getpwuid(uid).pw_dir
    except KeyError:
        return ''
    return folder + '/.local/share/gp2x' if folder else ''
print(os.path.dirname(os.readlink('/proc/%d/exe' % pid)) + '/.local/share/gp2x')
print(home(os.getuid()))
stranger = 54321
while home(stranger):
    stranger += 1
print(stranger)
)",
                                                     {});
    ASSERT_EQ(known.size(), 3u);
    const std::string& own = known[0];
    const std::string home = known[1].empty() ? own : known[1];
    const auto stranger = static_cast<uid_t>(std::stoul(known[2]));
    const struct {
        const char* home;
        std::string folder;
        bool asStranger;  // run as a user id that the database does not know
    } cases[] = {
        {nullptr, home, false},
        {"", home, false},
        {"/home/elsewhere", "/home/elsewhere/.local/share/gp2x", false},
        {nullptr, own, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home != nullptr ? c.home : "unset");
        SCOPED_TRACE(c.asStranger ? "a user id that the database does not know" : "this user");
        if (c.asStranger && geteuid() != 0) continue;
        EXPECT_EXIT(
            {
                // Only the real user id names the user; root's own comes
                // back before the exit, which removes this run's folders.
                if (c.asStranger && setresuid(stranger, 0, 0) != 0) std::exit(2);
                unsetenv("GP2X_ROOT");
                if (c.home != nullptr)
                    setenv("HOME", c.home, 1);
                else
                    unsetenv("HOME");
                if (chdir("/") != 0) std::exit(3);
                std::fprintf(stderr, "%s\n", PlatformFolder().c_str());
                const bool found = PlatformFolder() == c.folder;
                if (c.asStranger && setresuid(0, 0, 0) != 0) std::exit(2);
                std::exit(found ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

std::string Here() {
    return std::filesystem::current_path().string();
}

TEST(HostSettingsTest, EnvironmentChoosesModes) {
    struct Case {
        const char* name;
        const char* value;
        bool (*holds)(const HostSettings&);
    } cases[] = {
        {"GP2X_DISPLAY", "capture",
         [](const HostSettings& s) { return s.display == DisplayMode::kCapture; }},
        {"GP2X_DISPLAY", "none",
         [](const HostSettings& s) { return s.display == DisplayMode::kNone; }},
        {"GP2X_DISPLAY", "window",
         [](const HostSettings& s) { return s.display == DisplayMode::kWindow; }},
        {"GP2X_SCALE", "3", [](const HostSettings& s) { return s.scale == 3; }},
        {"GP2X_SCALE", "0", [](const HostSettings& s) { return s.scale == 2; }},
        {"GP2X_CLOCK", "virtual",
         [](const HostSettings& s) { return s.clock == ClockMode::kVirtual; }},
        {"GP2X_CLOCK", "fast", [](const HostSettings& s) { return s.clock == ClockMode::kReal; }},
        {"GP2X_CAPTURE_FRAMES", "1,20,300",
         [](const HostSettings& s) {
             return s.captureFrames == std::vector<unsigned>{1, 20, 300};
         }},
        {"GP2X_CAPTURE_FRAMES", "1,x",
         [](const HostSettings& s) { return s.captureFrames.empty(); }},
        {"GP2X_MODEL", "F100", [](const HostSettings& s) { return !s.touchscreen; }},
        // Paths are taken from the folder the program starts in, which it
        // leaves for its own.
        {"GP2X_INPUT", "run.txt",
         [](const HostSettings& s) { return s.input == Here() + "/run.txt"; }},
        {"GP2X_INPUT", "none", [](const HostSettings& s) { return s.input == "none"; }},
        {"GP2X_INPUT", "/run.txt", [](const HostSettings& s) { return s.input == "/run.txt"; }},
        {"GP2X_CAPTURE_DIR", "shots",
         [](const HostSettings& s) { return s.captureFolder == Here() + "/shots"; }},
        {"GP2X_FRAME_LOG", "f.log",
         [](const HostSettings& s) { return s.frameLog == Here() + "/f.log"; }},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        setenv(c.name, c.value, 1);
        EXPECT_TRUE(c.holds(SettingsFromEnvironment())) << c.name << "=" << c.value;
        unsetenv(c.name);
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("GP2X_CLOCK=fast is not understood"), std::string::npos) << said;
}
}  // namespace
