/*
 * Converts each command's double arguments and forwards them to device3D or device2D. Slot numbers
 * are truncated and checked with ValidSlot before they index the slot table; frame numbers go on
 * unchecked and are tested by the device. cullSetting remembers the last face-culling choice, so
 * SPRITEIN3D can put it back after its own. BEGIN3D resets culling and the texture selection, so a
 * new scene drops both. lineHookPoints and projectedPoint are file-global buffers that the hooks
 * and projections write into.
 */
#include "graphics3d/commands3d.h"

#include <cmath>

#include "frame/archive.h"
#include "frame/project_settings.h"
#include "frame/truncate.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"
#include "graphics2d/sprite_texture.h"
#include "graphics3d/collision_geometry.h"
#include "graphics3d/device3d.h"
#include "graphics3d/object_files.h"

// Holds 0, 1 or -1 as set by FACECULLING. BEGIN3D resets it and SPRITEIN3D restores it.
int cullSetting = 0;
// Rows 0 and 1 hold the ends of DRAWLINE3D's line; row 2 holds DRAWDOT3D's point.
float lineHookPoints[3][3] = {};
// Only row 1 is written, by the two projection commands.
float projectedPoint[2][3] = {};

namespace {

float ToFloat(double v) {
    return static_cast<float>(v);
}

// Slot numbers index the table directly; one past it must not reach memory.
bool ValidSlot(int slot) {
    // kObjectSlotCount itself is excluded.
    return slot >= 0 && slot < kObjectSlotCount;
}

uint8_t Flag(double v) {
    // NaN compares unequal to 0, so it sets the flag.
    return v != 0 ? 1 : 0;
}

// The colour the debug hooks draw the tested shapes in.
constexpr uint32_t kHookColour = 0x00FFFFFF;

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
    // Any other shape, including a two-dimensional array, is ignored with no effect.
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
    // C++ remainder keeps the sign, so 4 gives 1, 5 gives 2 and -4 gives -1.
    device3D->normalsMode = TruncateToInt(mode) % 3;
}

double MESHFACECOUNT(double slot) {
    int n = TruncateToInt(slot);
    if (!ValidSlot(n)) return 0;
    const GrowList<MeshObjectX>& parts = device3D->slots[n].parts;
    int vertices = 0;
    for (int i = 0; i < parts.count; ++i)
        if (parts[i].frames.count > 0) vertices += parts[i].frames[0].triangles.count;
    // Integer division drops a partial face, so 7 vertices count as 2 faces.
    return vertices / 3;
}

void MESHFACE(double slot, double frame, double face, RuntimeArray<double>& out) {
    // The array is dimensioned before any check, so it is [3][9] even when no face is written.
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
        // Parts are walked while keeping a running face total. With 4 and 3 faces in the frame,
        // face 5 lands in the second part as index 1, and 5.7 also gives index 1. A face of 7 or
        // more, or NaN, matches no part and writes nothing.
        if (static_cast<double>(total + faces) > face) {
            int index = TruncateToInt(face - total);
            if (index < 0) return;  // a negative face number names no face
            for (int v = 0; v < 3; ++v) {
                const Vertex3D& p = part.frames[f].triangles[3 * index + v];
                // The colour becomes a double so it fits in the same row as the coordinates.
                const double values[9] = {p.x,  p.y,  p.z, p.u, p.v, static_cast<double>(p.colour),
                                          p.nx, p.ny, p.nz};
                for (int j = 0; j < 9; ++j) *out.At(v, j, 0, 0) = values[j];
            }
            return;
        }
        total += faces;
    }
}

void BEGIN3D(double nearPlane, double farPlane, double fovDegrees) {
    device3D->Begin3D(ToFloat(nearPlane), ToFloat(farPlane), ToFloat(fovDegrees));
    cullSetting = 0;
    device3D->SetCullMode(0);
    // The device's Begin3D binds with mode 0; this binds again with the current textureMode.
    selectedTextures[0] = selectedTextures[1] = -1;
    BindSpriteTexture(device2D, -1, -1, textureMode);
}

void LEAVE3D() {
    device2D->SetDrawArea(0, 0, 0, 0);
}

void VIEWFROMTO(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                double targetZ) {
    device3D->SetCamera(ToFloat(eyeX), ToFloat(eyeY), ToFloat(eyeZ), ToFloat(targetX),
                        ToFloat(targetY), ToFloat(targetZ));
}

void VIEWUPVECTOR(double x, double y, double z) {
    device3D->SetUpVector(ToFloat(x), ToFloat(y), ToFloat(z));
}

void FACECULLING(double n) {
    cullSetting = n == 0 ? 0 : n > 0 ? 1 : -1;  // NaN takes -1
    device3D->SetCullMode(cullSetting);
}

void TEXTUREMODE3D(double n) {
    textureMode = TruncateToInt(n);
}

void USETEXTURES3D(double spriteA, double spriteB) {
    selectedTextures[0] = TruncateToInt(spriteA);
    selectedTextures[1] = TruncateToInt(spriteB);
    // Stored so DRAWMESH can bind them again.
    BindSpriteTexture(device2D, selectedTextures[0], selectedTextures[1], textureMode);
}

void DRAWMESH(double slot, double frame) {
    // Other drawing may have bound another texture since USETEXTURES3D.
    BindSpriteTexture(device2D, selectedTextures[0], selectedTextures[1], textureMode);
    int n = TruncateToInt(slot);
    int f = TruncateToInt(frame);
    // Frame numbers out of range are rejected inside DrawPartFrame.
    if (ValidSlot(n)) device3D->DrawObject(n, f);
}

void DRAWMESHFRAMES(double slot, double frame, double, double, double) {
    // Blending towards a second frame is not done on this device.
    DRAWMESH(slot, frame);
}

void LOADMESH(RuntimeString& file, double slot) {
    // The copy keeps the name as given, because ResolveInPlace works on file itself.
    // LoadObjectFile gets both the given name and the resolved path.
    const RuntimeString name(file);
    if (ResolveInPlace(file) == 0) return;
    LoadObjectFile(*device3D, name.GetCString(), file.GetCString(), TruncateToInt(slot));
}

void SAVEMESH(const RuntimeString& file, double slot) {
    SaveObjectFile(*device3D, file.GetCString(), TruncateToInt(slot));
}

void CLEARDEPTH() {
    device3D->ClearDepthBuffer();
}

double HITSPHERE(double slot, double frame, double radius, double x, double y, double z) {
    int n = TruncateToInt(slot);
    int f = TruncateToInt(frame);
    const float r = ToFloat(radius), cx = ToFloat(x), cy = ToFloat(y), cz = ToFloat(z);
    // The hook draws even when the slot is invalid, because the check comes after it.
    if (debugOutputSetting != 0) device3D->DrawSphereHook(r, cx, cy, cz, kHookColour, 0);
    if (!ValidSlot(n)) return 0.0;
    return device3D->SphereHitsObject(n, f, r, cx, cy, cz) != 0 ? 1.0 : 0.0;
}

double HITBOX(double slot, double frame, double x, double y, double z, double width,
              double height) {
    int n = TruncateToInt(slot);
    int f = TruncateToInt(frame);
    const float halfWidth = ToFloat(width) / 2, halfHeight = ToFloat(height) / 2;
    const float centre[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
    // Width spans both x and z, giving a square footprint, and height spans y. Width 2 and height
    // 4 make a 2 x 4 x 2 box.
    const float axisA[3] = {halfWidth, 0, 0};
    const float axisB[3] = {0, 0, halfWidth};
    const float axisC[3] = {0, halfHeight, 0};
    if (debugOutputSetting != 0) device3D->DrawBoxHook(centre, axisA, axisB, axisC, kHookColour, 0);
    if (!ValidSlot(n)) return 0.0;
    return device3D->BoxHitsObject(n, f, centre, axisA, axisB, axisC) != 0 ? 1.0 : 0.0;
}

double HITRAY(double slot, double frame, double x, double y, double z, double dx, double dy,
              double dz) {
    int n = TruncateToInt(slot);
    int f = TruncateToInt(frame);
    const float origin[3] = {ToFloat(x), ToFloat(y), ToFloat(z)};
    // The direction is not normalised here. The hook draws from origin to origin + direction, and
    // RayDistanceToPart normalises it.
    const float direction[3] = {ToFloat(dx), ToFloat(dy), ToFloat(dz)};
    if (debugOutputSetting != 0) {
        const float end[3] = {origin[0] + direction[0], origin[1] + direction[1],
                              origin[2] + direction[2]};
        device3D->DrawLineHook(origin, end, kHookColour);
    }
    if (!ValidSlot(n)) return 0.0;
    // The parameter along the ray, negative behind the origin, or 0 when nothing is crossed.
    return device3D->RayDistanceToObject(n, f, origin[0], origin[1], origin[2], direction[0],
                                         direction[1], direction[2]);
}

namespace {

void CopyProjected(int projected, double& a, double& b, double& c) {
    // ProjectToScreen and UnprojectFromScreen answer 0, so the output references keep whatever
    // they held before.
    if (projected == 0) return;
    a = projectedPoint[1][0];
    b = projectedPoint[1][1];
    c = projectedPoint[1][2];
}

}  // namespace

void PROJECTPOINT3D(double x, double y, double z, double& sx, double& sy, double& sz) {
    float* out = projectedPoint[1];
    CopyProjected(ProjectToScreen(ToFloat(x), ToFloat(y), ToFloat(z), &out[0], &out[1], &out[2]),
                  sx, sy, sz);
}

void UNPROJECTPOINT3D(double sx, double sy, double sz, double& x, double& y, double& z) {
    float* out = projectedPoint[1];
    // Flips screen y, so sy 0 becomes screenHeight - 1.
    const float flipped = static_cast<float>(device2D->screenHeight - 1) - ToFloat(sy);
    CopyProjected(UnprojectFromScreen(ToFloat(sx), flipped, ToFloat(sz), &out[0], &out[1], &out[2]),
                  x, y, z);
}

void SETFLAG3D(double n) {
    device3D->userFlag = Flag(n);
}

void STOREPAIR3D(double a, double b) {
    device3D->StorePair(ToFloat(a), ToFloat(b));
}

void BYTEARRAY3D(RuntimeArray<double>& values) {
    const int n = values.dim0;
    RuntimeArray<uint8_t> bytes;
    bytes.Dimension(n, 0, 0, 0);
    for (int i = 0; i < n; ++i)
        *bytes.At(i, 0, 0, 0) =
            static_cast<uint8_t>(TruncateToUnsigned(*values.At(i, 0, 0, 0) * 255.0));
    device3D->ByteArrayHook(bytes.At(0, 0, 0, 0));
}

void DRAWLINE3D(double x1, double y1, double z1, double x2, double y2, double z2, double,
                double colour) {
    const double points[2][3] = {{x1, y1, z1}, {x2, y2, z2}};
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c) lineHookPoints[p][c] = ToFloat(points[p][c]);
    device3D->DrawLineHook(lineHookPoints[0], lineHookPoints[1], TruncateToUnsigned(colour));
}

void DRAWDOT3D(double x, double y, double z, double size, double colour) {
    lineHookPoints[2][0] = ToFloat(x);
    lineHookPoints[2][1] = ToFloat(y);
    lineHookPoints[2][2] = ToFloat(z);
    // Below 1 gives 1, above 4 gives 512, and anything between is used as given: 0.5 gives 1, 3
    // gives 3 and 5 gives 512.
    const float dotSize = size < 1 ? 1.0f : size > 4 ? 512.0f : ToFloat(size);
    device3D->DrawDotHook(lineHookPoints[2], TruncateToUnsigned(colour), dotSize);
}

void SPRITEIN3D(double sprite, double x, double y, double z, double w) {
    // Switches to front-face culling for the sprite, then restores the scene's setting.
    device3D->SetCullMode(-1);
    device2D->DrawSprite3D(static_cast<uint16_t>(TruncateToInt(sprite)), ToFloat(x), ToFloat(y),
                           ToFloat(z), ToFloat(w));
    device3D->SetCullMode(cullSetting);
}

void TEXTIN3D(const RuntimeString& text, double x, double y, double z, double w) {
    device2D->DrawText3D(currentFont, text.GetCString(), ToFloat(x), ToFloat(y), ToFloat(z),
                         ToFloat(w));
}

void NOOPINTPAIR3D(double a, double b) {
    // Forwarded to a device hook with the same conversions as the other commands.
    device3D->IntPairHook(TruncateToInt(a), TruncateToUnsigned(b));
}

void NOOPVECTOR3D(double x, double y, double z) {
    device3D->VectorHook(ToFloat(x), ToFloat(y), ToFloat(z));
}

void NOOPCOLORRANGE3D(double a, double b, double c, double) {
    device3D->ColorRangeHook(TruncateToUnsigned(a), TruncateToInt(b), ToFloat(c));
}

void NOOPNINEVALUES3D(double a, double b, double c, double d, double e, double f, double g,
                      double h, double i) {
    device3D->NineValuesHook(TruncateToInt(a), TruncateToUnsigned(b), ToFloat(c), ToFloat(d),
                             ToFloat(e), ToFloat(f), ToFloat(g), ToFloat(h), ToFloat(i),
                             debugOutputSetting);
}

// Accepts a value and does nothing.
void NOOPVALUE3D(double) {}

// Always answers 0.
double NOOPTEXTPAIR3D(const RuntimeString&, const RuntimeString&) {
    return 0;
}

// Returns its argument unchanged.
RuntimeString ECHOTEXT3D(const RuntimeString& text) {
    return text;
}
