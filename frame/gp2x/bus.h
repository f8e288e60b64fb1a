// The platform's own view of the handheld's physical memory, as a bus master
// (the blitter, the display controller) sees it.
#pragma once

#include <cstddef>
#include <cstdint>

// size bytes at phys; null when the range leaves upper RAM.
uint8_t* PhysicalBytes(uint32_t phys, size_t size);
