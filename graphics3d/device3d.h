// The 3D scene device: 4096 object slots of meshes, the transform stack that
// places them, the camera and the few settings of the 3D commands. One
// instance, created at start-up after the 2D device and never destroyed.
//
// Slot and frame numbers are the callers' to keep in range (0..4095, below
// the part's frame count); the drawing and building operations trust them.
#pragma once

#include <cstdint>

#include "graphics3d/mesh_object.h"
#include "runtime/grow_list.h"

class OpenGLLumiveil;

constexpr int kObjectSlotCount = 4096;
constexpr int kTransformLevelCount = 16;
constexpr int kMaxLevelRotations = 16;
constexpr int kMaxLevelMatrices = 16;

struct ObjectSlot {
    ObjectSlot() = default;
    ObjectSlot(const ObjectSlot&) = default;
    ObjectSlot& operator=(const ObjectSlot&) = default;
    ~ObjectSlot() { Clear(); }
    void Clear();

    uint8_t loaded = 0;
    uint8_t multiPart = 0;  // from a bundle: every part is drawn
    GrowList<MeshObjectX> parts;
    GrowList<int> textureIds;  // only the count is used
};

// Room for n parts; the count stays as it was.
void ResizeParts(GrowList<MeshObjectX>& parts, int n);

struct LevelRotation {
    float angleDegrees;
    float axisX, axisY, axisZ;
};

// Matrices are column-major: element [column * 4 + row].
struct TransformLevel {
    int matrixCount;
    int rotationCount;
    LevelRotation rotations[kMaxLevelRotations];
    float scale[3];
    float translation[3];
    float matrices[kMaxLevelMatrices][16];
    float composed[16];  // the base, and once composed the model matrix
    int composedValid;
};

// The inverse of a rotation plus translation: the 3 x 3 block transposed
// and the translation turned back. A scale is not undone.
void InvertRigidMatrix(float m[16]);
// p := m (p, 1).
void TransformPoint(const float m[16], float p[3]);

// a x b, b acting on a vertex first, summed in single precision in the
// order of the columns.
void MultiplyMatrices(const float a[16], const float b[16], float out[16]);

class Lumiveil3D {
  public:
    explicit Lumiveil3D(OpenGLLumiveil* device);
    virtual ~Lumiveil3D();
    Lumiveil3D(const Lumiveil3D&) = delete;
    Lumiveil3D& operator=(const Lumiveil3D&) = delete;

    void Begin3D(float nearPlane, float farPlane, float fovDegrees);
    void SetCamera(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ);
    void SetUpVector(float x, float y, float z);
    void SetCullMode(int mode);
    void StorePair(float a, float b);
    void SetFrameFlag(uint8_t value);
    void ClearDepthBuffer();
    void DrawObject(int slot, int frame, int unused1 = 0, int unused2 = 0, int unused3 = 0);
    void DrawPartFrame(const MeshObjectX& part, int frame);
    void ClearPart(MeshObject& part, uint8_t release);

    // Transform stack.
    void ComposeModelMatrix();
    void ResetBaseLevel();
    void MultiplyByLevelMatrix();
    void PlaceAt(float x, float y, float z);
    void ResizeBy(float x, float y, float z);
    void TurnAxis(float angleDegrees, float x, float y, float z);
    void ApplyMatrix(const float m[16]);
    void SaveTransform();
    void RestoreTransform();

    // Building an object vertex by vertex.
    void BeginObject(int slot, int kind);
    void AddVertex(float x, float y, float z, float u, float v, uint32_t colour);
    void AddPrimitiveSwitch(int kind);
    void EndObject();

    // Collision queries: the shape in world space against the slot's meshes
    // in the frame, placed by the current transform level. Box, sphere and
    // cone answer 1 on a touch; the ray answers the signed distance to the
    // nearest crossing, ahead preferred over behind, 0 for none. A frame
    // number outside a part makes that part miss.
    int BoxHitsObject(int slot, int frame, const float centre[3], const float axisA[3],
                      const float axisB[3], const float axisC[3]);
    int BoxHitsPart(const MeshObjectX* part, int frame, const float centre[3], const float axisA[3],
                    const float axisB[3], const float axisC[3]);
    int SphereHitsObject(int slot, int frame, float radius, float x, float y, float z);
    int SphereHitsPart(const MeshObjectX* part, int frame, float radius, float x, float y, float z);
    float RayDistanceToObject(int slot, int frame, float ox, float oy, float oz, float dx, float dy,
                              float dz);
    float RayDistanceToPart(const MeshObjectX* part, int frame, float ox, float oy, float oz,
                            float dx, float dy, float dz);
    float ConeHitsObject(int slot, int frame, float apexX, float apexY, float apexZ, float axisX,
                         float axisY, float axisZ, float halfAngleDegrees);
    float ConeHitsPart(const MeshObjectX* part, int frame, float apexX, float apexY, float apexZ,
                       float axisX, float axisY, float axisZ, float halfAngleDegrees);

    // Hooks the commands call; this device draws nothing for them.
    void ByteArrayHook(const uint8_t*) {}
    void ColorRangeHook(uint32_t, int, float) {}
    void NineValuesHook(int, uint32_t, float, float, float, float, float, float, float, int) {}
    void VectorHook(float, float, float) {}
    void DrawDotHook(const float[3], uint32_t, float) {}
    void DrawLineHook(const float[3], const float[3], uint32_t) {}
    void DrawSphereHook(float, float, float, float, uint32_t, int) {}
    void DrawBoxHook(const float[3], const float[3], const float[3], const float[3], uint32_t,
                     int) {}
    void IntPairHook(int, uint32_t) {}

    GrowList<ObjectSlot> slots;
    uint8_t frameFlag;
    uint8_t cullState = 0;
    TransformLevel levels[kTransformLevelCount] = {};
    int currentLevel;
    float storedPair[2] = {0, 0};
    uint8_t userFlag = 0;
    OpenGLLumiveil* device2D;
    float upVector[3] = {0, 1, 0};
    float eye[3] = {0, 0, 0};
    float target[3] = {0, 0, 0};
    float nearPlane = 0, farPlane = 0;
    int normalsMode;
};

extern Lumiveil3D* device3D;
extern int selectedTextures[2];  // sprites of USETEXTURES3D, -1 for none
extern int textureMode;
extern int currentBuildSlot;  // -1 while no object is being built
