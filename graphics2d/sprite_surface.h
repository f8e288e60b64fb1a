// SpriteSurface: the engine's image in drawing form. RGB565 pixels in upper
// memory, where the blitter can read them, with a key colour that marks
// transparent pixels and one flag per row that says whether the row holds
// any. Sprites, screen slots, font glyphs and textures are all surfaces.
//
// Drawing coordinates are relative to the screen driver's draw area and
// clipped to it; opaque drawing goes to the blitter, blended and additive
// drawing pixel by pixel through the driver's plot function.
#pragma once

#include <cstdint>

struct RgbaImage;

constexpr uint16_t kDefaultKeyRgb565 = 0xF810;
// The key of a surface that holds no key pixel.
constexpr uint16_t kNoKeyRgb565 = 0xFFFF;

// Colours of commands are 0x00BBGGRR (red in the low byte).
uint16_t ColorToRgb565(uint32_t color);
uint32_t Rgb565ToColor(uint16_t pixel);
uint16_t RgbaToRgb565(uint8_t r, uint8_t g, uint8_t b);

// Sine of an angle in degrees in 16.16 fixed point, from the parabola the
// rotation uses: 0 gives 0, 90 gives 65536, 45 gives 46387.
int ParabolicSine(float degrees);

// An inclusive rectangle of image pixels.
struct PixelRect {
    int left;
    int right;
    int top;
    int bottom;
};

class SpriteSurface {
  public:
    SpriteSurface() = default;
    ~SpriteSurface() { ReleaseSurface(); }
    SpriteSurface(const SpriteSurface&) = delete;
    SpriteSurface& operator=(const SpriteSurface&) = delete;

    // Frees both buffers; the key colour stays.
    void ReleaseSurface();

    // The image, or the part rect gives (lowered in place to the image), with
    // alpha 0 as key pixels. key is 0x00BBGGRR.
    void SurfaceFromImage(const RgbaImage& image, uint32_t key, PixelRect* rect);
    // Decodes a BMP, else a PNG, with pixels of the key transparent, and
    // converts it as SurfaceFromImage does; empty when neither reader takes it.
    void LoadSurfaceFile(const char* file, uint32_t key, PixelRect* rect);
    // A back-page rectangle from (x1, y1) extending |x2 - x1| x |y2 - y1|;
    // the part outside the draw area becomes key colour.
    void CaptureScreenRect(int x1, int y1, int x2, int y2, uint32_t key);
    void CaptureWholeScreen();
    // A square copy turned by angle degrees (counter-clockwise on screen).
    void RotateSurface(float angle, SpriteSurface& out) const;
    void CopySurface(const SpriteSurface& source);
    void TransposeSurface();
    void MakeMarkerSurface();

    // Draws [srcLeft, srcRight) x [srcTop, srcBottom) with its top-left
    // corner at (x, y).
    void BlitSurface(int x, int y, int srcLeft, int srcTop, int srcRight, int srcBottom) const;
    // The whole surface stretched into the box between the two corners.
    void BlitSurfaceScaled(int x1, int y1, int x2, int y2) const;
    // The surface at page position (0, 0), ignoring the draw area.
    void BlitBackground() const;

    int width = 0;
    int height = 0;
    uint16_t keyColor = kDefaultKeyRgb565;
    uint8_t hasKey = 0;
    uint16_t* pixels = nullptr;    // width x height, rows top-down
    uint8_t* rowHasKey = nullptr;  // one flag per row

  private:
    // Both buffers for w x h pixels (old ones released first); false, with
    // the surface released, when they do not fit in upper memory.
    bool AllocateBuffers(int64_t w, int64_t h);
};

// Pixel-exact collision. A pixel is solid when its surface has no key or the
// pixel differs from the key. Surface a's pixel (u, v) lies at (ax + u, ay + v).
int SurfacesOverlap(const SpriteSurface& a, int ax, int ay, const SpriteSurface& b, int bx, int by,
                    int left, int right, int top, int bottom);
int CollideSurfaces(const SpriteSurface& a, int ax, int ay, const SpriteSurface& b, int bx, int by);
// Cells: aWidth x aHeight pixels from a's pixel (aLeft, aTop), that corner
// placed at (ax, ay); the same for b.
int CollideSurfaceRects(const SpriteSurface& a, int ax, int ay, int aLeft, int aTop, int aWidth,
                        int aHeight, const SpriteSurface& b, int bx, int by, int bLeft, int bTop,
                        int bWidth, int bHeight);
