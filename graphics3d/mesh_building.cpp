// Building an object vertex by vertex: the vertices collect in frame 0 of
// the slot's one part until EndObject packs and compiles them.
#include "graphics3d/device3d.h"
#include "graphics3d/mesh_packing.h"

int currentBuildSlot = -1;

namespace {

void AppendBuildVertex(Lumiveil3D& device, const Vertex3D& vertex) {
    if (currentBuildSlot == -1) return;
    // A load into the slot while it is being built may have emptied it.
    GrowList<MeshObjectX>& parts = device.slots[currentBuildSlot].parts;
    if (parts.count == 0 || parts[0].frames.count == 0) return;
    parts[0].frames[0].buildVertices.Append(vertex);
}

}  // namespace

void Lumiveil3D::BeginObject(int slot, int kind) {
    ObjectSlot& s = slots[slot];
    for (int i = 0; i < s.parts.count; ++i) s.parts[i].Clear(false);
    // The first part keeps its lists for the rebuild; the others leave the
    // slot.
    for (int i = 1; i < s.parts.count; ++i) ReleaseMeshDisplayLists(s.parts[i]);
    s.parts.count = 0;
    s.loaded = 0;
    s.textureIds.count = 0;
    s.multiPart = 0;
    ResizeParts(s.parts, 1);
    currentBuildSlot = slot;
    s.parts.count = 1;
    s.parts[0].frames.Append(MeshFrame());
    AddPrimitiveSwitch(kind);
}

void Lumiveil3D::AddVertex(float x, float y, float z, float u, float v, uint32_t colour) {
    Vertex3D vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.u = u;
    vertex.v = v;
    vertex.colour = colour;
    ApplyColourRule(colour, vertex);
    AppendBuildVertex(*this, vertex);
}

void Lumiveil3D::AddPrimitiveSwitch(int kind) {
    Vertex3D vertex;
    vertex.colour = kind == 0 ? kSwitchList : kind == 2 ? kSwitchFan : kSwitchStrip;
    ApplyColourRule(vertex.colour, vertex);
    AppendBuildVertex(*this, vertex);
}

void Lumiveil3D::EndObject() {
    if (currentBuildSlot == -1) return;
    ObjectSlot& s = slots[currentBuildSlot];
    s.loaded = 1;
    s.multiPart = 0;
    currentBuildSlot = -1;
    if (s.parts.count == 0) return;
    MeshObjectX& part = s.parts[0];
    if (part.frames.count >= 1 && part.frames[0].buildVertices.count > 2) {
        PackFrames(part);
        if (normalsMode == 1) ComputeNormals(part, true, false, false);
        if (normalsMode == 2) ComputeNormals(part, true, true, false);
        part.BuildDisplayLists();
        ComputeFrameBounds(part);
    } else {
        part.Clear(false);
    }
}
