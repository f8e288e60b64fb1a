// Pixel-exact collision of surfaces. Nothing is drawn and the screen is not
// read; positions are plain integers in one space.
#include <algorithm>

#include "graphics2d/sprite_surface.h"

namespace {
// Whether surface s is solid at its pixel (u, v). Points outside the surface
// (a cell reaching past its strip) are transparent, and a surface with a
// size but no pixels only ever has no key, so no pixel is read from it.
bool Solid(const SpriteSurface& s, int64_t u, int64_t v) {
    if (u < 0 || u >= s.width || v < 0 || v >= s.height) return false;
    if (s.hasKey == 0) return true;
    return s.pixels != nullptr && s.pixels[v * s.width + u] != s.keyColor;
}

struct Box {
    int64_t left, right, top, bottom;
};

int Overlap(const SpriteSurface& a, int64_t ax, int64_t ay, const SpriteSurface& b, int64_t bx,
            int64_t by, Box r) {
    // Two surfaces without key collide wherever their boxes meet, even at an edge.
    if (a.hasKey == 0 && b.hasKey == 0) return 1;
    // Only points on both surfaces can be solid in both.
    r.left = std::max({r.left, ax, bx});
    r.top = std::max({r.top, ay, by});
    r.right = std::min({r.right, ax + a.width, bx + b.width});
    r.bottom = std::min({r.bottom, ay + a.height, by + b.height});
    // Coarse first: every second column and row in four passes, so that a
    // large overlap is found after few reads.
    for (int pass = 0; pass < 4; ++pass)
        for (int64_t x = r.left + (pass >> 1); x < r.right; x += 2)
            for (int64_t y = r.top + (pass & 1); y < r.bottom; y += 2)
                if (Solid(a, x - ax, y - ay) && Solid(b, x - bx, y - by)) return 1;
    return 0;
}

// Boxes that miss each other give 0 without a pixel read; boxes that only
// touch reach the pixel test with an empty intersection.
int CollideBoxes(const SpriteSurface& a, int64_t ax, int64_t ay, const Box& aBox,
                 const SpriteSurface& b, int64_t bx, int64_t by, const Box& bBox) {
    Box r{std::max(aBox.left, bBox.left), std::min(aBox.right, bBox.right),
          std::max(aBox.top, bBox.top), std::min(aBox.bottom, bBox.bottom)};
    if (r.left > r.right || r.top > r.bottom) return 0;
    return Overlap(a, ax, ay, b, bx, by, r);
}
}  // namespace

int SurfacesOverlap(const SpriteSurface& a, int ax, int ay, const SpriteSurface& b, int bx, int by,
                    int left, int right, int top, int bottom) {
    return Overlap(a, ax, ay, b, bx, by, Box{left, right, top, bottom});
}

int CollideSurfaces(const SpriteSurface& a, int ax, int ay, const SpriteSurface& b, int bx,
                    int by) {
    return CollideBoxes(a, ax, ay, Box{ax, int64_t{ax} + a.width, ay, int64_t{ay} + a.height}, b,
                        bx, by, Box{bx, int64_t{bx} + b.width, by, int64_t{by} + b.height});
}

int CollideSurfaceRects(const SpriteSurface& a, int ax, int ay, int aLeft, int aTop, int aWidth,
                        int aHeight, const SpriteSurface& b, int bx, int by, int bLeft, int bTop,
                        int bWidth, int bHeight) {
    return CollideBoxes(a, int64_t{ax} - aLeft, int64_t{ay} - aTop,
                        Box{ax, int64_t{ax} + aWidth, ay, int64_t{ay} + aHeight}, b,
                        int64_t{bx} - bLeft, int64_t{by} - bTop,
                        Box{bx, int64_t{bx} + bWidth, by, int64_t{by} + bHeight});
}
