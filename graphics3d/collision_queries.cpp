// The collision queries of the 3D device: the query shape is taken into
// each part's own space by the rigid inverse of the current model matrix,
// rejected early against the frame's bounding sphere and then tested
// triangle by triangle.
#include <cmath>
#include <cstring>

#include "graphics3d/collision_geometry.h"
#include "graphics3d/device3d.h"

namespace {

// Converts the cone half-angle from degrees to radians, so 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// Written by every query and read by nothing else: not reentrant.
float inverseScratch[16];
// ToObjectSpace uses this as its in-place buffer, because TransformPoint overwrites the array it
// is given.
float transformedPoint[3];

struct Vec3 {
    float x, y, z;
};

Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const Vec3& a, const Vec3& b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}
// Returns the squared distance without a square root, so callers compare it against a squared
// reach.
float SquaredDistance(const Vec3& a, const float b[3]) {
    Vec3 d = a - Vec3{b[0], b[1], b[2]};
    return Dot(d, d);
}

// Guarded normalisation: too short a vector is used as it is.
Vec3 Normalise(const Vec3& v) {
    float s = Dot(v, v);
    // The negated test also catches a NaN length, which returns the vector unchanged. A zero
    // vector also comes back as zero. For (3,4,0), s is 25 and the result is (0.6,0.8,0).
    if (!(static_cast<double>(s) > kNormaliseEpsilon)) return v;
    float length = std::sqrt(s);
    return {v.x / length, v.y / length, v.z / length};
}

// Only valid after PrepareQuery has filled inverseScratch. Translation is applied, so this maps
// points only; callers form directions as differences of two mapped points.
Vec3 ToObjectSpace(const Vec3& p) {
    transformedPoint[0] = p.x;
    transformedPoint[1] = p.y;
    transformedPoint[2] = p.z;
    TransformPoint(inverseScratch, transformedPoint);
    return {transformedPoint[0], transformedPoint[1], transformedPoint[2]};
}

// Reads the three consecutive vertices starting at first, keeping only positions. Callers keep
// first + 2 below the triangle count.
void TrianglePoints(const MeshFrame& frame, int first, float out[9]) {
    for (int v = 0; v < 3; ++v) {
        const Vertex3D& p = frame.triangles[first + v];
        out[3 * v] = p.x;
        out[3 * v + 1] = p.y;
        out[3 * v + 2] = p.z;
    }
}

// Ahead beats behind; among each, the crossing nearest the origin.
struct NearestCrossing {
    // Zero means "no crossing yet". A crossing at exactly t = 0 cannot be told apart from the zero
    // that RayHitsTriangle returns for none.
    float ahead = 0;
    float behind = 0;

    void Take(float t) {
        // Take(3), Take(-1), Take(2), Take(-4) leaves ahead 2 and behind -1, and Result gives 2. A
        // NaN fails both tests and is ignored.
        if (t > 0 && (ahead == 0 || t < ahead)) ahead = t;
        if (t < 0 && (behind == 0 || t > behind)) behind = t;
    }
    float Result() const { return ahead != 0 ? ahead : behind; }
};

// Whether the infinite cone can reach the sphere at all. It errs towards yes
// (a margin for rounding, and no skipping at 90 degrees or more), so that
// only parts the cone cannot touch are skipped.
bool ConeMayReachSphere(const Vec3& apex, const Vec3& axis, float halfAngle, const float centre[3],
                        float radius) {
    double angle = std::fabs(static_cast<double>(halfAngle));
    // A half-angle of 90 degrees or more, or NaN, can reach anything, so it is never skipped.
    if (!(angle < M_PI / 2)) return true;
    double u[3] = {axis.x, axis.y, axis.z};
    double axisLength = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A zero or NaN axis gives no direction to test against.
    if (!(axisLength > 0)) return true;
    double v[3] = {centre[0] - apex.x, centre[1] - apex.y, centre[2] - apex.z};
    // The component of the centre offset along the axis, divided by the axis length so a non-unit
    // axis still measures true distance.
    double along = (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / axisLength;
    double distance2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // fmax keeps rounding from producing the square root of a small negative number.
    double across = std::sqrt(std::fmax(0.0, distance2 - along * along));
    // In the plane of the axis and the centre: the cone is the wedge
    // across <= along x tan(angle), along >= 0.
    double s = std::sin(angle), c = std::cos(angle);
    // If the centre lies where the apex is the nearest point of the cone, the gap is the distance
    // to the apex. Otherwise it is the signed distance to the cone's edge line, negative inside
    // the cone. At 45 degrees with along 0 and across 10, the gap is about 7.07, so a radius of 5
    // is rejected.
    double gap = along * c + across * s < 0 ? std::sqrt(distance2) : across * c - along * s;
    // The rounding margin grows with the radius and the distance; in the example above it is 1e-4
    // x 16.
    return gap <= radius + 1e-4 * (1.0 + radius + std::sqrt(distance2));
}

}  // namespace

// Column-major, with the translation in m[12..14], as TransformPoint reads it. The upper 3x3 is
// transposed and the translation becomes -R^T t, which is the inverse only when that 3x3 is a pure
// rotation. The copy is needed because m is rewritten in place.
void InvertRigidMatrix(float m[16]) {
    const float a[16] = {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                         m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
    m[0] = a[0];
    m[1] = a[4];
    m[2] = a[8];
    m[4] = a[1];
    m[5] = a[5];
    m[6] = a[9];
    m[8] = a[2];
    m[9] = a[6];
    m[10] = a[10];
    m[3] = m[7] = m[11] = 0;
    m[15] = 1;
    // With an identity rotation and translation (1,2,3), this gives (-1,-2,-3).
    m[12] = (-(a[12] * a[0]) - a[13] * a[1]) - a[14] * a[2];
    m[13] = (-(a[12] * a[4]) - a[13] * a[5]) - a[14] * a[6];
    m[14] = (-(a[12] * a[8]) - a[13] * a[9]) - a[14] * a[10];
}

void TransformPoint(const float m[16], float p[3]) {
    const float x = p[0], y = p[1], z = p[2];
    // Computes R p + t. The last row (m[3], m[7], m[11], m[15]) is never read. x, y and z are
    // copied first because p is overwritten.
    for (int r = 0; r < 3; ++r) p[r] = ((x * m[r] + y * m[4 + r]) + z * m[8 + r]) + m[12 + r];
}

namespace {

// The frame the query tests, with inverseScratch made from the current
// model matrix; null when the part has no such frame or no triangle in it.
const MeshFrame* PrepareQuery(Lumiveil3D& device, const MeshObjectX* part, int frame) {
    // The unsigned comparison also rejects negative frames, since -1 becomes a huge value.
    if (static_cast<unsigned>(frame) >= static_cast<unsigned>(part->frames.count)) return nullptr;
    const MeshFrame& f = part->frames[frame];
    if (f.triangles.count < 3) return nullptr;
    // The model matrix in effect at call time is composed, just as DrawPartFrame composes it, so
    // the query tests the object where it would be drawn.
    device.ComposeModelMatrix();
    std::memcpy(inverseScratch, device.levels[device.currentLevel].composed, sizeof inverseScratch);
    InvertRigidMatrix(inverseScratch);
    return &f;
}

}  // namespace

int Lumiveil3D::BoxHitsPart(const MeshObjectX* part, int frame, const float centre[3],
                            const float axisA[3], const float axisB[3], const float axisC[3]) {
    const MeshFrame* f = PrepareQuery(*this, part, frame);
    if (f == nullptr) return 0;
    const Vec3 c{centre[0], centre[1], centre[2]};
    const Vec3 axes[3] = {{axisA[0], axisA[1], axisA[2]},
                          {axisB[0], axisB[1], axisB[2]},
                          {axisC[0], axisC[1], axisC[2]}};
    const Vec3 local = ToObjectSpace(c);
    // The length of the summed half-axes equals the corner distance when the axes are
    // perpendicular. For HITBOX width 2 and height 4, the sum is (1,2,1) and the length is about
    // 2.449.
    const Vec3 diagonal = (axes[0] + axes[1]) + axes[2];
    const float reach = std::sqrt(Dot(diagonal, diagonal)) + f->radius;
    if (SquaredDistance(local, f->centre) > reach * reach) return 0;
    float h[3][3];
    for (int a = 0; a < 3; ++a) {
        // Subtracting the mapped centre cancels the translation, leaving each half-axis rotated
        // into object space.
        const Vec3 end = ToObjectSpace(c + axes[a]) - local;
        h[a][0] = end.x;
        h[a][1] = end.y;
        h[a][2] = end.z;
    }
    const float localCentre[3] = {local.x, local.y, local.z};
    // The i + 2 test drops a trailing incomplete triangle.
    for (int i = 0; i + 2 < f->triangles.count; i += 3) {
        float t[9];
        TrianglePoints(*f, i, t);
        if (BoxHitsTriangle(localCentre, h[0], h[1], h[2], t, t + 3, t + 6)) return 1;
    }
    return 0;
}

int Lumiveil3D::SphereHitsPart(const MeshObjectX* part, int frame, float radius, float x, float y,
                               float z) {
    const MeshFrame* f = PrepareQuery(*this, part, frame);
    if (f == nullptr) return 0;
    const Vec3 local = ToObjectSpace({x, y, z});
    const float reach = radius + f->radius;
    if (reach * reach < SquaredDistance(local, f->centre)) return 0;
    const Vertex3D& first = f->triangles[0];
    const float firstPoint[3] = {first.x, first.y, first.z};
    // If the first vertex lies inside the sphere, the part is hit without testing any triangle.
    if (radius * radius >= SquaredDistance(local, firstPoint)) return 1;
    const float localCentre[3] = {local.x, local.y, local.z};
    for (int i = 0; i + 2 < f->triangles.count; i += 3) {
        float t[9];
        TrianglePoints(*f, i, t);
        // Each triangle is passed as a convex polygon of three points.
        if (SphereHitsTriangle(t, localCentre, 3, radius)) return 1;
    }
    return 0;
}

float Lumiveil3D::RayDistanceToPart(const MeshObjectX* part, int frame, float ox, float oy,
                                    float oz, float dx, float dy, float dz) {
    const MeshFrame* f = PrepareQuery(*this, part, frame);
    if (f == nullptr) return 0;
    const Vec3 origin{ox, oy, oz};
    // The second point is one world unit along the direction, so the returned parameter is a
    // distance when the matrix is rigid. A zero direction makes both points the same.
    const Vec3 second = origin + Normalise({dx, dy, dz});
    const Vec3 o = ToObjectSpace(origin);
    const Vec3 q = ToObjectSpace(second);
    const float localOrigin[3] = {o.x, o.y, o.z};
    const float localSecond[3] = {q.x, q.y, q.z};
    NearestCrossing nearest;
    for (int i = 0; i + 2 < f->triangles.count; i += 3) {
        float t[9];
        TrianglePoints(*f, i, t);
        // Misses return 0, which Take ignores. Result stays 0 when nothing is crossed.
        nearest.Take(RayHitsTriangle(t, localOrigin, localSecond));
    }
    return nearest.Result();
}

float Lumiveil3D::ConeHitsPart(const MeshObjectX* part, int frame, float apexX, float apexY,
                               float apexZ, float axisX, float axisY, float axisZ,
                               float halfAngleDegrees) {
    const MeshFrame* f = PrepareQuery(*this, part, frame);
    if (f == nullptr) return 0.0f;
    const float halfAngle = halfAngleDegrees * kDegreesToRadians;
    const Vec3 apex{apexX, apexY, apexZ};
    const Vec3 u = Normalise({axisX, axisY, axisZ});
    const Vec3 localApex = ToObjectSpace(apex);
    // The axis is mapped as the difference of two mapped points, so the translation cancels.
    const Vec3 localAxis = ToObjectSpace(apex + u) - localApex;
    if (!ConeMayReachSphere(localApex, localAxis, halfAngle, f->centre, f->radius)) return 0.0f;
    // The triangle test takes the cosine of the half-angle rather than the angle itself.
    const float cosine = std::cos(halfAngle);
    const float axis[3] = {localAxis.x, localAxis.y, localAxis.z};
    const float apexPoint[3] = {localApex.x, localApex.y, localApex.z};
    for (int i = 0; i + 2 < f->triangles.count; i += 3) {
        float t[9];
        TrianglePoints(*f, i, t);
        if (ConeHitsTriangle(axis, apexPoint, cosine, t)) return 1.0f;
    }
    return 0.0f;
}

int Lumiveil3D::BoxHitsObject(int slot, int frame, const float centre[3], const float axisA[3],
                              const float axisB[3], const float axisC[3]) {
    // The slot is not checked here; the HIT commands check it with ValidSlot first. Each part
    // calls PrepareQuery and so composes the matrix again.
    const GrowList<MeshObjectX>& parts = slots[slot].parts;
    for (int i = 0; i < parts.count; ++i)
        if (BoxHitsPart(&parts[i], frame, centre, axisA, axisB, axisC)) return 1;
    return 0;
}

int Lumiveil3D::SphereHitsObject(int slot, int frame, float radius, float x, float y, float z) {
    const GrowList<MeshObjectX>& parts = slots[slot].parts;
    for (int i = 0; i < parts.count; ++i)
        if (SphereHitsPart(&parts[i], frame, radius, x, y, z)) return 1;
    return 0;
}

float Lumiveil3D::RayDistanceToObject(int slot, int frame, float ox, float oy, float oz, float dx,
                                      float dy, float dz) {
    const GrowList<MeshObjectX>& parts = slots[slot].parts;
    NearestCrossing nearest;
    // The parts are combined by the same rule as the triangles, so a crossing ahead in any part
    // beats every crossing behind.
    for (int i = 0; i < parts.count; ++i)
        nearest.Take(RayDistanceToPart(&parts[i], frame, ox, oy, oz, dx, dy, dz));
    return nearest.Result();
}

float Lumiveil3D::ConeHitsObject(int slot, int frame, float apexX, float apexY, float apexZ,
                                 float axisX, float axisY, float axisZ, float halfAngleDegrees) {
    const GrowList<MeshObjectX>& parts = slots[slot].parts;
    for (int i = 0; i < parts.count; ++i)
        if (ConeHitsPart(&parts[i], frame, apexX, apexY, apexZ, axisX, axisY, axisZ,
                         halfAngleDegrees) != 0.0f)
            return 1.0f;
    return 0.0f;
}
