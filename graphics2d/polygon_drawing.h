// Drawing through the geometry pipeline instead of the blitter: polygons
// built vertex by vertex, flat coloured or textured with a sprite, and
// animation cells drawn rotated or stretched. Each figure goes to the
// pipeline as one triangle fan in pixels of the draw area.
#pragma once

#include "runtime/grow_list.h"

// One polygon vertex in the pipeline's array layout.
struct PolyVertex {
    float x;
    float y;
    float u;  // 0..1 across the bound sprite
    float v;  // 0 at the bottom of the sprite's image, 1 at its top
    float r;  // 0..1
    float g;
    float b;
    // 0 for a vertex in the key colour, else the device's vertex alpha. The
    // pipeline steps over it.
    float a;
};

// The polygon under construction; kept after drawing, so that it can be
// drawn again, and emptied only when the next one begins.
extern GrowList<PolyVertex> polyVertices;
