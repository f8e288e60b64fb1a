// The whole game in a child process on a headless display with the virtual
// clock and a button script: logo, title, INFO, SCORES, a level with
// steering and the pause menu's quit, a name typed on the on-screen
// keyboard, and QUIT. Checked: the high-score file against Python's struct,
// the captured frames against a PNG decoder of Python's, chosen pixels, and
// that the same script shows the same frames again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "default_table.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Times (script milliseconds) at which a screen waits for the B press that
// ends it: the last frame shown before each is that screen.
const std::map<std::string, double> kScreens = {
    {"logo", 500},   {"title", 1000}, {"info", 2200},      {"scores", 3000},
    {"level", 4000}, {"pause", 7500}, {"keyboard", 12000},
};

// The table the run starts from: the two lowest places hold 0, so that the
// result of a game without points enters at place 9.
const char* const kStartTable = R"(
import struct
rows = [(6, b'Verak.....', 7500), (5, b'Tibo......', 6350), (5, b'Orvea.....', 6125),
        (5, b'Demp......', 6005), (5, b'Nirp......', 6000), (5, b'Galdrin...', 5825),
        (5, b'Vastoni...', 5700), (5, b'Ostrapi...', 5550), (2, b'Low.......', 0),
        (1, b'Lowest....', 0)]
)";

struct Frame {
    double ms;
    std::string hash;
};

using Environment = std::vector<std::pair<const char*, const char*>>;

class GameRun : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        for (const char* name : {"GP2X_MVQ.sbx", "MVQ_la.lvl", "MVQ_lb.lvl", "MVQ_lc.lvl",
                                 "MVQ_ld.lvl", "MVQ_le.lvl", "PFont.bpa", "smalfont.bmp"})
            fs::copy_file(std::string(GAME_DATA_DIR) + "/" + name, name);
        fs::copy_file(GAME_PROGRAM, "gp2x_game");
        fs::create_directories("root");
    }

    // Starts the game from the start table with the script, its output in
    // "run.out" and "run.err". Started from another folder, the game is given
    // its script, platform folder and capture folder relative to that one
    // and finds no table. Each of env's settings is then set, or unset
    // where it has no value.
    pid_t Launch(const std::string& script, const std::string& captureFrames,
                 const std::string& from = "", const Environment& env = {}) {
        if (from.empty())
            RunPython(std::string(kStartTable) +
                      "open('MVQ_ls.lvl', 'wb').write(b''.join(struct.pack('<H10sH', *r) for r in "
                      "rows))\n");
        fs::remove_all("capture");
        fs::create_directories("capture");
        pid_t pid = fork();
        if (pid == 0) {
            const std::string base = from.empty() ? folder + "/" : "";
            if (!from.empty() && chdir(from.c_str()) != 0) _exit(97);
            setenv("GP2X_ROOT", (base + "root").c_str(), 1);
            setenv("GP2X_DISPLAY", "capture", 1);
            setenv("GP2X_CAPTURE_DIR", (base + "capture").c_str(), 1);
            setenv("GP2X_CAPTURE_FRAMES", captureFrames.c_str(), 1);
            setenv("GP2X_CLOCK", "virtual", 1);
            setenv("GP2X_INPUT", script.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : env) {
                if (value != nullptr)
                    setenv(name, value, 1);
                else
                    unsetenv(name);
            }
            // A shell starts background jobs with Ctrl-C ignored, and the
            // game keeps a signal ignored that it was started to ignore.
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            if (!freopen("run.out", "w", stdout) || !freopen("run.err", "w", stderr)) _exit(98);
            const std::string program = folder + "/gp2x_game";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(99);
        }
        return pid;
    }

    // The exit status of the game started as pid; -1 when it did not exit
    // by itself within the time (a minute unless given).
    static int ExitStatus(pid_t pid, int seconds = 60) {
        int status = -1;
        pid_t ended = 0;
        for (int tries = 0; ended == 0 && tries < seconds * 100; ++tries) {
            ended = waitpid(pid, &status, WNOHANG);
            if (ended == 0) usleep(10000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the game did not end";
            return -1;
        }
        EXPECT_EQ(ended, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Waits until the game started as pid catches signal, as the kernel's
    // own record of the process shows, or has ended; false when neither
    // happened within a minute.
    static bool AwaitCaught(pid_t pid, int signal) {
        const std::string path = "/proc/" + std::to_string(pid) + "/status";
        for (int tries = 0; tries < 60000; ++tries) {
            std::ifstream status(path);
            bool game = false, caught = false, ended = false;
            for (std::string line; std::getline(status, line);) {
                std::istringstream fields(line);
                std::string key, value;
                fields >> key >> value;
                if (key == "Name:") game = value == "gp2x_game";  // not the child before exec
                if (key == "State:") ended = value == "Z";
                if (key == "SigCgt:")
                    caught = (std::stoull(value, nullptr, 16) >> (signal - 1) & 1) != 0;
            }
            if (game && (caught || ended)) return true;
            usleep(1000);
        }
        return false;
    }

    // The archive's temporary files left in the platform folder.
    static std::vector<std::string> TemporaryFiles() {
        std::vector<std::string> names;
        if (fs::exists("root/mnt/sd"))
            for (const auto& entry : fs::directory_iterator("root/mnt/sd"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Runs the game to its end from the start table; the frames of the
    // log, by number from 1.
    std::vector<Frame> Run(const std::string& captureFrames) {
        EXPECT_EQ(ExitStatus(Launch(GAME_SCRIPT, captureFrames)), 0) << ReadFile("run.out");
        std::vector<Frame> frames;
        std::istringstream log(ReadFile("capture/frames.log"));
        unsigned number;
        Frame frame;
        while (log >> number >> frame.ms >> frame.hash) {
            EXPECT_EQ(number, frames.size() + 1);
            frames.push_back(frame);
        }
        return frames;
    }

    // The number of the last frame shown before ms.
    static unsigned FrameBefore(const std::vector<Frame>& frames, double ms) {
        unsigned n = 0;
        while (n < frames.size() && frames[n].ms < ms) ++n;
        return n;
    }

    // Python's answer about a captured frame: its FNV-1a hash over the RGB565
    // page decoded from the PNG, then the pixels asked for.
    static std::string AskAboutFrame(unsigned n, const std::string& pixels) {
        char name[64];
        std::snprintf(name, sizeof name, "capture/frame-%06u.png", n);
        std::string program = std::string(R"(
from PIL import Image
import sys
image = Image.open(')") + name +
                              R"(').convert('RGB')
h = 0xcbf29ce484222325
for r, g, b in image.getdata():
    v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
    for byte in (v & 255, v >> 8):
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
out = ['%016x' % h]
for x, y in )" + pixels + R"(:
    out.append('%02x%02x%02x' % image.getpixel((x, y)))
open('answer.txt', 'w').write(' '.join(out))
)";
        RunPython(program);
        return ReadFile("answer.txt");
    }
};

TEST_F(GameRun, ScriptedGameFromLogoToQuit) {
    std::vector<Frame> first = Run("");
    ASSERT_GT(first.size(), 300u);
    // The play loop, between the level's start and the pause, keeps the
    // frame rate of a real clock: 60 frames in each second of virtual time,
    // although the toolkit reads the buttons 256 times a frame.
    EXPECT_NEAR(FrameBefore(first, 6500) - FrameBefore(first, 4500), 120.0, 1.0);
    std::map<std::string, unsigned> at;
    std::string wanted;
    for (const auto& [screen, ms] : kScreens) {
        at[screen] = FrameBefore(first, ms);
        wanted += (wanted.empty() ? "" : ",") + std::to_string(at[screen]);
    }
    std::vector<Frame> second = Run(wanted);

    // The same script shows the same frames.
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].hash, first[i].hash) << i + 1;

    // The name "Ak" entered at place 9 with level 1 and no points; the
    // place below it moved down, the last one dropped.
    std::string expected = std::string(kStartTable) + R"(
rows[9] = rows[8]
rows[8] = (1, b'Ak........', 0)
open('expected.lvl', 'wb').write(b''.join(struct.pack('<H10sH', *r) for r in rows))
)";
    RunPython(expected);
    EXPECT_EQ(ReadFile("MVQ_ls.lvl"), ReadFile("expected.lvl"));

    // Each captured frame is the one the log hashed, and shows its screen:
    // the level screen a red text on the panel over a cleared screen, the
    // pause menu with its quit line red and the resume line pale, the
    // keyboard with the typed name in green.
    struct Check {
        const char* screen;
        const char* pixels;
        std::vector<std::string> colours;
    } checks[] = {
        {"logo", "[]", {}},
        {"title", "[]", {}},
        {"info", "[(0, 239), (319, 0)]", {"000000", "000000"}},
        {"scores", "[(0, 239)]", {"000000"}},
        {"level", "[(5, 5), (316, 236), (112, 115)]", {"000000", "000000", "ff0000"}},
        {"pause", "[(82, 125), (104, 105)]", {"ff0000", "ffcf00"}},
        {"keyboard", "[(26, 114)]", {"00ff00"}},
    };
    for (const Check& check : checks) {
        unsigned n = at[check.screen];
        std::istringstream answer(AskAboutFrame(n, check.pixels));
        std::string hash;
        answer >> hash;
        EXPECT_EQ(hash, first[n - 1].hash) << check.screen;
        for (const std::string& colour : check.colours) {
            std::string got;
            answer >> got;
            EXPECT_EQ(got, colour) << check.screen;
        }
    }
    // Every screen differs from the others.
    for (const auto& [a, na] : at)
        for (const auto& [b, nb] : at)
            if (a < b) {
                EXPECT_NE(first[na - 1].hash, first[nb - 1].hash) << a << " " << b;
            }
}

// The script from a folder other than the game's, named as a user names it
// there, with the default table, which the result does not enter: the game
// plays it to the menu's QUIT and writes the table unchanged.
TEST_F(GameRun, ScriptRelativeToTheStartingFolderWithTheDefaultTable) {
    fs::create_directories("start");
    fs::copy_file(GAME_SCRIPT, "start/walk.txt");
    EXPECT_EQ(ExitStatus(Launch("walk.txt", "", "start")), 0) << ReadFile("start/run.err");
    EXPECT_FALSE(ReadFile("start/capture/frames.log").empty());
    RunPython(std::string(kDefaultTable) + "write('expected.lvl', rows)\n");
    EXPECT_EQ(ReadFile("MVQ_ls.lvl"), ReadFile("expected.lvl"));
}

// A missing level file ends the game as the handheld ends it, and on the PC
// also with a line naming the error and a failing status; so does a pipe in
// its place, which is never waited on.
TEST_F(GameRun, AMissingLevelFileEndsWithAReportedError) {
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "a pipe" : "missing");
        fs::remove("MVQ_la.lvl");
        if (pipe) {
            ASSERT_EQ(mkfifo("MVQ_la.lvl", 0644), 0);
        }
        EXPECT_EQ(ExitStatus(Launch(GAME_SCRIPT, "")), 1);
        EXPECT_NE(ReadFile("run.out").find("\nshutdown\n"), std::string::npos);
        EXPECT_EQ(ReadFile("run.err"), "runtime error 3 at line 0, position tag 0\n");
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    }
}

// Ctrl-C or SIGTERM as soon as the game catches it (at its entry, before
// start-up), while it loads its pictures or while the logo waits for a key
// (a busy loop of key queries): the game ends through termination, so its
// output is written and the archive's temporary files removed, with the
// status a shell reports for the signal.
TEST_F(GameRun, AStopSignalEndsTheGameThroughTermination) {
    WriteFile("idle.txt", "0 -\n");
    for (bool early : {true, false})
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(early ? "as soon as it is caught" : "once a picture was unpacked");
            SCOPED_TRACE(signal);
            pid_t pid = Launch("idle.txt", "");
            ASSERT_TRUE(AwaitCaught(pid, signal));
            // The archive is opened after start-up: once one of its pictures
            // was unpacked, the game stops on request. (Its temporary files
            // come and go while it loads, so one is waited for, not kept.)
            bool unpacked = early;
            for (int tries = 0; !unpacked && tries < 2000; ++tries) {
                unpacked = !TemporaryFiles().empty();
                if (!unpacked) usleep(5000);
            }
            ASSERT_TRUE(unpacked);
            if (!early) usleep(50000);
            kill(pid, signal);
            EXPECT_EQ(ExitStatus(pid), 128 + signal);
            const std::string out = ReadFile("run.out");
            if (!early) {
                EXPECT_NE(out.find("Init OK\n"), std::string::npos) << out;
            }
            EXPECT_NE(out.find("\nshutdown\n"), std::string::npos) << out;
            EXPECT_NE(out.find("\nexit\n"), std::string::npos) << out;
            EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
        }
}

// An input script that cannot be read as a file, or that is larger than
// any a person writes, ends the game before it starts, at once, with its
// reason; a FIFO that nobody writes is not waited on, nor a huge file read.
// Root reads a file whatever its mode, so the unreadable one is tried only
// without root.
TEST_F(GameRun, ARefusedInputScriptEndsTheGameBeforeItStarts) {
    fs::create_directories("folder");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    WriteFile("locked.txt", "0 -\n");
    ASSERT_EQ(chmod("locked.txt", 0), 0);
    // A hole after the first line: no room taken on the disk.
    WriteFile("huge.txt", "0 -\n");
    ASSERT_EQ(truncate("huge.txt", (off_t{16} << 20) + 1), 0);
    const struct {
        const char* path;
        const char* why;
    } cases[] = {
        {"missing.txt", "No such file or directory"},
        {"folder", "not a regular file"},
        {"fifo", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {"locked.txt", "Permission denied"},
        {"huge.txt", "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (std::string(c.path) == "locked.txt" && geteuid() == 0) continue;
        const std::string path = c.path[0] == '/' ? c.path : folder + "/" + c.path;
        EXPECT_EQ(ExitStatus(Launch(path, ""), 20), 1);
        EXPECT_EQ(ReadFile("run.err"), "can't read the input script " + path + ": " + c.why + "\n");
        EXPECT_EQ(ReadFile("run.out").find("Init OK"), std::string::npos);
        EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    }
}

// SIGTERM ends the game whatever its script: a FIFO that nobody writes
// once held it in open(), where the signal could only ask it to stop. The
// signal comes as soon as the game catches it: it ends the game when the
// script is refused, with the signal's status, unless the refused script
// ended it before (status 1).
TEST_F(GameRun, AStopSignalEndsTheGameWhoseScriptIsAFifo) {
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    pid_t pid = Launch(folder + "/fifo", "");
    ASSERT_TRUE(AwaitCaught(pid, SIGTERM));
    kill(pid, SIGTERM);
    const int status = ExitStatus(pid, 20);
    EXPECT_TRUE(status == 1 || status == 128 + SIGTERM) << status;
    EXPECT_EQ(ReadFile("run.err"),
              "can't read the input script " + folder + "/fifo: not a regular file\n");
}

// A display number that no X server answers on: nothing listens on its
// local socket, in the file system or the abstract namespace, nor on its
// TCP port.
std::string DeadDisplay() {
    std::ifstream unixSockets("/proc/net/unix");
    const std::string sockets((std::istreambuf_iterator<char>(unixSockets)),
                              std::istreambuf_iterator<char>());
    for (int n = 99; n < 200; ++n) {
        if (sockets.find("/tmp/.X11-unix/X" + std::to_string(n) + "\n") != std::string::npos)
            continue;
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool listening =
            connect(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(tcp);
        if (!listening) return ":" + std::to_string(n);
    }
    return "";
}

// A stale DISPLAY (an ssh session's, with no X server behind it) and the
// window mode by default: the game runs headless with the line that says
// so, and never draws its screen as text art into its own output.
TEST_F(GameRun, AStaleDisplayFallsBackToHeadlessNotToTextArt) {
    const std::string display = DeadDisplay();
    ASSERT_FALSE(display.empty());
    WriteFile("idle.txt", "0 -\n");
    pid_t pid = Launch(
        "idle.txt", "", "",
        {{"DISPLAY", display.c_str()}, {"GP2X_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}});
    bool headless = false;
    for (int tries = 0; !headless && tries < 2000; ++tries) {
        headless = ReadFile("run.err").find("running headless\n") != std::string::npos;
        if (!headless) usleep(10000);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(ExitStatus(pid, 20), 128 + SIGTERM);
    EXPECT_TRUE(headless) << ReadFile("run.err");
    EXPECT_NE(ReadFile("run.err").find("no window ("), std::string::npos);
    const std::string out = ReadFile("run.out");
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out.size() << " bytes of output";
}

}  // namespace
