#include "frame/startup.h"

#include <cstdio>
#include <cstdlib>

#include "frame/archive.h"
#include "frame/input_device.h"
#include "frame/runtime_error.h"
#include "frame/sound.h"
#include "graphics2d/device2d.h"
#include "runtime/truncate.h"

int screenWidthSetting = 0;
int screenHeightSetting = 0;
int frameRateSetting = 0;
int screenOptionSetting = 0;
int fullScreenSetting = 0;
int hidePointerSetting = 0;
int debugOutputSetting = 0;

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
    ReleaseArchive(secondaryArchive);
    ReleaseArchive(primaryArchive);
}

void TerminateProgram() {
    ShutdownRuntime();
    if (debugOutputSetting != 0) {
        std::puts("-End On Line");
        std::printf("%d\n", TruncateToInt(errorCode));
        std::printf("%d\n", TruncateToInt(errorLine) - 1);
        std::printf("%d\n", TruncateToInt(currentLine));
        std::printf("%d\n", TruncateToInt(currentPositionTag));
    }
    std::puts("exit");
    std::fflush(stdout);
    std::exit(0);
}

void ENDPROGRAM() {
    SetRuntimeError(0);
    TerminateProgram();
}
