// Display lists and primitive arrays: geometry enters the pipeline as an
// array of floats, is converted once into 16.16 vertices with triangle
// indices, and is drawn at once or kept as a display list for later.
#pragma once

#include <cstdint>

#include "pipeline/vertex_types.h"
#include "runtime/grow_list.h"

struct DisplayList {
    GrowList<FixedVertex> vertices;
    GrowList<int> indices;  // each consecutive three form a triangle
    int hasTexCoords = 0;
    int hasColors = 0;
    int hasNormals = 0;
};

constexpr int kPrimitiveTriangleList = 4;
constexpr int kPrimitiveTriangleStrip = 5;
constexpr int kPrimitiveTriangleFan = 6;

// Reserves n consecutive empty lists and answers the id of the first:
// lists given back by ReleaseDisplayLists first, else n appended ones.
int ReserveDisplayLists(int n);
// Every reservation stamps its lists with a number of its own, never 0 and
// not repeated while the program runs; 0 for a free id or one outside the
// table.
uint32_t DisplayListStamp(int id);
// Gives lists back for reuse, emptied (their storage kept): those of ids
// first .. first + count - 1 that still carry the stamp. Lists dropped with
// the table, or reserved anew since, are left alone.
void ReleaseDisplayLists(int first, int count, uint32_t stamp);
// Frees every list, as a new render target and program exit do.
void DropDisplayLists();
// Empties list id and records into it until EndDisplayList.
int BeginDisplayList(int id);
void EndDisplayList();

// count vertices of floats, per vertex: x, y; z when hasZ; nx, ny (and nz
// when hasZ) when hasNormals; u, v always; r, g, b, a when hasColors or
// hasColorSlot. Drawn at once, or stored while a list is recording.
void DrawPrimitiveArray(int type, int count, const float* data, int hasZ, int hasNormals,
                        int hasTexCoords, int hasColors, int hasColorSlot);
// Draws one list with the shader variant chosen from its content and the
// render state, one triangle at a time.
void DrawDisplayList(DisplayList& list);
// Ids outside the table are skipped.
void DrawDisplayLists(int first, int count);
void FreeScratchDisplayList();
