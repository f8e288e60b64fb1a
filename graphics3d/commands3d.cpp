#include "graphics3d/commands3d.h"

#include "graphics3d/device3d.h"
#include "runtime/truncate.h"

namespace {

float ToFloat(double v) {
    return static_cast<float>(v);
}

// Slot numbers index the table directly; one past it must not reach memory.
bool ValidSlot(int slot) {
    return slot >= 0 && slot < kObjectSlotCount;
}

}  // namespace

void PLACEAT(double x, double y, double z) {
    device3D->PlaceAt(ToFloat(x), ToFloat(y), ToFloat(z));
}

void RESIZEBY(double x, double y, double z) {
    device3D->ResizeBy(ToFloat(x), ToFloat(y), ToFloat(z));
}

void TURNAXIS(double angleDegrees, double x, double y, double z) {
    device3D->TurnAxis(ToFloat(angleDegrees), ToFloat(x), ToFloat(y), ToFloat(z));
}

void APPLYMATRIX3D(RuntimeArray<double>& matrix) {
    if (matrix.dim0 != 16 || matrix.dim1 != 0) return;
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = ToFloat(*matrix.At(i, 0, 0, 0));
    device3D->ApplyMatrix(m);
}

void SAVETRANSFORM() {
    device3D->SaveTransform();
}

void RESTORETRANSFORM() {
    device3D->RestoreTransform();
}

void BEGINMESH(double slot) {
    int n = TruncateToInt(slot);
    if (ValidSlot(n)) device3D->BeginObject(n, 1);
}

void MESHVERTEX(double x, double y, double z, double u, double v, double colour) {
    device3D->AddVertex(ToFloat(x), ToFloat(y), ToFloat(z), ToFloat(u), ToFloat(v),
                        TruncateToUnsigned(colour));
}

void MESHSTRIP() {
    device3D->AddPrimitiveSwitch(1);
}

void ENDMESH() {
    device3D->EndObject();
}

void NORMALSMODE3D(double mode) {
    device3D->normalsMode = TruncateToInt(mode) % 3;
}

double MESHFACECOUNT(double slot) {
    int n = TruncateToInt(slot);
    if (!ValidSlot(n)) return 0;
    const GrowList<MeshObjectX>& parts = device3D->slots[n].parts;
    int vertices = 0;
    for (int i = 0; i < parts.count; ++i)
        if (parts[i].frames.count > 0) vertices += parts[i].frames[0].triangles.count;
    return vertices / 3;
}

void MESHFACE(double slot, double frame, double face, RuntimeArray<double>& out) {
    out.Dimension(3, 9, 0, 0);
    int n = TruncateToInt(slot);
    int f = TruncateToInt(frame);
    if (!ValidSlot(n) || f < 0) return;
    const GrowList<MeshObjectX>& parts = device3D->slots[n].parts;
    int total = 0;
    for (int i = 0; i < parts.count; ++i) {
        const MeshObjectX& part = parts[i];
        if (part.frames.count == 0) continue;
        // A part with fewer frames holds no face of this frame.
        int faces = f < part.frames.count ? part.frames[f].triangles.count / 3 : 0;
        if (static_cast<double>(total + faces) > face) {
            int index = TruncateToInt(face - total);
            if (index < 0) return;  // a negative face number names no face
            for (int v = 0; v < 3; ++v) {
                const Vertex3D& p = part.frames[f].triangles[3 * index + v];
                const double values[9] = {p.x,  p.y,  p.z, p.u, p.v, static_cast<double>(p.colour),
                                          p.nx, p.ny, p.nz};
                for (int j = 0; j < 9; ++j) *out.At(v, j, 0, 0) = values[j];
            }
            return;
        }
        total += faces;
    }
}

void TEXTUREMODE3D(double n) {
    textureMode = TruncateToInt(n);
}
