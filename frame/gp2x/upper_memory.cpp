#include "frame/gp2x/upper_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "frame/gp2x/hardware.h"

int devMemFd = -1;
uint8_t* upperBase = nullptr;
uint32_t upperBlockTable[kUpperBlockCount];

namespace {
struct ReservedRegion {
    uint32_t phys;
    uint32_t blocks;
};
// Kept out of the pool, in the order they are entered.
const ReservedRegion kReserved[] = {
    {0x3600000, 32},        // a 32 KB region
    {0x3000000, 512},       // a 512 KB region
    {kPageBPhysical, 150},  // display page B
    {kPageAPhysical, 150},  // display page A
};

// Offset of p in the pool, as an unsigned value (huge for pointers below it).
uintptr_t PoolOffset(const void* p) {
    return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(upperBase);
}
}  // namespace

// The "/dev/mmuhack" module of the handheld only makes the mapping fast; the
// PC's memory block needs nothing of the kind.
void InitUpperMemory() {
    if (upperBase != nullptr) return;
    devMemFd = OpenPhysicalMemory();
    if (devMemFd < 0) HardwareSetUpFailed("Opening /dev/mem");
    upperBase =
        static_cast<uint8_t*>(MapPhysicalMemory(devMemFd, kUpperPhysicalBase, kUpperPhysicalSize));
    if (upperBase == nullptr) HardwareSetUpFailed("Mapping /dev/mem");
    std::printf("Got /dev/mem at %p\n", static_cast<void*>(upperBase));
    std::memset(upperBlockTable, 0, sizeof upperBlockTable);
    for (const ReservedRegion& region : kReserved)
        upperBlockTable[(region.phys - kUpperPhysicalBase) / kUpperBlockSize] = region.blocks;
}

void* UpperMalloc(unsigned size) {
    uint32_t n = ((size - 1) >> 10) + 1;
    // Nothing can be handed out before set-up: the pool has no address yet.
    uint32_t d = upperBase != nullptr ? 0 : kUpperBlockCount;
    // The bound is tested before the table is read: a run may end at the
    // last block, which leaves d one past the table.
    while (d < kUpperBlockCount && static_cast<uint64_t>(d) + n <= kUpperBlockCount) {
        if (upperBlockTable[d] != 0) {
            d += upperBlockTable[d];
            continue;
        }
        uint32_t i = 1;
        while (i < n && upperBlockTable[d + i] == 0) ++i;
        if (i < n) {
            d += i;
            continue;
        }
        upperBlockTable[d] = n;
        return upperBase + static_cast<size_t>(d) * kUpperBlockSize;
    }
    std::printf("UpperMalloc out of mem!");
    return nullptr;
}

void* UpperMallocZeroed(unsigned size) {
    void* p = UpperMalloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void UpperFree(void* p) {
    uintptr_t diff = PoolOffset(p);
    if (upperBase == nullptr || diff >= kUpperPhysicalSize) {
        std::fprintf(stderr, "UpperFree of not UpperMalloced mem: %p\n", p);
        return;
    }
    if (diff % kUpperBlockSize != 0) std::fprintf(stderr, "delete error: %p\n", p);
    upperBlockTable[diff / kUpperBlockSize] = 0;
}

int GetUpperSize(void* p) {
    uintptr_t diff = PoolOffset(p);
    if (upperBase == nullptr || diff >= kUpperPhysicalSize) {
        std::fprintf(stderr, "GetUpperSize of not UpperMalloced mem: %p\n", p);
        return -1;
    }
    return static_cast<int>(upperBlockTable[diff / kUpperBlockSize] * kUpperBlockSize);
}

int UpperToPhysical(void* p) {
    return static_cast<int>(PoolOffset(p) + kUpperPhysicalBase);
}

void ReleaseUpperMemory() {
    if (upperBase == nullptr) return;
    close(devMemFd);
    devMemFd = -1;
    upperBase = nullptr;
}
