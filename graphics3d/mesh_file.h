// Mesh files: the packed corner streams, palette and texture coordinates of
// a mesh as they are held in memory, so that loading needs no packing and no
// normals. Layout (little-endian, no padding):
//
//   u32 magic 0x00C6B317, f64 version 1.02, u32 frameCount,
//   u32 paletteCount, u32 texCoordCount;
//   paletteCount x u32 palette entries;
//   texCoordCount x (f32 u, f32 v);
//   frameCount x (u32 cornerCount, f32 offset[3], f32 scale[3],
//                 cornerCount x u8 x, y, z, normalIndex, paletteIndex).
//
// A file without the magic number is read as a text mesh instead.
#pragma once

#include <cstdint>

#include "graphics3d/mesh_object.h"

constexpr uint32_t kMeshFileMagic = 0x00C6B317;
constexpr double kMeshFileVersion = 1.02;

// 1 with the mesh read, else 0 with the mesh cleared and, for a file that
// opened, "# read error" or "# malloc error" and the path printed.
// keepBuildVertices is accepted for the callers and not used.
int ReadMeshFile(MeshObject& mesh, const char* path, bool keepBuildVertices);
// 1 when written; 0 with "can't write to file: <path>" when the file cannot
// be created.
int WriteMeshFile(MeshObject& mesh, const char* path);
