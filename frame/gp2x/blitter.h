// The 2D blitter, run in software when its status register is written.
//
// Register meanings: the destination and source addresses are physical and a
// multiple of 4; bit 4 of a control word (0x10) starts the rows one pixel
// (two bytes) further on. Bit 8 of the source control (0x100) takes the
// source from memory. A pattern control with bit 5 (0x20) set makes the
// pattern the foreground colour. The control word holds the ternary raster
// operation in bits 0-7 (P = pattern, S = source, D = destination), the key
// enable in bit 11 (0x800: source pixels equal to the key leave the
// destination alone) and the RGB565 key in bits 16-31. Pixels are RGB565.
//
// An operation that would read or write outside upper RAM, or write outside
// one display page (rows of 640 bytes, 320 pixels), is refused and reported
// through the fault handler: that is how clipping faults show up.
#pragma once

#include <cstdint>

// Runs the operation the registers describe (words at offset / 4).
void RunBlitter(const uint32_t* registers);

using BlitterFaultHandler = void (*)(const char* why);

// The default handler prints "blitter refused: <why>" on standard error.
// Returns the handler it replaces.
BlitterFaultHandler SetBlitterFaultHandler(BlitterFaultHandler handler);

// Called with the registers at the start of every operation (for tests and
// traces); null for none. Returns the observer it replaces.
using BlitterObserver = void (*)(const uint32_t* registers);
BlitterObserver SetBlitterObserver(BlitterObserver observer);

// Operations refused since the process started.
unsigned BlitterFaultCount();
