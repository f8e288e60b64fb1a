// Text meshes: the readable form of a mesh, a stream of whitespace-separated
// numbers with '#' comments:
//
//   QMFA version                 (at most 1.1; 1.1 adds vertex normals)
//   texCount, texCount x (u v)
//   polyCount, polyCount x (R G B n, n x (vertexIndex texCoordIndex))
//   frameCount, frameCount x (vertexCount, vertexCount x (x y z [nx ny nz]))
//
// Every polygon becomes a fan; the polygons and texture coordinates are
// shared by all frames, which give their own vertices.
#pragma once

#include <cstdio>

#include "graphics3d/mesh_object.h"
#include "runtime/grow_list.h"

// A text mesh whose frames would build more corners than this in all is
// refused: the build would take memory no mesh of the handheld ever needs.
constexpr int kMaxTextMeshCorners = 1 << 20;

struct TextPolygon {
    TextPolygon();
    int r = 0, g = 0, b = 0;
    GrowList<int> vertexIndices;
    GrowList<int> texCoordIndices;
};

struct TextTexCoord {
    float u = 0, v = 0;
};

struct TextVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
};

struct TextMesh {
    char token[1024] = {};
    GrowList<TextPolygon> polygons;
    GrowList<TextTexCoord> texCoords;
    GrowList<GrowList<TextVertex>> frames;
};

// The next token into mesh.token, converted as strtod reads it (0.0 when the
// file holds no further token). Tokens longer than the buffer keep their
// first 1023 characters.
float ReadTextMeshToken(TextMesh& mesh, FILE* file);
// 1 when parsed; 0 when the file does not open, does not begin with "QMFA",
// has a version above 1.1 or would build more than kMaxTextMeshCorners.
// A file cut short yields what it holds up to its end.
int ReadTextMeshFile(TextMesh& mesh, const char* path);
// The unpacked frames of target, one fan per polygon. Indices outside the
// lists they name read as a zero vertex or texture coordinate.
void BuildFromTextMesh(TextMesh& mesh, MeshObject& target);
