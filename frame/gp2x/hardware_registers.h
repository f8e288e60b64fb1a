// The handheld's I/O and blitter registers as the PC provides them.
//
// x86-64 cannot trap plain stores, so every register access goes through
// Read and Write. Reads give the last value written, except where the
// hardware answers: the vertical-sync flag (bit 4 of 0x1182) changes at every
// read, so a wait for the next rising edge ends; writing the high half of the
// display start address (0x2914) shows the page at that address; writing 1 to
// the blitter status (0x34) runs the operation at once, after which its busy
// bit reads 0.
#pragma once

#include <cstdint>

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
