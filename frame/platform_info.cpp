/*
 * Answers platform queries by key. ID reads a device identity over the I2C registers and falls
 * back to the disk's serial number, then to a fixed default. DEVICE depends on whether the
 * touchscreen opened, and TIME formats the local clock. RUNSHELL runs a shell command with full
 * screen suspended.
 */
#include "frame/platform_info.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "frame/gp2x/system.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/input_device.h"
#include "graphics2d/device2d.h"
#include "runtime/number_text.h"
#include "runtime/string_operators.h"
#include "runtime/text_commands.h"

namespace {
constexpr unsigned long kDriveIdentityRequest = 0x0307;
constexpr int kDriveIdentityBytes = 512;
// The drive's serial number: 20 blanks-padded bytes without terminator.
constexpr int kSerialOffset = 20;
constexpr int kSerialBytes = 20;

// Starts the next byte of a transfer and waits for it.
bool Step(uint16_t control = 0xEF) {
    ioRegs->Write(kI2cControl, control);
    return WaitI2cReady() != 0;
}

// Sends the device address and a two-byte memory address, restarts for reception, then reads 24
// bytes. Any step whose ready wait times out abandons the transfer.
bool TransferIdentity(char* buffer) {
    ioRegs->Write(kI2cData, 0xA0);    // device address, write
    ioRegs->Write(kI2cStatus, 0xF0);  // start of a transmission
    if (!WaitI2cReady()) return false;
    ioRegs->Write(kI2cData, 0x00);  // memory address, high byte
    if (!Step()) return false;
    ioRegs->Write(kI2cData, 0x20);  // memory address, low byte
    if (!Step()) return false;
    ioRegs->Write(kI2cData, 0xA0);
    ioRegs->Write(kI2cStatus, 0xB0);  // start of a reception
    if (!Step()) return false;
    // A terminator follows each byte, so a transfer cut short still leaves a string in the 32-byte
    // buffer.
    for (int i = 0; i < 24; ++i) {
        if (!Step()) return false;
        buffer[i] = static_cast<char>(ioRegs->Read(kI2cData) & 0xFF);
        buffer[i + 1] = 0;
    }
    return true;
}

// The identity of the disk device, or "FA17ED" when it has none.
std::string DiskIdentity() {
    std::string answer = "FA17ED";
    int fd = open(HandheldPath("/dev/hda").c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return answer;
    unsigned char record[kDriveIdentityBytes] = {};
    if (ioctl(fd, kDriveIdentityRequest, record) == 0) {
        const char* serial = reinterpret_cast<const char*>(record + kSerialOffset);
        answer.assign(serial, strnlen(serial, kSerialBytes));
        // Blanks are trimmed from both ends. An all-blank serial becomes empty, because
        // find_first_not_of returns npos and the later erase then starts at 0.
        answer.erase(0, answer.find_first_not_of(' '));
        answer.erase(answer.find_last_not_of(' ') + 1);
    }
    close(fd);
    return answer;
}

RuntimeString DeviceIdentity() {
    char buffer[32] = {};
    // A complete bus transfer wins; otherwise the disk serial is used, and with no disk the fixed
    // default.
    if (ReadDeviceId(buffer) != 0) return RuntimeString(buffer);
    return RuntimeString(DiskIdentity().c_str());
}

RuntimeString LocalTime() {
    timeval now;
    GetTimeOfDay(&now);
    time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    return IntegerToText(local.tm_year + 1900) + "-" + IntegerToText(local.tm_mon + 1) + "-" +
           IntegerToText(local.tm_mday) + " " + FORMATFIXED(2, 0, local.tm_hour) + ":" +
           FORMATFIXED(2, 0, local.tm_min) + ":" + FORMATFIXED(2, 0, local.tm_sec);
}
}  // namespace

// Polls the control register up to kI2cWaitPolls times for the done bit: 1 as soon as it is set, 0
// if it never is.
int WaitI2cReady() {
    for (int i = 0; i < kI2cWaitPolls; ++i)
        if ((ioRegs->Read(kI2cControl) & kI2cDone) != 0) return 1;
    return 0;
}

int ReadDeviceId(char* buffer) {
    // Cleared first so that every failed path leaves an empty string.
    buffer[0] = 0;
    // Before the screen is open the I/O registers are not mapped.
    if (ioRegs == nullptr) return 0;
    ioRegs->Write(kI2cControl, 0xEF);
    ioRegs->Write(kI2cOwnAddress, 0xA0);
    ioRegs->Write(kI2cStatus, 0x10);
    bool complete = TransferIdentity(buffer);
    // These closing writes and the 10 ms pause run whether or not the transfer completed.
    ioRegs->Write(kI2cStatus, 0x90);
    ioRegs->Write(kI2cControl, 0xEF);
    SleepMicroseconds(10000);
    ioRegs->Write(kI2cControl, 0x40);
    ioRegs->Write(kI2cStatus, 0);
    return complete ? 1 : 0;
}

RuntimeString QueryPlatformInfo(const RuntimeString& key) {
    // Upper-casing makes every key case-insensitive: "time" and "TIME" both give the local time.
    RuntimeString upper = TEXTUPPER(key);
    const char* text = upper.GetCString();
    if (text[0] == 0) return "GP2X";
    if (std::strncmp(text, "GLEXT:", 6) == 0) return "0";
    if (std::strcmp(text, "ID") == 0) return DeviceIdentity();
    if (std::strcmp(text, "DEVICE") == 0)
        return inputDevice != nullptr && inputDevice->touchFd >= 0 ? "F200" : "F100";
    if (std::strcmp(text, "TIME") == 0) return LocalTime();
    return "NO_DATA";
}

double RUNSHELL(const RuntimeString& command, double wait, double, double& status) {
    // Full screen is dropped while the command runs and restored afterwards, but only if it was on
    // before.
    bool wasFullScreen = device2D->fullScreen != 0;
    device2D->ClearFullScreenFlag();
    RuntimeString line = command;
    // With wait 0 the shell starts the command in the background, so status reports the launch
    // rather than the command; the result is 1 either way.
    if (wait == 0.0) line.Append(" &");
    status = std::system(line.GetCString());
    if (wasFullScreen) device2D->SetFullScreenFlag();
    return 1.0;
}
