#include "frame/gp2x/hardware.h"

#include "frame/gp2x/blitter.h"
#include "frame/gp2x/presenter.h"

namespace {
IoRegisters ioBlock;
BlitterRegisters blitterBlock;
}  // namespace

// Power-on values of the registers whose old contents the engine keeps:
// the clock controls and the 200 MHz PLL setting the menu program leaves.
IoRegisters::IoRegisters() : words_{} {
    words_[kIoClockControl / 2] = 0x0302;
    words_[kIoClockEnable / 2] = 0x0055;
    words_[kIoCpuPll / 2] = 0x4904;
}

uint16_t IoRegisters::Read(uint32_t offset) {
    if (offset >= kIoBytes) return 0;
    uint16_t& word = words_[offset / 2];
    if (offset == kIoDisplayStatus) word ^= kVsyncFlag;  // the beam moves on
    return word;
}

void IoRegisters::Write(uint32_t offset, uint16_t value) {
    if (offset >= kIoBytes) return;
    words_[offset / 2] = value;
    if (offset == kIoShownStartHigh)
        ShowPage(static_cast<uint32_t>(value) << 16 | words_[kIoShownStartLow / 2]);
}

void BlitterRegisters::WriteStatus(uint32_t value) {
    if ((value & 1) != 0) RunBlitter(words_);
    words_[kBlitStatus / 4] = 0;  // finished at once: never busy
}

IoRegisters* MapIoRegisters(int fd) {
    return fd >= 0 ? &ioBlock : nullptr;
}

BlitterRegisters* MapBlitterRegisters(int fd) {
    return fd >= 0 ? &blitterBlock : nullptr;
}
