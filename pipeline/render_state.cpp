/*
 * Holds the process-wide render state: the shared rasterizer and pipeline, the projection, a
 * modelview stack, flags and the display-list table. Front-end calls turn their float or integer
 * arguments into 16.16 before the fixed-point builders run. Matrix calls write only
 * projectionMatrix or the stack's top, and DrawDisplayList combines the two.
 */
#include "pipeline/render_state.h"

#include <algorithm>
#include <cstdlib>

// Every object and value below is constant-initialised, so the render state
// is complete before anything can call into it; InitRenderState only adds
// the exit handler.
swr::RasterizerSubdivAffine sharedRasterizer;
GeometryPipeline sharedPipeline(&sharedRasterizer);

FixedMatrix projectionMatrix = {};
FixedMatrix modelviewStack[kModelviewStackSize] = {};
// Index of the current matrix, kept within 0 .. kModelviewStackSize - 1 by PushMatrix and
// PopMatrix.
int modelviewDepth = 0;
// Written by DrawDisplayList as projection times the stack's top.
FixedMatrix combinedMatrix = {};

int lightDirection[3] = {0, 0, 0};
int lightingEnabled = 0;
int depthTestEnabled = 0;
// -1 while arrays are drawn at once.
int currentDisplayList = -1;
GrowList<DisplayList> displayLists;

namespace {

FixedMatrix& ModelviewTop() {
    return modelviewStack[modelviewDepth];
}

// Sums of 64-bit products wrap rather than overflow; one shift per sum.
uint64_t Product(int32_t a, int32_t b) {
    return static_cast<uint64_t>(int64_t{a} * b);
}
int32_t ShiftSum(uint64_t sum) {
    return static_cast<int32_t>(static_cast<int64_t>(sum) >> 16);
}

struct FixedVector {
    int32_t x, y, z;
};

FixedVector Cross(const FixedVector& a, const FixedVector& b) {
    return {ShiftSum(Product(a.y, b.z) - Product(a.z, b.y)),
            ShiftSum(Product(a.z, b.x) - Product(a.x, b.z)),
            ShiftSum(Product(a.x, b.y) - Product(a.y, b.x))};
}

// A zero vector stays zero: its reciprocal length is the largest value,
// and every component is 0.
FixedVector Normalise(const FixedVector& v) {
    // Sums past 32767.0 set the sign bit, a case FixedRsqrt reads as unsigned.
    int32_t lengthSquared = ShiftSum(Product(v.x, v.x) + Product(v.y, v.y) + Product(v.z, v.z));
    int32_t r = FixedRsqrt(lengthSquared);
    return {FixedMultiply(v.x, r), FixedMultiply(v.y, r), FixedMultiply(v.z, r)};
}

}  // namespace

void InitRenderState() {
    static bool registered = false;
    // Keeps atexit from getting DestroyRenderState twice.
    if (registered) return;
    registered = true;
    InitFixedMathConstants();
    std::atexit(DestroyRenderState);
}

void DestroyRenderState() {
    DropDisplayLists();
}

void SetRenderTarget(uint16_t* color, uint16_t* depth, int pitch, int height) {
    // Key colour, recording, depth testing and perspective go back to their defaults, and every
    // display list is dropped with the old target.
    textureKeyColor = kDefaultTextureKey;
    textureKeyEnabled = 1;
    currentDisplayList = -1;
    rasterDepthBuffer = depth;
    rasterColorBuffer = color;
    rasterPitch = pitch;
    rasterHeight = height;
    depthTestEnabled = 0;
    DropDisplayLists();
    sharedRasterizer.perspectiveEnabled = 0;
}

void SetDrawBuffers(uint16_t* color, uint16_t* depth) {
    // Pitch, height and all other state stay, so the new buffers must share the last target's
    // layout.
    rasterColorBuffer = color;
    rasterDepthBuffer = depth;
}

void SetTextureKey(uint16_t key, bool enabled) {
    textureKeyColor = key;
    textureKeyEnabled = enabled ? 1 : 0;
}

void BindTexture(uint16_t* texels, int width, int height) {
    // An empty texture would make the texel fetch read outside the pixels.
    bool usable = texels != nullptr && width >= 1 && height >= 1;
    // A rejected texture leaves the pointer null, which keeps SelectShaderVariant from choosing
    // texturing.
    boundTexturePixels = usable ? texels : nullptr;
    boundTextureWidth = usable ? width : 0;
    boundTextureHeight = usable ? height : 0;
}

void SetDepthTest(int enable) {
    depthTestEnabled = enable != 0 ? 1 : 0;
}

void SetCullFace(int face) {
    // Front culls triangles wound clockwise as displayed with y down, and back counter-clockwise;
    // any other value turns culling off.
    int mode = face == kFaceFront  ? kCullClockwise
               : face == kFaceBack ? kCullCounterClockwise
                                   : kCullNone;
    sharedPipeline.SetCullMode(mode);
}

void LoadIdentity() {
    ModelviewTop() = FixedIdentityMatrix();
}

void PushMatrix() {
    // A push at the deepest slot is ignored; otherwise the new top starts as a copy of the old.
    if (modelviewDepth >= kModelviewStackSize - 1) return;
    modelviewStack[modelviewDepth + 1] = modelviewStack[modelviewDepth];
    modelviewDepth += 1;
}

void PopMatrix() {
    if (modelviewDepth > 0) modelviewDepth -= 1;
}

void MultiplyMatrix(const float m[16]) {
    FixedMatrix b;
    for (int row = 0; row < 4; ++row) {
        // The float array is column-major: m[12], m[13] and m[14] land in column 3, the
        // translation.
        for (int col = 0; col < 4; ++col) b.at(row, col) = FloatToFixed(m[col * 4 + row]);
    }
    // Multiplied on the right, so the new matrix acts on vertices before the existing transform.
    ModelviewTop() = ModelviewTop() * b;
}

void LoadLookAtMatrix(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                      float targetZ, float upX, float upY, float upZ) {
    FixedVector eye = {FloatToFixed(eyeX), FloatToFixed(eyeY), FloatToFixed(eyeZ)};
    FixedVector target = {FloatToFixed(targetX), FloatToFixed(targetY), FloatToFixed(targetZ)};
    FixedVector up = {FloatToFixed(upX), FloatToFixed(upY), FloatToFixed(upZ)};
    // f is the unit view direction, s the unit side and u = s x f; an up parallel to f makes s and
    // u zero.
    FixedVector f = Normalise({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    FixedVector s = Normalise(Cross(f, up));
    FixedVector u = Cross(s, f);
    FixedMatrix rotation = {{s.x, s.y, s.z, 0,     //
                             u.x, u.y, u.z, 0,     //
                             -f.x, -f.y, -f.z, 0,  //
                             0, 0, 0, kFixedOne}};
    FixedMatrix translation = FixedIdentityMatrix();
    translation.at(0, 3) = -eye.x;
    translation.at(1, 3) = -eye.y;
    translation.at(2, 3) = -eye.z;
    // Replaces the top rather than multiplying it: the eye moves to the origin, then rows s, u and
    // -f rotate.
    ModelviewTop() = rotation * translation;
}

void SetOrthoProjection(int left, int right, int bottom, int top, float near, float far) {
    BuildOrthoMatrix(projectionMatrix, IntToFixed(left), IntToFixed(right), IntToFixed(bottom),
                     IntToFixed(top), FloatToFixed(near), FloatToFixed(far));
}

void SetFrustumProjection(float left, float right, float bottom, float top, float near, float far) {
    BuildFrustumMatrix(projectionMatrix, FloatToFixed(left), FloatToFixed(right),
                       FloatToFixed(bottom), FloatToFixed(top), FloatToFixed(near),
                       FloatToFixed(far));
}

void SetPerspectiveProjection(float fovyDegrees, float aspect, float near, float far) {
    // Fovy 60.0 becomes 3932160, halved to 1966080, then times 1143 shifted by 16 gives 34290,
    // about 0.523 radians.
    BuildPerspectiveMatrix(projectionMatrix, FloatToFixed(fovyDegrees), FloatToFixed(aspect),
                           FloatToFixed(near), FloatToFixed(far));
}

void SetRenderViewport(int x, int y, int w, int h) {
    sharedPipeline.SetViewportTransform(x, y, w, h);
    // The 2D device passes its draw area unclipped, and the drawers trust the
    // clip rectangle: keep it inside the render target.
    swr::RasterizerSubdivAffine& r = sharedRasterizer;
    // The viewport transform keeps the requested area, so geometry maps onto all of it while
    // drawing stops at the target's edges.
    r.SetClipRect(x, y, w, h);
    r.clipXMin = std::min(r.clipXMin, rasterPitch);
    r.clipXMax = std::min(r.clipXMax, rasterPitch);
    r.clipYMin = std::min(r.clipYMin, rasterHeight);
    r.clipYMax = std::min(r.clipYMax, rasterHeight);
}
