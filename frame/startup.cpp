#include "frame/startup.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/archive.h"
#include "frame/frame_command.h"
#include "frame/gp2x/host_path.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/sound.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_loading.h"
#include "graphics3d/device3d.h"
#include "network/net_game.h"
#include "runtime/isaac.h"
#include "runtime/line_file.h"
#include "runtime/truncate.h"

int screenWidthSetting = 0;
int screenHeightSetting = 0;
int frameRateSetting = 0;
int screenOptionSetting = 0;
int fullScreenSetting = 0;
int hidePointerSetting = 0;
int debugOutputSetting = 0;

RuntimeString windowCaption;
int hostHandle = 0;

// The runtime's global tables are set up by a static initialiser in the
// line-file unit, which a program links only when something refers to it.
// Every program that starts the runtime refers to it here.
extern void (*const runtimeTablesInitialiser)();
void (*const runtimeTablesInitialiser)() = InitRuntimeTables;

namespace {
// Set once the process has begun to exit: from then on termination must not
// call exit again.
bool exiting = false;

void ChangeDirectory(const char* dir) {
    std::printf("chdir(\"%s\") = %d\n", dir, chdir(dir) == 0 ? 1 : 0);
}

// The menu program replaces this process when it starts; what was printed
// so far must reach the output first.
void TryMenu(const char* file, const char* name) {
    std::fflush(stdout);
    execl(file, name, static_cast<char*>(nullptr));
}

// Everything termination does short of ending the process.
void LeaveProgram() {
    ShutdownRuntime();
    if (debugOutputSetting != 0) {
        std::puts("-End On Line");
        std::printf("%d\n", TruncateToInt(errorCode));
        std::printf("%d\n", TruncateToInt(errorLine) - 1);
        std::printf("%d\n", TruncateToInt(currentLine));
        std::printf("%d\n", TruncateToInt(currentPositionTag));
    }
    RuntimeString dir = FindProgramDirectory();
    ChangeDirectory(dir.GetCString());
    sync();
    TryMenu("gp2xmenu.pge", "gp2xmenu.gpe");
    TryMenu("gp2xmenu.pgu", "gp2xmenu.gpu");
    TryMenu("gp2xmenu", "gp2xmenu");
    ChangeDirectory(HostPath("/usr/gp2x").c_str());
    TryMenu("gp2xmenu", "gp2xmenu");
    std::puts("exit");
    std::fflush(stdout);
}

// Any exit of the process passes through termination; the exit that is
// under way then ends the process.
void TerminateAtExit() {
    exiting = true;
    LeaveProgram();
}

void ResetFrameClock() {
    double now = device2D->MillisecondClock();
    frameTimeNow = timerBase = frameTimePrev = now;
}
}  // namespace

int StartRuntime(int hostWindow, int, const char*, int, const char* caption) {
    std::atexit(TerminateAtExit);
    device2D = new OpenGLLumiveil;
    if (device2D->OpenScreen(hostWindow, screenWidthSetting, screenHeightSetting, 0,
                             frameRateSetting, screenOptionSetting, fullScreenSetting != 0) == 0)
        return 0;
    windowCaption = caption != nullptr ? caption : "";
    inputDevice = new InputDevice;
    audioMixer = new AudioMixer;
    soundSlots = new SoundSlot[kSoundSlotCount];
    netGame = new NetGame;
    device3D = new Lumiveil3D(device2D);
    IsaacSeed(static_cast<uint32_t>(TruncateToInt(device2D->MillisecondClock())));
    if (fullScreenSetting != 0)
        device2D->SetFullScreenFlag();
    else
        device2D->ClearFullScreenFlag();
    inputDevice->OpenInput(hostHandle, hostWindow, hidePointerSetting != 0);
    currentFont = 0;

    RuntimeString dir = FindProgramDirectory();
    ChangeDirectory(dir.GetCString());
    secondaryArchive = new Archive;
    primaryArchive = new Archive;
    USEARCHIVE(dir, dir);

    CLEARBACKGROUND();
    ResetFrameClock();
    device2D->PresentFrame();
    device2D->SetDrawArea(0, 0, 0, 0);
    double sw, sh;
    MEASURESCREEN(sw, sh);
    RuntimeString font;
    READFONT(font, 0);
    font = "smalfont.bmp";
    READFONT(font, 0);
    double fw, fh;
    MEASUREFONT(fw, fh);
    WRITETEXT("Loading...", (sw - 10 * fw) * 0.5, (sh - fh) * 0.5);
    FINISHFRAME();
    // Timers and the first frame time count from the end of start-up.
    ResetFrameClock();
    inputDevice->pointerVisible = hidePointerSetting == 0 ? 1 : 0;
    std::puts("Init OK");
    return 0;
}

void ShutdownRuntime() {
    std::puts("shutdown");
    std::fflush(stdout);
    FREEMUSIC();
    delete device2D;
    device2D = nullptr;
    if (inputDevice != nullptr) {
        inputDevice->CloseInput();
        delete inputDevice;
        inputDevice = nullptr;
    }
    ReleaseSoundDevices();
    DestroyNetGame(netGame);
    netGame = nullptr;
    ReleaseArchive(secondaryArchive);
    ReleaseArchive(primaryArchive);
}

void TerminateProgram() {
    LeaveProgram();
    if (exiting) {
        // Called again while the exit handlers run: a second exit would be
        // undefined, so the process ends here with its output written.
        std::fflush(nullptr);
        _exit(0);
    }
    exiting = true;
    std::exit(0);
}

void ENDPROGRAM() {
    SetRuntimeError(0);
    TerminateProgram();
}

void LAUNCHPROGRAM(const RuntimeString& path) {
    ShutdownRuntime();
    std::fflush(stdout);
    execl(path.GetCString(), path.GetCString(), static_cast<char*>(nullptr));
    std::printf("failed to call: %s\n", path.GetCString());
    ENDPROGRAM();
}

int GETHOSTHANDLE() {
    return hostHandle;
}

RuntimeString FindProgramDirectory() {
    std::puts("get pid");
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(getpid()));
    return FindProgramDirectoryFrom(link);
}

RuntimeString FindProgramDirectoryFrom(const char* linkPath) {
    std::puts("read link");
    std::string path;
    // A target that fills the whole buffer may have been cut short, and the
    // directory of a cut path is a wrong one: such a link counts as unread.
    char target[PATH_MAX];
    ssize_t got = readlink(linkPath, target, sizeof target);
    if (got >= 0 && got < static_cast<ssize_t>(sizeof target)) {
        path.assign(target, static_cast<size_t>(got));
        std::printf("exepath via /proc/ = %s\n", path.c_str());
    } else {
        std::puts("exepath via /proc/ failed");
        const char* underscore = std::getenv("_");
        char* resolved =
            underscore != nullptr && underscore[0] != 0 ? realpath(underscore, nullptr) : nullptr;
        if (resolved != nullptr) {
            std::printf("getenv(\"_\") returns: %s\n", resolved);
            path = resolved;
            std::free(resolved);
        } else {
            std::puts("exepath totally failed");
            path = "./";
        }
    }
    // Cut before the last separator after the first character.
    size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos && cut >= 1) path.resize(cut);
    return RuntimeString(path.c_str());
}
