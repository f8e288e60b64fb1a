#include "graphics3d/device3d.h"

#include <cstring>

#include "frame/gp2x/screen_driver.h"
#include "graphics2d/device2d.h"
#include "graphics2d/sprite_texture.h"
#include "pipeline/display_list.h"
#include "pipeline/render_state.h"

Lumiveil3D* device3D = nullptr;
int selectedTextures[2] = {-1, -1};
int textureMode = 0;

void ObjectSlot::Clear() {
    // Parts past the count may still hold lists from an earlier content.
    for (int i = 0; i < parts.capacity; ++i) ReleaseMeshDisplayLists(parts[i]);
    parts.Release();  // each part clears itself with release as it is destroyed
    loaded = 0;
    multiPart = 0;
    textureIds.Release();
}

void ResizeParts(GrowList<MeshObjectX>& parts, int n) {
    parts.Reserve(n);  // deep copies: every list of a part copies its elements
}

Lumiveil3D::Lumiveil3D(OpenGLLumiveil* device)
    : frameFlag(0), currentLevel(0), device2D(device), normalsMode(2) {
    slots.Reserve(kObjectSlotCount);
    slots.count = kObjectSlotCount;
    // Level 0 is left undefined until Begin3D; an identity keeps an early
    // draw or collision test from composing onto zeros.
    ResetBaseLevel();
}

Lumiveil3D::~Lumiveil3D() {
    slots.Release();
}

void Lumiveil3D::Begin3D(float nearDistance, float farDistance, float fovDegrees) {
    frameFlag = 0;
    upVector[0] = 0;
    upVector[1] = 1;
    upVector[2] = 0;
    nearPlane = nearDistance;
    farPlane = farDistance;
    float aspect =
        static_cast<float>(device2D->drawWidth) / static_cast<float>(device2D->drawHeight);
    SetPerspectiveProjection(fovDegrees, aspect, nearDistance, farDistance);
    SetDepthTest(1);
    userFlag = 0;
    currentLevel = 0;
    ResetBaseLevel();
    cullState = 0;
    SetCullFace(0);
    storedPair[0] = storedPair[1] = 0;
    BindSpriteTexture(device2D, -1, -1, 0);
}

void Lumiveil3D::SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                           float targetZ) {
    eye[0] = eyeX;
    eye[1] = eyeY;
    eye[2] = eyeZ;
    target[0] = targetX;
    target[1] = targetY;
    target[2] = targetZ;
    LoadLookAtMatrix(eyeX, eyeY, eyeZ, targetX, targetY, targetZ, upVector[0], upVector[1],
                     upVector[2]);
    currentLevel = 0;
    ResetBaseLevel();
}

void Lumiveil3D::SetUpVector(float x, float y, float z) {
    upVector[0] = x;
    upVector[1] = y;
    upVector[2] = z;
}

void Lumiveil3D::SetCullMode(int mode) {
    cullState = static_cast<uint8_t>(mode);
    if (mode == 0) SetCullFace(0);
    if (mode == 1) SetCullFace(kFaceBack);
    if (mode == -1) SetCullFace(kFaceFront);
}

void Lumiveil3D::StorePair(float a, float b) {
    storedPair[0] = a;
    storedPair[1] = b;
}

void Lumiveil3D::SetFrameFlag(uint8_t value) {
    frameFlag = value;
}

void Lumiveil3D::ClearDepthBuffer() {
    if (screenDriver.depthBuffer == nullptr) return;  // no screen opened yet
    std::memset(screenDriver.depthBuffer, 0,
                static_cast<size_t>(screenDriver.width) * screenDriver.height * 2);
}

void Lumiveil3D::DrawObject(int slot, int frame, int, int, int) {
    ObjectSlot& s = slots[slot];
    if (s.multiPart != 1) {
        if (s.parts.count != 0) DrawPartFrame(s.parts[0], frame);
        return;
    }
    for (int i = 0; i < s.parts.count; ++i) {
        if (s.textureIds.count == 0) BindSpriteTexture(device2D, -1, -1, 0);
        DrawPartFrame(s.parts[i], frame);
    }
}

void Lumiveil3D::DrawPartFrame(const MeshObjectX& part, int frame) {
    // A frame without a compiled list (a slot still being built, a frame
    // number past the part) has nothing to draw.
    if (frame < 0 || frame >= part.frames.count || frame >= part.displayLists.count) return;
    PushMatrix();
    ComposeModelMatrix();
    MultiplyMatrix(levels[currentLevel].composed);
    DrawDisplayLists(part.displayLists[frame], 1);
    PopMatrix();
}

void Lumiveil3D::ClearPart(MeshObject& part, uint8_t release) {
    part.Clear(release != 0);
}
