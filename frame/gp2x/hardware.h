// The handheld's hardware as the engine reaches it: physical memory through
// "/dev/mem", the I/O and blitter registers, the button and touchscreen
// device files, and whether the display still shows.
//
// On the PC the platform layer provides each one:
// - The upper 32 MB of the handheld's RAM (physical 0x2000000 to 0x3FFFFFF)
//   is one shared memory block. Opening it stands in for opening "/dev/mem";
//   mapping a physical range maps the same bytes again, so a display page, a
//   surface in upper memory and a blitter address all reach the same pixels.
// - x86-64 cannot trap plain stores, so every register access goes through
//   Read and Write. Reads give the last value written, except where the
//   hardware answers: the vertical-sync flag (bit 4 of 0x1182) changes at
//   every read, so a wait for the next rising edge ends; writing the high half
//   of the display start address (0x2914) shows the page at that address;
//   writing 1 to the blitter status (0x34) runs the operation at once, after
//   which its busy bit reads 0.
// - Opening "/dev/GPIO" (one 32-bit button word per read) or the F200's
//   "/dev/touchscreen/wm97xx" (one 16-byte event per read) gives a real
//   descriptor (of /dev/null, so its number is the system's own and close()
//   works on it) whose reads come from the PC's keyboard, mouse or input
//   script.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr uint32_t kUpperPhysicalBase = 0x2000000;
constexpr uint32_t kUpperPhysicalSize = 0x2000000;
constexpr uint32_t kPageAPhysical = 0x3101000;
constexpr uint32_t kPageBPhysical = 0x3381000;
constexpr uint32_t kPageBytes = 0x25800;  // 320 x 240 RGB565
constexpr uint32_t kPageStride = 640;

// A new descriptor of the memory block (as open("/dev/mem", O_RDWR) would
// give), or -1 with errno set.
int OpenPhysicalMemory();

// A shared read-write mapping of size bytes at physical address phys through
// a descriptor of OpenPhysicalMemory; null when the range is not upper RAM
// (or not page aligned) or the mapping fails.
void* MapPhysicalMemory(int fd, uint32_t phys, size_t size);

// Ends the process with status 42 after printing "<what> failed" on standard
// output: the handheld's memory or registers could not be reached, and
// nothing can be drawn without them.
[[noreturn]] void HardwareSetUpFailed(const char* what);

constexpr uint32_t kIoPhysical = 0xC0000000;
constexpr uint32_t kIoBytes = 0x10000;
constexpr uint32_t kBlitterPhysical = 0xE0020000;
constexpr uint32_t kBlitterBytes = 0x100;

// I/O register offsets that the hardware answers or that have power-on values.
constexpr uint32_t kIoClockControl = 0x0904;
constexpr uint32_t kIoClockEnable = 0x090A;
constexpr uint32_t kIoCpuPll = 0x0910;
constexpr uint32_t kIoDisplayStatus = 0x1182;
constexpr uint16_t kVsyncFlag = 0x10;
constexpr uint32_t kIoShownStartLow = 0x2912;
constexpr uint32_t kIoShownStartHigh = 0x2914;

// Blitter register offsets.
enum BlitterRegister : uint32_t {
    kBlitDstControl = 0x00,
    kBlitDstAddress = 0x04,
    kBlitDstStride = 0x08,
    kBlitSrcControl = 0x0C,
    kBlitSrcAddress = 0x10,
    kBlitSrcStride = 0x14,
    kBlitPatternControl = 0x20,
    kBlitForeground = 0x24,
    kBlitBackground = 0x28,
    kBlitSize = 0x2C,
    kBlitControl = 0x30,
    kBlitStatus = 0x34,
};

// The 16-bit I/O register block (offsets in bytes, as the handheld numbers them).
class IoRegisters {
  public:
    IoRegisters();
    uint16_t Read(uint32_t offset);
    void Write(uint32_t offset, uint16_t value);

  private:
    uint16_t words_[kIoBytes / 2];
};

// The 32-bit blitter register block (offsets in bytes). Inline: a sprite
// costs some twenty register accesses.
class BlitterRegisters {
  public:
    uint32_t Read(uint32_t offset) const { return offset < kBlitterBytes ? words_[offset / 4] : 0; }
    void Write(uint32_t offset, uint32_t value) {
        if (offset == kBlitStatus)
            WriteStatus(value);
        else if (offset < kBlitterBytes)
            words_[offset / 4] = value;
    }

  private:
    void WriteStatus(uint32_t value);

    uint32_t words_[kBlitterBytes / 4] = {};
};

// The register blocks mapped through a descriptor of OpenPhysicalMemory
// (as mmap of "/dev/mem" at 0xC0000000 and 0xE0020000 would give); null
// when the descriptor is not valid. Every mapping reaches the same registers.
IoRegisters* MapIoRegisters(int fd);
BlitterRegisters* MapBlitterRegisters(int fd);

// Stands in for open(handheldPath, flags) on the two device files; -1 with
// errno ENOENT for any other path and for the touch panel of an F100.
// Opening "/dev/GPIO" reads the input script that GP2X_INPUT names: when it
// cannot be read as a file or is larger than 16 MiB, the process ends there
// with status 1, after the reason on standard error (with 128 + the signal's
// number when the system asked it to stop meanwhile).
int OpenDeviceFile(const char* handheldPath, int flags);

// Stands in for read(): the button word (4 bytes, little-endian as the
// handheld stores it) or one touch event, cut to size; -1 with errno EBADF
// for a descriptor that OpenDeviceFile did not give.
ssize_t ReadDeviceFile(int fd, void* buffer, size_t size);

// Stands in for close().
int CloseDeviceFile(int fd);

// False once the player has closed the window that shows the display: the
// program should end as it does when its host window goes away.
bool DisplayStillShown();
