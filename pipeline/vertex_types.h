// The vertex records shared by the front end, the geometry stage and the
// rasterizer.
#pragma once

#include <cstdint>

// A display-list vertex, every field 16.16; colour 1.0 is 0x10000.
struct FixedVertex {
    int32_t x, y, z;
    int32_t nx, ny, nz;
    int32_t r, g, b;
    int32_t u, v;
};
static_assert(sizeof(FixedVertex) == 44, "display lists step through vertices 44 bytes apart");

// Clip space (16.16) until projected; afterwards x and y are 28.4 screen
// coordinates, z the depth value and w unchanged. The varyings of the
// selected variant are packed from slot 0 in the order u, v, r, g, b, light.
struct PipelineVertex {
    int32_t x, y, z, w;
    int32_t varyings[8];
};
