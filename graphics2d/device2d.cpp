/*
 * Implements the 2D device in software on top of the screen driver: sprites, screen slots and
 * fonts are drawn by blitting surfaces onto the back page, and float coordinates are truncated to
 * whole pixels. The draw area sets both the driver's clipped viewport and the render pipeline's
 * viewport and projection. PresentFrame flips pages, prepares the next back page from screen slot
 * 0 or by clearing it, then waits on a millisecond clock measured from startTime until the next
 * frame is due. The per-sprite info array holds frame-cell sizes, tags and recorded sizes
 * alongside the sprite surfaces, and DeleteSprite resets both. Screen-mode, hint and 3D entry
 * points do nothing.
 */
#include "graphics2d/device2d.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/gp2x/system.h"
#include "frame/truncate.h"
#include "pipeline/render_state.h"

// Starts as null; WRITETEXT calls through this pointer, so it must be set before any text is
// drawn.
OpenGLLumiveil* device2D = nullptr;

namespace {
// Returns milliseconds per frame: 60 fps gives about 16.67. A rate of 0 or less falls back to 2
// ms.
double FramePeriod(int fps) {
    return fps > 0 ? 1000.0 / fps : 2.0;
}

// A page position as the sum of the draw-area origin and a coordinate,
// without wrapping.
bool OnScreen(int64_t x, int64_t y) {
    // The arguments are 64-bit, so the sum of the viewport origin and a large coordinate cannot
    // wrap into the page.
    return x >= 0 && x < screenDriver.width && y >= 0 && y < screenDriver.height;
}

// Box edges limited to a range well beyond any page, so that the driver's
// own sums cannot wrap; what lies on the page is unchanged.
int LimitEdge(int64_t edge) {
    return static_cast<int>(std::clamp<int64_t>(edge, -65536, 65536));
}
}  // namespace

// Frames are numbered left to right, then downward, perRow to a row. For a sheet 64 wide with
// 16-wide frames there are 4 per row, so frame 6 sits at left 32, one frame height down. Fails on
// a frame width below 1, a sheet narrower than one frame, or a row that would start at or below
// the sheet's height.
bool CellOfFrame(const SpriteInfo& info, int frame, FrameCell& cell) {
    if (info.frameWidth < 1 || info.frameHeight < 0 || frame < 0) return false;
    int perRow = info.width / info.frameWidth;
    if (perRow < 1) return false;
    // The top edge is computed in 64 bits, so a large frame number cannot overflow before the
    // height check.
    int64_t top = int64_t{frame / perRow} * info.frameHeight;
    if (top >= info.height) return false;
    cell = FrameCell{frame % perRow * info.frameWidth, static_cast<int>(top), info.frameWidth,
                     info.frameHeight};
    return true;
}

OpenGLLumiveil::OpenGLLumiveil()
    : spriteInfo(nullptr),
      vertexAlpha(0.0f),
      offscreenTargets(),
      currentTarget(-1),
      screenWidth(0),
      screenHeight(0),
      openOption(0),
      fullScreen(0),
      screenOption(0),
      drawX(0),
      drawY(0),
      drawWidth(0),
      drawHeight(0),
      keyColor(kDefaultKeyColor),
      fontKeyColor(0),
      opened(0),
      nextFrameTime(0.0),
      msPerFrame(0.0),
      startTime{0, 0} {
    // The array is value-initialised and then reset through DeleteSprite. opened is still 0 at
    // this point, so the tags keep their initial zeros.
    spriteInfo = new SpriteInfo[kSpriteSlotCount]();
    ResetSpriteSlots();
}

OpenGLLumiveil::~OpenGLLumiveil() {
    // The main screen is restored and every sprite and screen slot is released before the info
    // array is deleted.
    RestoreMainScreen();
    ResetSpriteSlots();
    delete[] spriteInfo;
    // The members go from the fonts back to the sprites, each array from its
    // last element to its first, and the reserved list last.
}

// Only width, height, the open option, the rate and the screen option are used. The video starts
// at the given size, the draw area becomes the whole page, and the call always returns 1.
int OpenGLLumiveil::OpenScreen(int, int width, int height, int openOption, int fps,
                               int screenOption, int) {
    msPerFrame = FramePeriod(fps);
    this->screenOption = screenOption;
    this->openOption = openOption;
    screenHeight = height;
    screenWidth = width;
    fullScreen = 0;
    screenDriver.InitVideo(0, width, height, 0);
    // The first frame is due immediately.
    nextFrameTime = MillisecondClock();
    SetDrawArea(0, 0, 0, 0);
    opened = 1;
    return 1;
}

double OpenGLLumiveil::PresentFrame() {
    RestoreMainScreen();
    screenDriver.FlipPages();
    // A background without pixels (captured off the draw area) is none.
    if (screens[0].height != 0 && screens[0].pixels != nullptr)
        screens[0].BlitBackground();
    else
        screenDriver.ClearBackPage();
    // Filling with 0xFF bytes makes every 2-byte depth value 0xFFFF, the largest value.
    if (screenDriver.depthBuffer != nullptr)
        std::memset(screenDriver.depthBuffer, 0xFF,
                    static_cast<size_t>(screenDriver.width) * screenDriver.height * 2);
    // t0 is taken before the wait. The result is the wait in milliseconds plus 1, so a display
    // that is still shown never returns 0.
    double t0 = MillisecondClock();
    double now;
    // Busy-waits until the clock passes the frame's due time.
    do {
        now = MillisecondClock();
    } while (nextFrameTime >= now);
    // Catch-up example with 16.67 ms periods: if a frame was due at 100 and the wait ends at 140,
    // the due time moves to 116.67, then 133.33, then 150. The next frame is therefore due at 150
    // instead of several frames running back to back.
    nextFrameTime += msPerFrame;
    if (msPerFrame > 0) {
        // A late frame skips the periods that have passed. A period too small
        // to move the time any more ends the catching up.
        while (now > nextFrameTime) {
            double next = nextFrameTime + msPerFrame;
            if (next == nextFrameTime) {
                nextFrameTime = now;
                break;
            }
            nextFrameTime = next;
        }
    }
    // 0 tells the frame command that the display has gone.
    return DisplayStillShown() ? (now - t0) + 1.0 : 0.0;
}

void OpenGLLumiveil::SetFrameRateLimit(int fps) {
    msPerFrame = FramePeriod(fps);
}

// MillisecondClock measures from the moment stored here.
void OpenGLLumiveil::ResetFrameClock() {
    timeval now;
    GetTimeOfDay(&now);
    startTime.seconds = static_cast<int>(now.tv_sec);
    startTime.microseconds = static_cast<int>(now.tv_usec);
}

// Only the flag changes; the screen itself is left as it is.
int OpenGLLumiveil::SetFullScreenFlag() {
    fullScreen = 1;
    return 1;
}

int OpenGLLumiveil::ClearFullScreenFlag() {
    fullScreen = 0;
    return 1;
}

// The handheld's screen never goes away; a PC's window can be closed.
int OpenGLLumiveil::StillRunning() {
    return DisplayStillShown() ? 1 : 0;
}

// Releases every sprite slot and every screen slot. Both the constructor and the destructor use
// it.
void OpenGLLumiveil::ResetSpriteSlots() {
    for (int i = 0; i < kSpriteSlotCount; ++i) DeleteSprite(i);
    for (ScreenSlot& screen : screens) screen.ReleaseSurface();
}

double OpenGLLumiveil::MillisecondClock() const {
    timeval now;
    GetTimeOfDay(&now);
    return (static_cast<double>(now.tv_sec) - startTime.seconds) * 1000.0 +
           (static_cast<double>(now.tv_usec) - startTime.microseconds) / 1000.0;
}

void OpenGLLumiveil::BlitSprite(int sprite, float x, float y) {
    const SpriteSurface& s = sprites[sprite];
    // The source rectangle is passed as edges; with left and top at 0, the right and bottom edges
    // equal the sprite's width and height.
    s.BlitSurface(TruncateToInt(x), TruncateToInt(y), 0, 0, s.width, s.height);
}

// The rotated copy is handled as a square with side turned.width. At zoom 1 it is shifted back by
// half the growth on each axis: a 20 by 10 sprite turned into a 22-pixel square is drawn 1 pixel
// left and 6 pixels up.
void OpenGLLumiveil::BlitRotatedSprite(int sprite, float x, float y, float angle, float zoom) {
    const SpriteSurface& source = sprites[sprite];
    SpriteSurface turned;
    source.RotateSurface(angle, turned);
    int side = turned.width, w = source.width, h = source.height;
    if (zoom == 1.0f) {
        turned.BlitSurface(TruncateToInt(x) - (side - w) / 2, TruncateToInt(y) - (side - h) / 2, 0,
                           0, side, side);
        return;
    }
    // For any other zoom, the side is scaled by the zoom's magnitude and centred the same way in
    // float, and the scaled blit stretches the surface to that extent.
    float size = std::fabs(zoom * static_cast<float>(side));
    int left = TruncateToInt((size - static_cast<float>(w)) * -0.5f + x);
    int top = TruncateToInt((size - static_cast<float>(h)) * -0.5f + y);
    int extent = TruncateToInt(size);
    turned.BlitSurfaceScaled(left, top, left + extent, top + extent);
}

void OpenGLLumiveil::PlotPixel(float x, float y, uint32_t color) {
    // Coordinates are relative to the draw area, so the viewport origin is added before the page
    // check.
    int64_t px = int64_t{screenDriver.viewportX} + TruncateToInt(x);
    int64_t py = int64_t{screenDriver.viewportY} + TruncateToInt(y);
    if (OnScreen(px, py))
        screenDriver.plot(screenDriver.backPage + py * screenDriver.width + px,
                          ColorToRgb565(color));
}

void OpenGLLumiveil::PlotLine(float x1, float y1, float x2, float y2, uint32_t color) {
    screenDriver.BresenhamLine(TruncateToInt(x1), TruncateToInt(y1), TruncateToInt(x2),
                               TruncateToInt(y2), ColorToRgb565(color));
}

uint32_t OpenGLLumiveil::ReadPixel(int x, int y) {
    return Rgb565ToColor(screenDriver.ReadRawPixel(x, y));
}

// Returns 0 when there is no key or when the probe point lies off the page. Otherwise it returns
// the key as it would appear on the 16-bit page, packed as 0xRRGGBB00.
uint32_t OpenGLLumiveil::ProbeKeyColor() {
    if (keyColor == 0) return 0;
    // Writing the key to the page and reading it back gives, in opaque mode,
    // the key's RGB565 form; computed here, so that a blended or additive
    // plot mode neither changes the page nor the answer.
    int64_t px = int64_t{screenDriver.viewportX} + 4, py = int64_t{screenDriver.viewportY} + 4;
    if (!OnScreen(px, py)) return 0;
    uint32_t c = Rgb565ToColor(ColorToRgb565(keyColor));
    return (c & 0xFF) << 24 | (c >> 8 & 0xFF) << 16 | (c >> 16 & 0xFF) << 8;
}

// A width or height below 1 means the whole page. The driver's viewport is clipped to the page,
// but the pipeline's viewport and projection use the values as given, with the origin at top-left
// and y pointing down.
void OpenGLLumiveil::SetDrawArea(int x, int y, int w, int h) {
    if (w < 1 || h < 1) {
        w = screenDriver.width;
        h = screenDriver.height;
    }
    drawX = x;
    drawY = y;
    drawWidth = w;
    drawHeight = h;
    ScreenDriver& d = screenDriver;
    d.viewportX = std::max(x, 0);
    d.viewportY = std::max(y, 0);
    // For example, on a 320-pixel page, x 300 with w 100 leaves a 20-pixel-wide viewport.
    d.viewportW = std::min(w, d.width - d.viewportX);
    d.viewportH = std::min(h, d.height - d.viewportY);
    SetCullFace(kFaceFront);
    LoadIdentity();
    SetDepthTest(0);
    SetRenderViewport(x, y, w, h);
    SetOrthoProjection(0, w, h, 0, -1.0f, 1.0f);
}

// Tags are cleared only once the screen is open. The sizes are reset in every case: texture sizes
// to -1 and sprite sizes to 0.
void OpenGLLumiveil::DeleteSprite(int sprite) {
    SpriteInfo& info = spriteInfo[sprite];
    if (opened != 0) {
        info.tag0 = 0;
        info.tag1 = 0;
    }
    info.textureWidth = -1;
    info.textureHeight = -1;
    info.width = 0;
    info.height = 0;
    sprites[sprite].ReleaseSurface();
}

// The far edges are summed in 64 bits before being narrowed. The recorded sizes are the requested
// w and h, cut to 16 bits.
int OpenGLLumiveil::CaptureSprite(int sprite, int x, int y, int w, int h) {
    sprites[sprite].CaptureScreenRect(x, y, static_cast<int>(int64_t{x} + w),
                                      static_cast<int>(int64_t{y} + h), keyColor);
    SpriteInfo& info = spriteInfo[sprite];
    info.width = info.textureWidth = static_cast<int16_t>(w);
    info.height = info.textureHeight = static_cast<int16_t>(h);
    return 1;
}

void OpenGLLumiveil::FillBox(float x, float y, float w, float h, uint32_t color) {
    // A negative size makes the box end at the given position.
    if (w < 0) {
        x = x + w + 1;
        w = -w;
    }
    if (h < 0) {
        y = y + h + 1;
        h = -h;
    }
    int64_t left = TruncateToInt(x), top = TruncateToInt(y);
    int64_t right = left + TruncateToInt(w), bottom = top + TruncateToInt(h);
    int l = LimitEdge(left), t = LimitEdge(top);
    // The edges are limited first, then turned back into a width and height for PaintRect.
    screenDriver.PaintRect(l, t, LimitEdge(right) - l, LimitEdge(bottom) - t, ColorToRgb565(color));
}

void OpenGLLumiveil::DrawScreenSlot(int n) {
    const ScreenSlot& screen = screens[n];
    screen.BlitSurface(0, 0, 0, 0, screen.width, screen.height);
}

int OpenGLLumiveil::SpritesOverlap(int sprite1, int sprite2, int x1, int y1, int x2, int y2) {
    return CollideSurfaces(sprites[sprite1], x1, y1, sprites[sprite2], x2, y2);
}

int OpenGLLumiveil::FramesOverlap(int sprite1, int frame1, int x1, int y1, int sprite2, int frame2,
                                  int x2, int y2) {
    // A sprite without cell size takes part as a whole; a cell that cannot
    // be placed overlaps nothing.
    FrameCell cells[2];
    const int slots[2] = {sprite1, sprite2}, frames[2] = {frame1, frame2};
    for (int i = 0; i < 2; ++i) {
        const SpriteInfo& info = spriteInfo[slots[i]];
        // A frame width of 0 marks a sprite that has no cell grid.
        if (info.frameWidth == 0)
            cells[i] = FrameCell{0, 0, info.width, info.height};
        else if (!CellOfFrame(info, frames[i], cells[i]))
            return 0;
    }
    const FrameCell &a = cells[0], &b = cells[1];
    return CollideSurfaceRects(sprites[sprite1], x1, y1, a.left, a.top, a.width, a.height,
                               sprites[sprite2], x2, y2, b.left, b.top, b.width, b.height);
}

void OpenGLLumiveil::SetScreenSize(int w, int h) {
    screenWidth = w;
    screenHeight = h;
    SetDrawArea(0, 0, 0, 0);
}

// The font key follows the sprite key and is what ReadFontFile passes to the image reader.
void OpenGLLumiveil::SetKeyColor(uint32_t color) {
    keyColor = color;
    fontKeyColor = color;
}

void OpenGLLumiveil::SetFrameSize(int sprite, int frameWidth, int frameHeight) {
    spriteInfo[sprite].frameWidth = static_cast<int16_t>(frameWidth);
    spriteInfo[sprite].frameHeight = static_cast<int16_t>(frameHeight);
}

void OpenGLLumiveil::DrawFrame(int sprite, int frame, float x, float y) {
    FrameCell cell;
    if (!CellOfFrame(spriteInfo[sprite], frame, cell)) return;
    // The source cell is given by its edges, the same form BlitSprite uses.
    sprites[sprite].BlitSurface(TruncateToInt(x), TruncateToInt(y), cell.left, cell.top,
                                cell.left + cell.width, cell.top + cell.height);
}

void OpenGLLumiveil::BlitStretchedSprite(int sprite, float x, float y, float w, float h) {
    sprites[sprite].BlitSurfaceScaled(TruncateToInt(x), TruncateToInt(y), TruncateToInt(x + w),
                                      TruncateToInt(y + h));
}

void OpenGLLumiveil::CaptureScreenSlot(int n) {
    // Captures the whole page into the slot with the current key; PresentFrame later draws slot 0
    // as the background.
    screens[n].CaptureScreenRect(0, 0, screenDriver.width, screenDriver.height, keyColor);
}

void OpenGLLumiveil::FreeScreenSlot(int n) {
    screens[n].ReleaseSurface();
}

OpenGLLumiveil::SpriteSize OpenGLLumiveil::MeasureSprite(int sprite) const {
    return SpriteSize{sprites[sprite].width, sprites[sprite].height};
}

// Only tag0 is returned; tag1 is reset by DeleteSprite but never read here.
int OpenGLLumiveil::GetSpriteTag(int sprite) const {
    return spriteInfo[sprite].tag0;
}

// These entry points accept their arguments and do nothing on this device.
void OpenGLLumiveil::ApplyScreenMode(int, int, int) {}

void OpenGLLumiveil::SetRenderHint(bool) {}

void OpenGLLumiveil::DrawText3D(int, const char*, float, float, float, float) {}

void OpenGLLumiveil::DrawSprite3D(uint16_t, float, float, float, float) {}
