#include "frame/gp2x/hardware.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "frame/gp2x/host_input.h"
#include "frame/gp2x/system.h"

namespace {
enum class DeviceKind { kButtons, kTouch };

// A namespace-scope object is destroyed after every exit handler that the
// program registers, so termination, which runs as one, can still close
// its devices.
std::map<int, DeviceKind> openDevices;

// The panel's event: pressure, x, y, then bytes the engine does not read.
constexpr size_t kTouchEventBytes = 16;

// Without its buttons the game would wait on its title screen for ever. It
// ends before it starts, when nothing of it is saved or unpacked yet, and
// past termination, which would hand over to the menu program. A stop
// request that came while the script was read keeps its own status.
[[noreturn]] void InputSetUpFailed() {
    std::fflush(stdout);
    _exit(StopRequested() ? ProgramExitStatus(0, 0, 0) : 1);
}
}  // namespace

int OpenDeviceFile(const char* handheldPath, int flags) {
    DeviceKind kind;
    if (std::strcmp(handheldPath, "/dev/GPIO") == 0) {
        kind = DeviceKind::kButtons;
        if (!OpenInputSource()) InputSetUpFailed();
    } else if (std::strcmp(handheldPath, "/dev/touchscreen/wm97xx") == 0 && TouchscreenPresent()) {
        kind = DeviceKind::kTouch;
    } else {
        errno = ENOENT;
        return -1;
    }
    int fd = open("/dev/null", (flags & O_NONBLOCK) | O_RDONLY | O_CLOEXEC);
    if (fd >= 0) openDevices[fd] = kind;
    // Touches come in screen pixels and go out as the raw values that the
    // calibration the engine reads next turns back into those pixels.
    if (fd >= 0 && kind == DeviceKind::kTouch) LoadTouchCalibration();
    return fd;
}

ssize_t ReadDeviceFile(int fd, void* buffer, size_t size) {
    auto found = openDevices.find(fd);
    if (found == openDevices.end()) {
        errno = EBADF;
        return -1;
    }
    uint8_t bytes[kTouchEventBytes] = {};
    size_t count;
    if (found->second == DeviceKind::kButtons) {
        uint32_t word = ReadButtonWord();
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
        count = 4;
    } else {
        TouchSample sample = ReadTouchSample();
        const uint16_t fields[] = {sample.pressure, sample.x, sample.y};
        for (int i = 0; i < 3; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(fields[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
        }
        count = kTouchEventBytes;
    }
    if (size < count) count = size;
    std::memcpy(buffer, bytes, count);
    return static_cast<ssize_t>(count);
}

int CloseDeviceFile(int fd) {
    openDevices.erase(fd);
    return close(fd);
}
