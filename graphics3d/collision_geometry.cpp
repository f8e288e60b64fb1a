/*
 * Collision tests on float arrays of xyz points: polygon normal, point-in-polygon by summed
 * angles, sphere-plane classification, and sphere, segment, ray, box and cone tests against
 * triangles or polygons, built on a small Vec3 with guarded normalisation. SphereHitsTriangle
 * chains the plane classification, the angle sum and the edge distances; SegmentHitsPolygon chains
 * the plane sign test, IntersectLinePlane and the angle sum. EdgePoint and SphereHitsTriangle
 * leave their intermediate values in file-scope scratch structs that each later call overwrites.
 */
#include "graphics3d/collision_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Load(const float* p) {
    return {p[0], p[1], p[2]};
}
void Store(float* out, const Vec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(const Vec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(const Vec3& a, const Vec3& b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Guarded normalisation: too short a vector is used as it is.
Vec3 Normalise(const Vec3& v) {
    float s = Dot(v, v);
    // Written as !(s > epsilon) so that a NaN squared length also returns v unchanged.
    if (!(static_cast<double>(s) > kNormaliseEpsilon)) return v;
    float length = std::sqrt(s);
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

float GuardedLength(const Vec3& v) {
    float s = Dot(v, v);
    return static_cast<double>(s) > kNormaliseEpsilon ? std::sqrt(s) : 0.0f;
}

// Scratch of the edge rule and of SphereHitsTriangle.
struct {
    Vec3 direction;
    Vec3 offset;
    float length;
    float t;
} segmentScratch;

struct {
    Vec3 normal;
    float distance;
    int classification;
    Vec3 shift;
    Vec3 projected;
} sphereTriangleScratch;

// Clamped nearest point: with a = (0, 0, 0) and b = (10, 0, 0), p = (4, 3, 0) gives t = 4 and (4,
// 0, 0), while p = (-2, 1, 0) gives a.
Vec3 EdgePoint(const Vec3& a, const Vec3& b, const Vec3& p) {
    segmentScratch.direction = b - a;
    segmentScratch.length = std::sqrt(Dot(segmentScratch.direction, segmentScratch.direction));
    if (static_cast<double>(segmentScratch.length) < kDegenerateLength) return a;
    segmentScratch.direction = Normalise(segmentScratch.direction);
    segmentScratch.offset = p - a;
    segmentScratch.t = Dot(segmentScratch.direction, segmentScratch.offset);
    if (segmentScratch.t <= 0) return a;
    if (segmentScratch.t >= segmentScratch.length) return b;
    return a + segmentScratch.direction * segmentScratch.t;
}

// The plane normal of the first three points, as the sphere and segment
// tests take it: (P2 - P0) x (P1 - P0), normalised.
Vec3 PolygonNormal(const float* points) {
    // With P0 at the origin, P1 = (1, 0, 0) and P2 = (0, 1, 0) this gives (0, 0, -1): points
    // counter-clockwise in the xy plane face negative z.
    Vec3 p0 = Load(points);
    return Normalise(Cross(Load(points + 6) - p0, Load(points + 3) - p0));
}

int EdgesWithin(const Vec3& centre, const float* points, int count, float radius) {
    for (int i = 0; i < count; ++i) {
        Vec3 a = Load(points + 3 * i);
        Vec3 b = Load(points + 3 * ((i + 1) % count));
        Vec3 q = EdgePoint(a, b, centre);
        Vec3 d = centre - q;
        if (std::sqrt(Dot(d, d)) < radius) return 1;
    }
    return 0;
}

}  // namespace

// Sums the angles the edges subtend at the point: inside a convex polygon, in its plane, they add
// to 2π (four right angles at a square's centre), and less outside. Edges whose end lengths
// multiply to no more than kDegenerateLength add nothing.
int PointInPolygon(const float point[3], const float* points, int count) {
    Vec3 p = Load(point);
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        Vec3 a = Load(points + 3 * i) - p;
        Vec3 b = Load(points + 3 * ((i + 1) % count)) - p;
        float m = GuardedLength(a) * GuardedLength(b);
        // Rounding can push the cosine just past +-1, where acos has no value
        // and one NaN would make the whole sum fail.
        if (static_cast<double>(m) > kDegenerateLength)
            sum = sum + std::acos(std::min(1.0f, std::max(-1.0f, Dot(a, b) / m)));
    }
    return sum >= kInsideAngleSum ? 1 : 0;
}

// d is the signed distance n · (centre - planePoint) when normal has unit length; 1 means the
// sphere crosses the plane, 2 that it lies wholly on the normal's side, and 0 covers the rest,
// including d exactly equal to radius.
int ClassifySphereToPlane(const float centre[3], const float normal[3], const float planePoint[3],
                          float radius, float* distance) {
    Vec3 n = Load(normal);
    float d = -Dot(n, Load(planePoint)) + Dot(n, Load(centre));
    *distance = d;
    if (std::fabs(d) < radius) return 1;
    return d > radius ? 2 : 0;
}

int ProjectToScreen(float, float, float, float*, float*, float*) {
    return 0;
}

int UnprojectFromScreen(float, float, float, float*, float*, float*) {
    return 0;
}

// Separating-axis test of the box centre ± h1, h2, h3 against the triangle on 13 axes: three box
// axes, the triangle normal and nine box-axis-by-edge crosses. The box covers projected ± r, with
// r the summed absolute projections of the half-vectors. A zero axis from parallel vectors
// projects everything to 0 and never separates, and touching ranges count as a hit.
int BoxHitsTriangle(const float centre[3], const float h1[3], const float h2[3], const float h3[3],
                    const float p0[3], const float p1[3], const float p2[3]) {
    const Vec3 c = Load(centre);
    const Vec3 h[3] = {Load(h1), Load(h2), Load(h3)};
    const Vec3 p[3] = {Load(p0), Load(p1), Load(p2)};
    const Vec3 e[3] = {p[1] - p[0], p[2] - p[1], p[0] - p[2]};
    Vec3 axes[13] = {h[0], h[1], h[2], Cross(e[0], e[1])};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) axes[4 + 3 * i + j] = Cross(h[i], e[j]);
    for (const Vec3& l : axes) {
        float r = (std::fabs(Dot(h[0], l)) + std::fabs(Dot(h[1], l))) + std::fabs(Dot(h[2], l));
        float projected = Dot(c, l);
        float q0 = Dot(p[0], l), q1 = Dot(p[1], l), q2 = Dot(p[2], l);
        if (std::max(std::max(q0, q1), q2) < projected - r) return 0;
        if (std::min(std::min(q0, q1), q2) > projected + r) return 0;
    }
    return 1;
}

// Meets the infinite line through origin and second with the triangle's plane and returns the
// parameter t, 0 at origin and 1 at second, not limited to that range; a degenerate triangle, a
// parallel line or a point outside gives 0.
float RayHitsTriangle(const float triangle[9], const float origin[3], const float second[3]) {
    Vec3 p0 = Load(triangle);
    Vec3 u = Load(triangle + 3) - p0;
    Vec3 v = Load(triangle + 6) - p0;
    Vec3 n = Cross(u, v);
    if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
    Vec3 o = Load(origin);
    Vec3 d = Load(second) - o;
    float a = Dot(n, o - p0);
    float b = Dot(n, d);
    if (b == 0) return 0;
    float t = -a / b;
    float uu = Dot(u, u), uv = Dot(u, v), vv = Dot(v, v);
    Vec3 w = (o + d * t) - p0;
    float wu = Dot(w, u), wv = Dot(w, v);
    // Equals -|n|² in exact arithmetic, so it is nonzero for the triangles that reach here.
    float denominator = uv * uv - uu * vv;
    float s = (uv * wv - vv * wu) / denominator;
    if (!(s >= 0 && s <= 1)) return 0;
    float r = (uv * wu - uu * wv) / denominator;
    if (!(r >= 0 && s + r <= 1)) return 0;
    return t;
}

// Tests the single cone from apex along axis, with cosHalfAngle the cosine of its half-angle; a
// direction d is inside when a · d >= 0 and (a · d)² >= cos² |d|², which holds as a cone test for
// a unit axis.
int ConeHitsTriangle(const float axis[3], const float apex[3], float cosHalfAngle,
                     const float triangle[9]) {
    const Vec3 a = Load(axis);
    const float cs = cosHalfAngle * cosHalfAngle;
    const Vec3 p0 = Load(triangle);
    const Vec3 e0 = Load(triangle + 3) - p0;
    const Vec3 e1 = Load(triangle + 6) - p0;
    const Vec3 d[3] = {p0 - Load(apex), d[0] + e0, d[0] + e1};
    float p[3] = {0, 0, 0};
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
        float ad = Dot(a, d[i]);
        if (ad >= 0) {
            p[i] = ad * ad - cs * Dot(d[i], d[i]);
            if (p[i] >= 0) return 1;
            mask |= 1 << i;
        }
    }
    struct Edge {
        int startBit, endBit;
        Vec3 e, start;
    };
    const Edge edges[3] = {{1, 2, e0, d[0]}, {1, 4, e1, d[0]}, {2, 4, e1 - e0, d[1]}};
    // Along an edge start + t e the inside measure is c2 t² + 2 c1 t + pStart; with c2 < 0 it
    // peaks at t = c1 / -c2 and is >= 0 there when c1² >= pStart c2. Both ends ahead need the peak
    // in [0, 1]; one end ahead needs it on that end's side and ahead of the apex, which c2 aStart
    // <= c1 adE states.
    for (const Edge& edge : edges) {
        bool startIn = (mask & edge.startBit) != 0;
        bool endIn = (mask & edge.endBit) != 0;
        if (!startIn && !endIn) continue;
        float aStart = Dot(a, edge.start);
        float adE = Dot(a, edge.start + edge.e) - aStart;
        float c2 = adE * adE - cs * Dot(edge.e, edge.e);
        if (!(c2 < 0)) continue;
        float c1 = adE * aStart - cs * Dot(edge.e, edge.start);
        float pStart = aStart * aStart - cs * Dot(edge.start, edge.start);
        bool reaches = c1 * c1 >= pStart * c2;
        if (startIn && endIn) {
            if (c1 >= 0 && c1 <= -c2 && reaches) return 1;
        } else if (endIn) {
            if (c1 <= -c2 && c2 * aStart <= c1 * adE && reaches) return 1;
        } else {
            if (c1 >= 0 && c2 * aStart <= c1 * adE && reaches) return 1;
        }
    }
    // With no vertex ahead of the apex, the whole triangle lies behind it.
    if (mask == 0) return 0;
    // For the axis crossing X = p0 + β e0 + γ e1, u is (X - p0) scaled by n · a, and w gives w1 =
    // β · limit and w0 = -γ · limit, so β >= 0, γ >= 0 and β + γ <= 1 become the sign tests below,
    // flipped when n faces against the axis.
    Vec3 n = Cross(e0, e1);
    float nDotA = Dot(n, a);
    Vec3 u = a * Dot(n, d[0]) - d[0] * nDotA;
    Vec3 w = Cross(n, u);
    float w0 = Dot(w, e0), w1 = Dot(w, e1);
    float limit = nDotA * Dot(n, n);
    // The axis line also pierces triangles behind the apex, where the single
    // cone does not reach: the crossing must lie at or ahead of the apex.
    if (Dot(n, d[0]) * nDotA < 0) return 0;
    if (nDotA >= 0) return (w0 <= 0 && w1 >= 0 && w1 - w0 <= limit) ? 1 : 0;
    return (w0 >= 0 && w1 <= 0 && w1 - w0 >= limit) ? 1 : 0;
}

// Handles count points of a planar polygon: only a sphere crossing the plane can hit, and then it
// does when the centre moved onto the plane lies inside or an edge is closer than radius.
int SphereHitsTriangle(const float* points, const float centre[3], int count, float radius) {
    auto& scratch = sphereTriangleScratch;
    const Vec3 c = Load(centre);
    scratch.normal = PolygonNormal(points);
    float normal[3], planePoint[3] = {points[0], points[1], points[2]};
    Store(normal, scratch.normal);
    scratch.classification =
        ClassifySphereToPlane(centre, normal, planePoint, radius, &scratch.distance);
    if (scratch.classification != 1) return 0;
    scratch.shift = scratch.normal * scratch.distance;
    scratch.projected = c - scratch.shift;
    float projected[3];
    Store(projected, scratch.projected);
    if (PointInPolygon(projected, points, count)) return 1;
    return EdgesWithin(c, points, count, radius);
}

int SegmentHitsPolygon(const float* points, const float segment[6], int count) {
    Vec3 n = PolygonNormal(points);
    float planeD = -Dot(n, Load(points));
    Vec3 a = Load(segment), b = Load(segment + 3);
    float s0 = Dot(n, a) + planeD;
    float s1 = Dot(n, b) + planeD;
    if (!(s0 * s1 < 0)) return 0;
    float normal[3], crossing[3];
    Store(normal, n);
    IntersectLinePlane(crossing, normal, segment, planeD);
    return PointInPolygon(crossing, points, count);
}

// Plane n · x + planeD = 0: n = (0, 0, 1), planeD = -5 and a segment from (0, 0, 0) to (0, 0, 10)
// give num = -5, den = 1 and (0, 0, 5). A parallel line returns its first point, and the crossing
// is not limited to the segment.
void IntersectLinePlane(float out[3], const float normal[3], const float segment[6], float planeD) {
    Vec3 n = Load(normal), a = Load(segment);
    Vec3 direction = Normalise(Load(segment + 3) - a);
    float num = Dot(n, a) + planeD;
    float den = Dot(n, direction);
    Store(out, den == 0 ? a : a + direction * (-num / den));
}

void ClosestPointOnSegment(float out[3], const float a[3], const float b[3], const float point[3]) {
    Store(out, EdgePoint(Load(a), Load(b), Load(point)));
}

int SphereTouchesPolygonEdges(const float point[3], const float* points, int count, float radius) {
    return EdgesWithin(Load(point), points, count, radius);
}
