// Meshes: animation frames of packed corners (a byte per coordinate, a
// normal from a fixed table, a colour from the mesh's own palette), texture
// coordinates shared by every frame, and once compiled one display list per
// frame.
#pragma once

#include <cstdint>

#include "runtime/grow_list.h"

// Colour values from here up are primitive switches, never colours.
constexpr uint32_t kFirstSwitchValue = 0xFFFFFFFC;
constexpr uint32_t kSwitchList = 0xFFFFFFFF;   // -1
constexpr uint32_t kSwitchStrip = 0xFFFFFFFE;  // -2
constexpr uint32_t kSwitchFan = 0xFFFFFFFD;    // -3

constexpr int kNormalTableSize = 162;
// The directions a corner's normal byte indexes. The order is stored in mesh
// files, so it never changes.
extern const float kNormalTable[kNormalTableSize][3];

struct Vertex3D {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    float tangent[3] = {0, 0, 0};
    float bitangent[3] = {0, 0, 0};
    uint32_t colour = 0;
    uint8_t paletteIndex = 0;
    float r = 0, g = 0, b = 0;
};

struct PackedCorner {
    uint8_t x = 0, y = 0, z = 0;
    uint8_t normalIndex = 0;
    uint8_t tangentIndex = 0, bitangentIndex = 0;
    uint8_t paletteIndex = 0;
};

struct MeshFrame {
    MeshFrame() = default;
    MeshFrame(const MeshFrame& other) { *this = other; }
    // Contents, offset and scale; the bounds are recomputed after every build.
    MeshFrame& operator=(const MeshFrame& other);

    GrowList<PackedCorner> corners;
    GrowList<Vertex3D> buildVertices;
    GrowList<Vertex3D> triangles;  // three per triangle, in drawing order
    float offset[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float radius = 0;
    float centre[3] = {0, 0, 0};
};

class MeshObject {
  public:
    MeshObject() = default;
    MeshObject(const MeshObject&) = default;
    MeshObject& operator=(const MeshObject&) = default;
    ~MeshObject();

    // Empties the mesh; with release its storage is freed too, without it
    // kept for the next build. The display-list ids stay either way.
    void Clear(bool release);
    virtual void BuildDisplayLists() {}

    GrowList<MeshFrame> frames;
    GrowList<Vertex3D> firstFrameVertices;
    GrowList<float> texU;
    GrowList<float> texV;  // v as given; decoding negates it
    GrowList<uint32_t> palette;
    int normalsDone = 0;
    GrowList<int> displayLists;
    uint32_t displayListStamp = 0;  // of the reservation that holds them
};

class MeshObjectX : public MeshObject {
  public:
    MeshObjectX() = default;
    MeshObjectX(const MeshObjectX&) = default;
    MeshObjectX& operator=(const MeshObjectX&) = default;
    ~MeshObjectX() { Clear(true); }

    void BuildDisplayLists() override;

    int hasColour = 0;
    int textureA = 0;  // set only by the bundle reader
    int textureB = 0;
};

// Gives the mesh's display lists back to the pipeline, which reuses them for
// the next lists it reserves; the mesh then names none.
void ReleaseMeshDisplayLists(MeshObject& mesh);

// r, g, b in 0..1 of a 0x00BBGGRR colour; switch values are white.
void ApplyColourRule(uint32_t colour, Vertex3D& vertex);
// The palette entry of a corner; an index past the palette (a damaged file)
// reads as white.
uint32_t PaletteValue(const MeshObject& mesh, uint8_t index);
// Corner k of frame (k counts switches too) as a vertex.
Vertex3D DecodeCorner(const MeshObject& mesh, const MeshFrame& frame, int k);
