#include "frame/startup.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "frame/archive.h"
#include "frame/frame_command.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/gp2x/system.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/sound.h"
#include "frame/truncate.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_loading.h"
#include "graphics3d/device3d.h"
#include "network/net_game.h"
#include "pipeline/render_state.h"
#include "runtime/isaac.h"
#include "runtime/line_file.h"

RuntimeString windowCaption;
int hostHandle = 0;

namespace {
// Set once the process has begun to exit: from then on termination must not
// call exit again.
bool exiting = false;

struct ArchiveRelease {
    void operator()(Archive* archive) const { ReleaseArchive(archive); }
};
struct NetGameRelease {
    void operator()(NetGame* game) const { DestroyNetGame(game); }
};

// Every device that start-up creates, owned here; the device globals are
// views that start-up sets and shutdown clears.
struct RuntimeDevices {
    std::unique_ptr<OpenGLLumiveil> screen;
    std::unique_ptr<InputDevice> input;
    std::unique_ptr<AudioMixer> mixer;
    std::unique_ptr<SoundSlot[]> sounds;
    std::unique_ptr<NetGame, NetGameRelease> net;
    std::unique_ptr<Lumiveil3D> scene;
    std::unique_ptr<Archive, ArchiveRelease> secondary;
    std::unique_ptr<Archive, ArchiveRelease> primary;
};
RuntimeDevices devices;

// Makes owner hold a new object and view see it.
template <class T, class Owner, class... Args>
void Create(Owner& owner, T*& view, Args&&... args) {
    owner.reset(new T(std::forward<Args>(args)...));
    view = owner.get();
}

// Releases what owner holds, then clears the view (a device's destructor may
// still reach its own global). A view that start-up did not set is left to
// whoever set it.
template <class Owner, class T>
void Release(Owner& owner, T*& view) {
    if (owner == nullptr) return;
    owner.reset();
    view = nullptr;
}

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
    // A program the system asked to stop ends; it hands over to no menu.
    if (!StopRequested()) {
        TryMenu("gp2xmenu.pge", "gp2xmenu.gpe");
        TryMenu("gp2xmenu.pgu", "gp2xmenu.gpu");
        TryMenu("gp2xmenu", "gp2xmenu");
        ChangeDirectory(HandheldPath("/usr/gp2x").c_str());
        TryMenu("gp2xmenu", "gp2xmenu");
    }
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

void LoadRuntime() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    // First of all: a stop request that comes while the program starts ends
    // it at start-up's own frame, through termination, as later ones do.
    CatchStopRequests();
    InitRuntimeTables();
    InitRenderState();
    std::atexit([] { screenDriver.CloseVideo(); });
}

int StartRuntime(int hostWindow, int, const char*, int, const char* caption) {
    // Once per process: a second start-up ends through the same handler.
    static const bool registered = std::atexit(TerminateAtExit) == 0;
    (void)registered;
    SetProgramEnd(TerminateProgram);
    Create(devices.screen, device2D);
    if (device2D->OpenScreen(hostWindow, screenWidthSetting, screenHeightSetting, 0,
                             frameRateSetting, screenOptionSetting, fullScreenSetting != 0) == 0)
        return 0;
    windowCaption = caption != nullptr ? caption : "";
    Create(devices.input, inputDevice);
    Create(devices.mixer, audioMixer);
    devices.sounds.reset(new SoundSlot[kSoundSlotCount]);
    soundSlots = devices.sounds.get();
    Create(devices.net, netGame);
    Create(devices.scene, device3D, device2D);
    IsaacSeed(static_cast<uint32_t>(TruncateToInt(device2D->MillisecondClock())));
    if (fullScreenSetting != 0)
        device2D->SetFullScreenFlag();
    else
        device2D->ClearFullScreenFlag();
    inputDevice->OpenInput(hostHandle, hostWindow, hidePointerSetting != 0);
    currentFont = 0;

    RuntimeString dir = FindProgramDirectory();
    ChangeDirectory(dir.GetCString());
    Create(devices.secondary, secondaryArchive);
    Create(devices.primary, primaryArchive);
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

// The order is the handheld's, with the 3D device, which keeps a pointer to
// the 2D device, released first. The files come first: both ends that shut
// down replace the process, and with it every exit handler that would save
// them.
void ShutdownRuntime() {
    std::puts("shutdown");
    std::fflush(stdout);
    SaveRuntimeFiles();
    FREEMUSIC();
    Release(devices.scene, device3D);
    Release(devices.screen, device2D);
    if (devices.input != nullptr) devices.input->CloseInput();
    Release(devices.input, inputDevice);
    Release(devices.sounds, soundSlots);
    Release(devices.mixer, audioMixer);
    Release(devices.net, netGame);
    Release(devices.secondary, secondaryArchive);
    Release(devices.primary, primaryArchive);
}

void TerminateProgram() {
    LeaveProgram();
    const int status = ProgramEndStatus();
    if (exiting) {
        // Called again while the exit handlers run: a second exit would be
        // undefined, so the process ends here with its output written.
        std::fflush(nullptr);
        _exit(status);
    }
    exiting = true;
    std::exit(status);
}

void ENDPROGRAM() {
    SetRuntimeError(kErrorNormalEnd);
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
