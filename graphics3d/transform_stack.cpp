// The transform levels: each collects user matrices, a translation,
// rotations and a scale, folded lazily into one composed matrix that starts
// from the parent level's.
#include <cmath>
#include <cstring>

#include "graphics3d/device3d.h"
#include "pipeline/render_state.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr double kShortestAxis = 1e-4;

void SetIdentity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MultiplyInPlace(float composed[16], const float m[16]) {
    float product[16];
    MultiplyMatrices(composed, m, product);
    std::memcpy(composed, product, sizeof product);
}

// composed x the identity with v at elements first, first + step and
// first + 2 step: a translation (12, 1) or a scale (0, 5).
void MultiplyBySparse(float composed[16], const float v[3], int first, int step) {
    float m[16];
    SetIdentity(m);
    for (int c = 0; c < 3; ++c) m[first + c * step] = v[c];
    MultiplyInPlace(composed, m);
}

// Columns 0..2 of the upper 3 x 3 block; the rest is the identity's.
void SetRotationColumns(float m[16], const float c0[3], const float c1[3], const float c2[3]) {
    SetIdentity(m);
    for (int row = 0; row < 3; ++row) {
        m[row] = c0[row];
        m[4 + row] = c1[row];
        m[8 + row] = c2[row];
    }
}

// False when the axis is too short to give a direction.
bool RotationMatrix(const LevelRotation& rotation, float m[16]) {
    float r = rotation.angleDegrees * kDegreesToRadians;
    float s = std::sin(r);
    float c = std::cos(r);
    float x = rotation.axisX, y = rotation.axisY, z = rotation.axisZ;
    if (x == 0 && y == 0 && z != 0) {
        if (z < 0) s = -s;
        const float c0[3] = {c, s, 0}, c1[3] = {-s, c, 0}, c2[3] = {0, 0, 1};
        SetRotationColumns(m, c0, c1, c2);
        return true;
    }
    if (x == 0 && y != 0 && z == 0) {
        if (y < 0) s = -s;
        const float c0[3] = {c, 0, -s}, c1[3] = {0, 1, 0}, c2[3] = {s, 0, c};
        SetRotationColumns(m, c0, c1, c2);
        return true;
    }
    if (x != 0 && y == 0 && z == 0) {
        if (x < 0) s = -s;
        const float c0[3] = {1, 0, 0}, c1[3] = {0, c, s}, c2[3] = {0, -s, c};
        SetRotationColumns(m, c0, c1, c2);
        return true;
    }
    float length = std::sqrt((x * x + y * y) + z * z);
    if (!(static_cast<double>(length) > kShortestAxis)) return false;
    x = x / length;
    y = y / length;
    z = z / length;
    float t = 1 - c;
    const float c0[3] = {c + (x * x) * t, s * z + (x * y) * t, (x * z) * t - s * y};
    const float c1[3] = {(x * y) * t - s * z, c + (y * y) * t, s * x + (y * z) * t};
    const float c2[3] = {s * y + (x * z) * t, (y * z) * t - s * x, c + (z * z) * t};
    SetRotationColumns(m, c0, c1, c2);
    return true;
}

// The level restarts from its parent's matrix, or the identity at level 0.
void RestartLevel(TransformLevel* levels, int current) {
    TransformLevel& level = levels[current];
    if (current > 0)
        std::memcpy(level.composed, levels[current - 1].composed, sizeof level.composed);
    else
        SetIdentity(level.composed);
    level.composedValid = 0;
    level.rotationCount = 0;
    level.matrixCount = 0;
}

// The restarted level with one of its vectors (translation or scale) set;
// the other stays as it was.
void RestartLevelWith(TransformLevel* levels, int current, float (TransformLevel::*field)[3],
                      float x, float y, float z) {
    RestartLevel(levels, current);
    float* v = levels[current].*field;
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void MakeNeutral(TransformLevel& level) {
    level.matrixCount = 0;
    level.rotationCount = 0;
    for (int c = 0; c < 3; ++c) {
        level.scale[c] = 1;
        level.translation[c] = 0;
    }
    level.composedValid = 1;
}

}  // namespace

void MultiplyMatrices(const float a[16], const float b[16], float out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            out[4 * c + row] =
                ((a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1]) + a[8 + row] * b[4 * c + 2]) +
                a[12 + row] * b[4 * c + 3];
}

void Lumiveil3D::ComposeModelMatrix() {
    TransformLevel& level = levels[currentLevel];
    if (level.composedValid != 0) return;
    for (int k = 0; k < level.matrixCount; ++k) MultiplyInPlace(level.composed, level.matrices[k]);
    const float* t = level.translation;
    if (t[0] != 0 || t[1] != 0 || t[2] != 0) MultiplyBySparse(level.composed, t, 12, 1);
    for (int i = level.rotationCount - 1; i >= 0; --i) {
        float m[16];
        if (RotationMatrix(level.rotations[i], m)) MultiplyInPlace(level.composed, m);
    }
    const float* s = level.scale;
    if (s[0] != 1 || s[1] != 1 || s[2] != 1) MultiplyBySparse(level.composed, s, 0, 5);
    level.composedValid = 1;
}

void Lumiveil3D::ResetBaseLevel() {
    MakeNeutral(levels[0]);
    SetIdentity(levels[0].composed);
}

void Lumiveil3D::MultiplyByLevelMatrix() {
    ComposeModelMatrix();
    MultiplyMatrix(levels[currentLevel].composed);
}

void Lumiveil3D::PlaceAt(float x, float y, float z) {
    RestartLevelWith(levels, currentLevel, &TransformLevel::translation, x, y, z);
}

void Lumiveil3D::ResizeBy(float x, float y, float z) {
    RestartLevelWith(levels, currentLevel, &TransformLevel::scale, x, y, z);
}

void Lumiveil3D::TurnAxis(float angleDegrees, float x, float y, float z) {
    TransformLevel& level = levels[currentLevel];
    level.composedValid = 0;
    if (level.rotationCount >= kMaxLevelRotations) return;
    level.rotations[level.rotationCount] = {angleDegrees, x, y, z};
    level.rotationCount += 1;
}

void Lumiveil3D::ApplyMatrix(const float m[16]) {
    TransformLevel& level = levels[currentLevel];
    level.composedValid = 0;
    // A level holds 16 user matrices; a further one is ignored as a 17th
    // rotation is, instead of writing past the level.
    if (level.matrixCount >= kMaxLevelMatrices) return;
    std::memcpy(level.matrices[level.matrixCount], m, sizeof level.matrices[0]);
    level.matrixCount += 1;
}

void Lumiveil3D::SaveTransform() {
    ComposeModelMatrix();
    // Sixteen levels exist: at the top a further save only composes, and
    // drawing goes on with the same placement.
    if (currentLevel >= kTransformLevelCount - 1) return;
    currentLevel += 1;
    TransformLevel& level = levels[currentLevel];
    MakeNeutral(level);
    std::memcpy(level.composed, levels[currentLevel - 1].composed, sizeof level.composed);
}

void Lumiveil3D::RestoreTransform() {
    if (currentLevel > 0)
        currentLevel -= 1;
    else
        ResetBaseLevel();
}
