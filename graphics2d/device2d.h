// The 2D device: the one object that owns all 2D drawing state. Sprite,
// screen and font slots, off-screen targets, the key colours, the draw area
// and the frame pacing. It keeps no pixels of the screen itself: everything
// is drawn into the screen driver's back page. It also owns the origin of
// the engine's millisecond clock.
//
// The device checks no slot index: its callers pass a sprite 0..65,535, a
// screen 0..15, a font 0..31 and a target 0..31.
#pragma once

#include <cstdint>

#include "graphics2d/bitmap_font.h"
#include "graphics2d/sprite_surface.h"
#include "runtime/grow_list.h"

constexpr uint32_t kDefaultKeyColor = 0x008000FF;  // red 255, green 0, blue 128
constexpr int kSpriteSlotCount = 65536;
constexpr int kScreenSlotCount = 16;
constexpr int kFontSlotCount = 32;
constexpr int kOffscreenTargetCount = 32;
// Holds the screen area under the selected off-screen target.
constexpr int kScratchSprite = 65503;

// Per-slot size record.
struct SpriteInfo {
    int tag0;
    int tag1;
    int16_t textureWidth;  // -1 when the slot is empty
    int16_t textureHeight;
    int16_t width;  // 0 when empty
    int16_t height;
    int16_t frameWidth;  // animation cell; 0 when the sprite is no strip
    int16_t frameHeight;
};

struct OffscreenTarget {
    int reserved0;
    int reserved1;
    int spriteIndex;  // the sprite that receives the target's drawing
};

// Slot 0 is the background of every new frame; 1 and 2 serve the background
// cross-fade, 3 keeps the screen under the text-entry line.
using ScreenSlot = SpriteSurface;

// An animation cell: cells are numbered row by row from the top left.
struct FrameCell {
    int left;
    int top;
    int width;
    int height;
};

// The cell of frame in a strip of frameWidth x frameHeight cells, read from
// the top left row by row. False when there is no such cell to take pixels
// from: a cell width below 1 or a negative height, a cell wider than the
// strip (no cells per row), a negative frame, or a frame whose row starts
// below the strip. A cell of height 0 is empty.
bool CellOfFrame(const SpriteInfo& info, int frame, FrameCell& cell);

class OpenGLLumiveil {
  public:
    OpenGLLumiveil();
    virtual ~OpenGLLumiveil();
    OpenGLLumiveil(const OpenGLLumiveil&) = delete;
    OpenGLLumiveil& operator=(const OpenGLLumiveil&) = delete;

    int OpenScreen(int unused, int width, int height, int openOption, int fps, int screenOption,
                   int fullScreenUnused);
    // Shows the back page and paces the frame; the milliseconds spent
    // waiting plus 1, so never 0.
    double PresentFrame();
    void SetFrameRateLimit(int fps);
    void ResetFrameClock();
    int SetFullScreenFlag();
    int ClearFullScreenFlag();
    int StillRunning();
    void ResetSpriteSlots();
    // Milliseconds since the clock origin (since 1970: the origin stays zero).
    double MillisecondClock() const;

    void BlitSprite(int sprite, float x, float y);
    // Centred where the unrotated sprite at (x, y) would be.
    void BlitRotatedSprite(int sprite, float x, float y, float angle, float zoom);
    // Single pixels and lines clip to the screen, not to the draw area.
    void PlotPixel(float x, float y, uint32_t color);
    void PlotLine(float x1, float y1, float x2, float y2, uint32_t color);
    uint32_t ReadPixel(int x, int y);
    // keyColor as the screen stores it, R << 24 | G << 16 | B << 8.
    uint32_t ProbeKeyColor();

    void SetDrawArea(int x, int y, int w, int h);
    void DeleteSprite(int sprite);
    int CaptureSprite(int sprite, int x, int y, int w, int h);
    void FillBox(float x, float y, float w, float h, uint32_t color);
    void DrawScreenSlot(int n);
    // Ends the selected off-screen target, if any; the whole screen is the
    // draw area afterwards.
    void RestoreMainScreen();

    // Font slots (bitmap_font.cpp).
    struct FontSize {
        int glyphWidth;
        int glyphHeight;
    };
    FontSize MeasureFont(int n) const;
    void PrintText(int font, const char* text, float x, float y);
    int ReadFontFile(int n, const char* path);

    int SpritesOverlap(int sprite1, int sprite2, int x1, int y1, int x2, int y2);
    int FramesOverlap(int sprite1, int frame1, int x1, int y1, int sprite2, int frame2, int x2,
                      int y2);

    // Sprite, screen and draw-area operations behind the drawing commands.
    struct SpriteSize {
        int width;
        int height;
    };
    void SetScreenSize(int w, int h);
    void SetKeyColor(uint32_t color);  // the sprite key and the font key
    void SetFrameSize(int sprite, int frameWidth, int frameHeight);
    // One cell of an animation strip; nothing when CellOfFrame finds none.
    void DrawFrame(int sprite, int frame, float x, float y);
    void BlitStretchedSprite(int sprite, float x, float y, float w, float h);

    // Drawn through the geometry pipeline (polygon_drawing.cpp). A polygon
    // is textured with sprite, or only coloured for a negative one; u and v
    // are pixels of the sprite's image from its top left.
    void BeginPolygon(int sprite);
    void AddPolyVertex(int x, int y, float u, float v, uint32_t color);
    // A triangle fan of the vertices; fewer than 3 draw nothing.
    void EndPolygon();
    // The cell turned counter-clockwise by angle degrees and zoomed about
    // its centre, the unturned cell's top left at (x, y).
    void DrawFrameRotated(int sprite, int frame, float x, float y, float angle, float zoom);
    void DrawFrameStretched(int sprite, int frame, float x, float y, float width, float height);
    void CaptureScreenSlot(int n);
    void FreeScreenSlot(int n);
    SpriteSize MeasureSprite(int sprite) const;
    int GetSpriteTag(int sprite) const;
    // Hooks that other devices act on; this one does nothing.
    void ApplyScreenMode(int width, int height, int fullScreen);
    void SetRenderHint(bool flag);
    void DrawText3D(int font, const char* text, float x, float y, float z, float w);
    void DrawSprite3D(uint16_t sprite, float x, float y, float z, float w);

    // Off-screen targets. A target is emulated on the back page: while it is
    // selected its w x h picture sits in the top-left corner of the page, the
    // screen under it saved in kScratchSprite, and the draw area is that
    // corner. Sizes below 1, or too large for a texture, are refused.
    void CreateOffscreenTarget(int n, int sprite, int w, int h);
    void SelectOffscreenTarget(int n);

    // Image loading: 1 when the slot now holds the picture of the file, else
    // 0 with the slot empty. Pixels of the key (0x00BBGGRR) are transparent;
    // screen slots have no key.
    int LoadSpriteFile(int sprite, const char* path, uint32_t key);
    int LoadScreenSlot(int n, const char* path);

    GrowList<int> reservedList;
    SpriteInfo* spriteInfo;
    float vertexAlpha;
    OffscreenTarget offscreenTargets[kOffscreenTargetCount];
    int currentTarget;
    SpriteSurface sprites[kSpriteSlotCount];
    ScreenSlot screens[kScreenSlotCount];
    BitmapFont fonts[kFontSlotCount];
    int screenWidth;
    int screenHeight;
    int openOption;
    uint8_t fullScreen;
    int screenOption;
    int drawX;
    int drawY;
    int drawWidth;
    int drawHeight;
    uint32_t keyColor;      // 0x00BBGGRR
    uint32_t fontKeyColor;  // 0x00BBGGRR
    uint8_t opened;
    double nextFrameTime;
    double msPerFrame;
    struct {
        int seconds;
        int microseconds;
    } startTime;
};

extern OpenGLLumiveil* device2D;
