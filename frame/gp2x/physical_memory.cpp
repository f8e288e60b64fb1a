/*
 * Backs the handheld's upper RAM with one anonymous memory file, made lazily on the first call of
 * Block(). OpenPhysicalMemory hands out duplicates of its descriptor, and MapPhysicalMemory maps
 * sub-ranges through them. PhysicalBytes points into the layer's own whole mapping, so every view
 * reaches the same bytes. When creation fails, fd is -1 and bytes is null, and the calls report
 * failure.
 */
#include "frame/gp2x/bus.h"
#include "frame/gp2x/hardware.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
// The block itself: one memory file for the whole process, created on first
// use, and the mapping of all of it through which the hardware reaches it.
struct MemoryBlock {
    int fd = -1;
    uint8_t* bytes = nullptr;
};

const MemoryBlock& Block() {
    // The static local is built once, and a failure is not retried.
    static const MemoryBlock block = [] {
        MemoryBlock made;
        made.fd = memfd_create("gp2x-upper-ram", MFD_CLOEXEC);
        if (made.fd < 0) return made;
        void* all = MAP_FAILED;
        if (ftruncate(made.fd, kUpperPhysicalSize) == 0)
            all = mmap(nullptr, kUpperPhysicalSize, PROT_READ | PROT_WRITE, MAP_SHARED, made.fd, 0);
        if (all == MAP_FAILED) {
            std::perror("upper RAM block");
            close(made.fd);
            made.fd = -1;
            return made;
        }
        made.bytes = static_cast<uint8_t*>(all);
        return made;
    }();
    return block;
}

// Compares by subtraction so phys plus size cannot overflow. For example, base+0x1FFF000 with size
// 0x1000 fits, but size 0x2000 does not.
bool InsideUpperRam(uint64_t phys, uint64_t size) {
    return phys >= kUpperPhysicalBase && size <= kUpperPhysicalSize &&
           phys - kUpperPhysicalBase <= kUpperPhysicalSize - size;
}
}  // namespace

int OpenPhysicalMemory() {
    if (Block().fd < 0) {
        errno = ENOMEM;
        return -1;
    }
    // Each call gives a new close-on-exec descriptor that the caller owns.
    return fcntl(Block().fd, F_DUPFD_CLOEXEC, 0);
}

void* MapPhysicalMemory(int fd, uint32_t phys, size_t size) {
    // The file offset is phys minus base, so phys must be 4096-aligned.
    if (fd < 0 || size == 0 || !InsideUpperRam(phys, size) || phys % 4096 != 0) return nullptr;
    void* mapped =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, phys - kUpperPhysicalBase);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

uint8_t* PhysicalBytes(uint32_t phys, size_t size) {
    if (!InsideUpperRam(phys, size) || Block().bytes == nullptr) return nullptr;
    return Block().bytes + (phys - kUpperPhysicalBase);
}

void HardwareSetUpFailed(const char* what) {
    std::printf("%s failed\n", what);
    // _exit skips stdio's flush at exit, so output is flushed first.
    std::fflush(stdout);
    _exit(42);
}
