// Turning a mesh's unpacked input into packed corners, making its normals
// from its triangles, and the bounding sphere of every frame.
#pragma once

#include "graphics3d/mesh_object.h"

// The kNormalTable entry nearest the direction (entry 0 for a zero vector).
int EncodeNormal(float nx, float ny, float nz);
void PackFrames(MeshObject& mesh);
// Recompiles the display lists when it did any work.
void ComputeNormals(MeshObject& mesh, bool normals, bool smooth, bool tangents);
void ComputeFrameBounds(MeshObject& mesh);
