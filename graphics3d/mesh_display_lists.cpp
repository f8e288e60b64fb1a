// Compiling a mesh: every frame's corner stream becomes triangles, kept in
// the frame for the bounds and collision tests, and one recorded display
// list, so that drawing a frame is a single replay.
#include <algorithm>
#include <vector>

#include "graphics3d/mesh_object.h"
#include "pipeline/display_list.h"

namespace {

constexpr int kFloatsPerVertex = 12;  // x, y, z, nx, ny, nz, u, v, r, g, b, a

enum class PrimitiveKind { kList, kStrip, kFan };

void BuildFrameTriangles(const MeshObject& mesh, MeshFrame& frame) {
    frame.triangles.count = 0;
    Vertex3D slot[3];
    int filled = 0;
    int parity = 0;
    PrimitiveKind kind = PrimitiveKind::kList;
    for (int k = 0; k < frame.corners.count; ++k) {
        uint32_t value = PaletteValue(mesh, frame.corners[k].paletteIndex);
        if (value == kSwitchStrip) {
            filled = 0;
            parity = 0;
            kind = PrimitiveKind::kStrip;
        } else if (value == kSwitchList) {
            filled = 0;
            kind = PrimitiveKind::kList;
        } else if (value == kSwitchFan) {
            filled = 0;
            kind = PrimitiveKind::kFan;
        } else {
            slot[filled] = DecodeCorner(mesh, frame, k);
            filled += 1;
            if (filled < 3) continue;
            for (const Vertex3D& v : slot) frame.triangles.Append(v);
            switch (kind) {
                case PrimitiveKind::kList:
                    filled = 0;
                    break;
                case PrimitiveKind::kStrip:
                    // Keeps every triangle of the strip wound like the first.
                    parity = 1 - parity;
                    slot[parity == 1 ? 0 : 1] = slot[2];
                    filled = 2;
                    break;
                case PrimitiveKind::kFan:
                    slot[1] = slot[2];
                    filled = 2;
                    break;
            }
        }
    }
}

bool IsRealColour(uint32_t value) {
    return value < kFirstSwitchValue && value != 0x00FFFFFFu;
}

}  // namespace

void ReleaseMeshDisplayLists(MeshObject& mesh) {
    for (int f = 0; f < mesh.displayLists.count; ++f)
        ReleaseDisplayLists(mesh.displayLists[f], 1, mesh.displayListStamp);
    mesh.displayLists.count = 0;
    mesh.displayListStamp = 0;
}

void MeshObjectX::BuildDisplayLists() {
    if (frames.count == 0) return;
    int mostVertices = 0;
    for (int f = 0; f < frames.count; ++f) {
        BuildFrameTriangles(*this, frames[f]);
        if (frames[f].triangles.count > mostVertices) mostVertices = frames[f].triangles.count;
    }
    firstFrameVertices.count = 0;
    for (int i = 0; i < frames[0].triangles.count; ++i)
        firstFrameVertices.Append(frames[0].triangles[i]);
    hasColour = 0;
    for (int i = 0; i < palette.count; ++i)
        if (IsRealColour(palette[i])) hasColour = 1;

    // A rebuild gives its lists back first, and reserving takes freed lists
    // before it grows the table: rebuilding every frame does not grow it.
    ReleaseMeshDisplayLists(*this);
    displayLists.Reserve(frames.count);
    displayLists.count = frames.count;
    int first = ReserveDisplayLists(frames.count);
    displayListStamp = DisplayListStamp(first);
    std::vector<float> scratch(static_cast<size_t>(mostVertices) * kFloatsPerVertex);
    for (int f = 0; f < frames.count; ++f) {
        displayLists[f] = first + f;
        BeginDisplayList(first + f);
        const GrowList<Vertex3D>& triangles = frames[f].triangles;
        int hasColors = 0;
        for (int i = 0; i < triangles.count; ++i) {
            const Vertex3D& v = triangles[i];
            const float record[kFloatsPerVertex] = {v.x, v.y, v.z, v.nx, v.ny, v.nz,
                                                    v.u, v.v, v.r, v.g,  v.b,  1.0f};
            std::copy(record, record + kFloatsPerVertex,
                      &scratch[static_cast<size_t>(i) * kFloatsPerVertex]);
            if (v.r != 1.0f || v.g != 1.0f || v.b != 1.0f) hasColors = 1;
        }
        DrawPrimitiveArray(kPrimitiveTriangleList, triangles.count, scratch.data(), 1, 1, 1,
                           hasColors, 1);
        EndDisplayList();
    }
}
