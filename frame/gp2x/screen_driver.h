// The GP2X screen driver: two 320 x 240 RGB565 display pages flipped at
// vertical sync, the 2D blitter for clears, fills and plain or keyed copies
// into the page being drawn, three plot modes for single pixels, lines, and
// the CPU clock (240 MHz while the program runs, put back at exit).
#pragma once

#include <cstdint>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/pixel_rows.h"

// Writes one RGB565 colour to a pixel of the back page.
using PlotFunction = void (*)(uint16_t* pixel, uint16_t colour);

void PlotOpaque(uint16_t* pixel, uint16_t colour);
void PlotBlend(uint16_t* pixel, uint16_t colour);     // plotAlpha below 0
void PlotAdditive(uint16_t* pixel, uint16_t colour);  // plotAlpha above 0

class ScreenDriver {
  public:
    ScreenDriver();

    void InitVideo(int option, int width, int height, int rotated);
    void FlipPages();
    void FlipPagesBare();
    void FlipBackToFirstPage();
    void ClearBackPage();
    // Draw-area coordinates, clipped to the draw area.
    void PaintRect(int x, int y, int w, int h, uint16_t colour);
    // Absolute page coordinates, not clipped.
    void BlitterPaintRect(int x, int y, int w, int h, uint16_t colour);
    void BlitCopy(uint32_t srcPhys, int srcX, int srcY, int srcStride, int dstX, int dstY, int w,
                  int h);
    void BlitCopyKeyed(uint32_t srcPhys, int srcX, int srcY, int srcStride, int dstX, int dstY,
                       int w, int h, uint16_t key);
    void SyncBlitter();
    void SetPlotAlpha(int16_t alpha);
    // w x h pixels of in (rows inStride bytes apart) through the plot mode
    // onto the back page from (x, y), not clipped, leaving out those equal
    // to key (kNoRowKey for none).
    void PlotRect(int x, int y, const uint16_t* in, uint32_t inStride, int w, int h,
                  uint32_t key) const;
    void BresenhamLine(int x1, int y1, int x2, int y2, uint16_t colour);
    void ReportScreenSize(int* w, int* h) const;
    // The back-page pixel at draw-area point (x, y); 0 off the screen.
    uint16_t ReadRawPixel(int x, int y) const;
    void RotateBackPage(uint16_t* pixels);
    void SetCpuClock(int mhz);
    void ReleaseVideoBuffers();
    void CloseVideo();

    int32_t option;
    uint8_t rotated;
    int32_t plotAlpha;
    uint16_t* frontPage;
    int width;
    int height;
    int viewportX;
    int viewportY;
    int viewportW;
    int viewportH;
    int pixelCount;
    uint16_t* backPage;
    uint16_t* depthBuffer;
    PlotFunction plot;
};

extern ScreenDriver screenDriver;

extern uint32_t drawPagePhys;
extern uint32_t shownPagePhys;
extern IoRegisters* ioRegs;
extern BlitterRegisters* blitterRegs;
extern uint16_t savedClockRegisters[2];
extern uint16_t* backPageMapping;
extern uint16_t rotateScratch[320 * 240];
