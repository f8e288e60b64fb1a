// The handheld's physical memory as the PC provides it.
//
// The upper 32 MB of the handheld's RAM (physical 0x2000000 to 0x3FFFFFF)
// is one shared memory block. Opening it stands in for opening "/dev/mem";
// mapping a physical range maps the same bytes again, so a display page, a
// surface in upper memory and a blitter address all reach the same pixels.
#pragma once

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

// The layer's own view of size bytes at phys, as a bus master (the blitter,
// the display controller) sees them; null when the range leaves upper RAM.
uint8_t* PhysicalBytes(uint32_t phys, size_t size);

// Ends the process with status 42 after printing "<what> failed" on standard
// output: the handheld's memory or registers could not be reached, and
// nothing can be drawn without them.
[[noreturn]] void HardwareSetUpFailed(const char* what);
