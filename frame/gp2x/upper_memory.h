// Upper memory: the upper 32 MB of the handheld's RAM (physical 0x2000000
// to 0x3FFFFFF), handed out in blocks of 1,024 bytes. Surface pixels and the
// depth buffer live here so that the blitter can read them by physical
// address; the two display pages and two further regions are reserved.
#pragma once

#include <cstdint>

constexpr int kUpperBlockCount = 32768;
constexpr uint32_t kUpperBlockSize = 1024;

// Descriptor of the physical memory ("/dev/mem"), shared with the screen driver.
extern int devMemFd;
// The mapping of physical 0x2000000; null while upper memory is not set up.
extern uint8_t* upperBase;
// Per block: the length in blocks of the run starting there, else 0.
extern uint32_t upperBlockTable[kUpperBlockCount];

// Sets upper memory up once; later calls do nothing.
void InitUpperMemory();

// First fit of whole blocks; null (and "UpperMalloc out of mem!") on failure.
void* UpperMalloc(unsigned size);
void* UpperMallocZeroed(unsigned size);

// Returns the run that starts in p's block.
void UpperFree(void* p);

// Size in bytes of the run that starts in p's block, or -1 outside the pool.
int GetUpperSize(void* p);

// The physical address of p.
int UpperToPhysical(void* p);

// Closes devMemFd and forgets upperBase; the mapping and table stay.
void ReleaseUpperMemory();
