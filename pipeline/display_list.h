// A display list: 16.16 vertices and the triangle indices into them,
// recorded once and drawn any number of times.
#pragma once

#include "pipeline/vertex_types.h"
#include "runtime/grow_list.h"

struct DisplayList {
    GrowList<FixedVertex> vertices;
    GrowList<int> indices;  // each consecutive three form a triangle
    int hasTexCoords = 0;
    int hasColors = 0;
    int hasNormals = 0;
};
