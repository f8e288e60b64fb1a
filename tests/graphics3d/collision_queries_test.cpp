// Collision queries of whole slots under a placed model matrix, against a
// brute-force oracle in double precision that works in world space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "device3d_fixture.h"
#include "graphics3d/collision_geometry.h"
#include "graphics3d/commands3d.h"
#include "graphics3d/mesh_packing.h"

namespace {

using V = std::array<double, 3>;
using Triangle = std::array<V, 3>;

V Sub(const V& a, const V& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
V Add(const V& a, const V& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
V Scale(const V& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const V& a, const V& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
V Cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const V& a) {
    return std::sqrt(Dot(a, a));
}

// Closest point of a triangle to p (the Voronoi-region walk).
V ClosestOnTriangle(const V& p, const Triangle& t) {
    // Each test finds which Voronoi region of the triangle holds p: a vertex, an edge, or the
    // face.
    const V &a = t[0], &b = t[1], &c = t[2];
    V ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // p projects before a along both edges from a, so a is nearest.
    if (d1 <= 0 && d2 <= 0) return a;
    V bp = Sub(p, b);
    double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    double vc = d1 * d4 - d3 * d2;
    // p lies beyond edge ab but not past either end; d1 / (d1 - d3) is its parameter along ab.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Scale(ab, d1 / (d1 - d3)));
    V cp = Sub(p, c);
    double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Scale(ac, d2 / (d2 - d6)));
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return Add(b, Scale(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    // In the face region vb and vc, normalised by their sum with va, are the barycentric weights
    // of b and c.
    double denom = 1 / (va + vb + vc);
    return Add(a, Add(Scale(ab, vb * denom), Scale(ac, vc * denom)));
}

// Largest separation of box and triangle over the separating axes: above 0
// apart, below 0 overlapping.
double BoxTriangleSeparation(const V& centre, const std::array<V, 3>& h, const Triangle& t) {
    // Crosses of pairs of half axes give the box face normals for any axis lengths. These, the
    // triangle normal and the nine axis-edge crosses form the candidate axes.
    std::vector<V> axes = {Cross(h[1], h[2]), Cross(h[2], h[0]), Cross(h[0], h[1]),
                           Cross(Sub(t[1], t[0]), Sub(t[2], t[0]))};
    for (const V& e : h)
        for (int i = 0; i < 3; ++i) axes.push_back(Cross(e, Sub(t[(i + 1) % 3], t[i])));
    double worst = -1e30;
    for (V n : axes) {
        double length = Length(n);
        if (length < 1e-9) continue;
        n = Scale(n, 1 / length);
        // reach is the box's half width when projected on the unit axis n.
        double reach = std::fabs(Dot(h[0], n)) + std::fabs(Dot(h[1], n)) + std::fabs(Dot(h[2], n));
        double low = 1e30, high = -1e30;
        for (const V& p : t) {
            low = std::min(low, Dot(p, n));
            high = std::max(high, Dot(p, n));
        }
        double c = Dot(centre, n);
        // The first term is positive when the triangle lies wholly on the +n side of the box, the
        // second when it lies wholly on the -n side. The largest over all axes is the separation.
        worst = std::max(worst, std::max(low - (c + reach), (c - reach) - high));
    }
    return worst;
}

// The signed distance along the unit direction at which the line crosses
// the triangle; false when it misses or grazes an edge too closely to say.
struct Crossing {
    bool clear;  // far enough from the edges to decide
    bool hit;
    double t;
};
// Moller-Trumbore with a unit direction, so t is a distance in world units.
Crossing LineCrossesTriangle(const V& origin, const V& unit, const Triangle& tri) {
    V e1 = Sub(tri[1], tri[0]), e2 = Sub(tri[2], tri[0]);
    V p = Cross(unit, e2);
    double det = Dot(e1, p);
    // A line nearly parallel to the plane is treated as undecidable, not as a miss.
    if (std::fabs(det) < 1e-6) return {false, false, 0};
    V s = Sub(origin, tri[0]);
    double u = Dot(s, p) / det;
    V q = Cross(s, e1);
    double v = Dot(unit, q) / det;
    double t = Dot(e2, q) / det;
    double edge = std::min({u, v, 1 - u - v});
    // The smallest barycentric coordinate near 0 means the line passes close to an edge. A hit
    // needs all three coordinates positive.
    if (std::fabs(edge) < 1e-4) return {false, false, 0};
    return {true, edge > 0, t};
}

// A rotation by degrees about an axis, then a move, as PLACEAT and TURNAXIS
// place a level.
struct Placement {
    V move;
    double degrees;
    V axis;

    V Apply(const V& p) const {
        V k = Scale(axis, 1 / Length(axis));
        double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
        // Rodrigues' rotation formula: p cos a + (k x p) sin a + k (k . p)(1 - cos a), with k the
        // unit axis.
        V rotated = Add(Add(Scale(p, c), Scale(Cross(k, p), s)), Scale(k, Dot(k, p) * (1 - c)));
        return Add(rotated, move);
    }
};

class CollisionQueryTest : public Device3DTest {
  protected:
    // One part per list of triangles, one frame each, with its bounds.
    static void PutParts(int slot, const std::vector<std::vector<Triangle>>& parts) {
        // Rebuilds the slot from nothing. Each part gets a single frame whose triangles are stored
        // as three consecutive vertices, and the part's bounds are computed once that frame is in
        // place.
        ObjectSlot& s = device3D->slots[slot];
        s.Clear();
        ResizeParts(s.parts, static_cast<int>(parts.size()));
        s.parts.count = static_cast<int>(parts.size());
        for (size_t i = 0; i < parts.size(); ++i) {
            MeshFrame frame;
            for (const Triangle& t : parts[i])
                for (const V& p : t) {
                    Vertex3D v;
                    v.x = static_cast<float>(p[0]);
                    v.y = static_cast<float>(p[1]);
                    v.z = static_cast<float>(p[2]);
                    frame.triangles.Append(v);
                }
            s.parts[static_cast<int>(i)].frames.Append(frame);
            ComputeFrameBounds(s.parts[static_cast<int>(i)]);
        }
        s.loaded = 1;
        s.multiPart = parts.size() > 1 ? 1 : 0;
    }
    static void Place(const Placement& placement) {
        PLACEAT(placement.move[0], placement.move[1], placement.move[2]);
        TURNAXIS(placement.degrees, placement.axis[0], placement.axis[1], placement.axis[2]);
    }
};

// Right triangle with legs of 10 at the origin in the plane z = 0.
const Triangle kCorner = {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}};

Triangle CornerAt(double z) {
    return {{{0, 0, z}, {10, 0, z}, {0, 10, z}}};
}

TEST_F(CollisionQueryTest, CornerTriangleBoundsAndBoxes) {
    PutParts(1, {{kCorner}});
    const MeshFrame& frame = device3D->slots[1].parts[0].frames[0];
    // The centre is the vertex centroid (10/3, 10/3). The radius reaches the farthest vertex (10,
    // 0, 0): sqrt((20/3)^2 + (10/3)^2) = 7.454.
    EXPECT_NEAR(frame.centre[0], 3.333, 1e-3);
    EXPECT_NEAR(frame.centre[1], 3.333, 1e-3);
    EXPECT_NEAR(frame.radius, 7.454, 1e-3);
    const float a[3] = {3, 0, 0}, b[3] = {0, 3, 0}, c[3] = {0, 0, 0.1f};
    // A box centred at x = 11.5 with half axes 3, 3 and 0.1 spans x from 8.5 to 14.5, covering the
    // vertex (10, 0, 0).
    const float touching[3] = {11.5f, 0, 0};
    EXPECT_EQ(device3D->BoxHitsObject(1, 0, touching, a, b, c), 1);
    const float far[3] = {30, 30, 0};
    const float unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(device3D->BoxHitsObject(1, 0, far, unit[0], unit[1], unit[2]), 0);
    // The slot holds only frame 0, so frame 1 and frame -1 give no hit from any query.
    for (int frameNumber : {1, -1}) {
        EXPECT_EQ(device3D->BoxHitsObject(1, frameNumber, touching, a, b, c), 0);
        EXPECT_EQ(device3D->SphereHitsObject(1, frameNumber, 100, 0, 0, 0), 0);
        EXPECT_EQ(device3D->RayDistanceToObject(1, frameNumber, 2, 2, 5, 0, 0, -1), 0.0f);
    }
    // Exactly through the first vertex: accepted before any triangle test.
    EXPECT_EQ(device3D->SphereHitsObject(1, 0, 5, 3, 4, 0), 1);
}

TEST_F(CollisionQueryTest, RaysTakeTheNearestCrossingAheadElseBehind) {
    // Four copies of the corner triangle at z = 0, -4, 3 and 8.
    PutParts(1, {{CornerAt(0), CornerAt(-4), CornerAt(3), CornerAt(8)}});
    struct Case {
        float origin[3], direction[3];
        float distance;
    };
    // Going down from z = 5, the nearest crossing is z = 3 at 2. Going up from z = 10, nothing is
    // ahead, so the nearest behind, z = 8, gives -2. From z = 0, the crossing at the origin is not
    // taken and z = -4 gives 4. Steps of length 5 give the same distances, so the direction is
    // normalised. A zero direction, or a point outside the triangle in x and y, gives 0.
    const Case cases[] = {
        {{2, 2, 5}, {0, 0, -1}, 2},   {{2, 2, 10}, {0, 0, 1}, -2}, {{2, 2, 0}, {0, 0, -1}, 4},
        {{2, 2, 5}, {0, 0, -5}, 2},   {{2, 2, 10}, {0, 0, 5}, -2}, {{2, 2, 5}, {0, 0, 0}, 0},
        {{20, 20, 5}, {0, 0, -1}, 0},
    };
    for (const Case& c : cases) {
        // One number records both the origin height and the direction for the failure message.
        SCOPED_TRACE(c.origin[2] + 100 * c.direction[2]);
        EXPECT_NEAR(device3D->RayDistanceToObject(1, 0, c.origin[0], c.origin[1], c.origin[2],
                                                  c.direction[0], c.direction[1], c.direction[2]),
                    c.distance, 1e-5);
    }
    PutParts(2, {{CornerAt(0)}, {CornerAt(-4)}});
    const MeshObjectX* parts = device3D->slots[2].parts.items;
    // Part 0 lies only behind the origin (-2), part 1 only ahead (2). The object answer takes the
    // crossing ahead over the one behind.
    EXPECT_NEAR(device3D->RayDistanceToPart(&parts[0], 0, 2, 2, -2, 0, 0, -1), -2, 1e-5);
    EXPECT_NEAR(device3D->RayDistanceToPart(&parts[1], 0, 2, 2, -2, 0, 0, -1), 2, 1e-5);
    EXPECT_NEAR(device3D->RayDistanceToObject(2, 0, 2, 2, -2, 0, 0, -1), 2, 1e-5);
    EXPECT_EQ(HITRAY(2, 0, 50, 50, 0, 0, 0, 1), 0.0);
}

TEST_F(CollisionQueryTest, QueriesFollowTheModelMatrix) {
    PutParts(1, {{kCorner}});
    // Rotating 90 degrees about z and moving 100 along x puts the vertices at (100, 0, 0), (100,
    // 10, 0) and (90, 0, 0). (98, 2) is inside, so a unit sphere 0.5 above hits and one 2.5 above
    // misses.
    Place({{100, 0, 0}, 90, {0, 0, 1}});
    EXPECT_EQ(device3D->SphereHitsObject(1, 0, 1, 98, 2, 0.5f), 1);
    EXPECT_EQ(device3D->SphereHitsObject(1, 0, 1, 98, 2, 2.5f), 0);
    // With no rotation the triangle spans x from 100 to 110. The cone results hold only if this
    // placement replaces the previous one rather than adding to it.
    Place({{100, 0, 0}, 0, {0, 0, 1}});
    EXPECT_EQ(device3D->ConeHitsObject(1, 0, 102, 2, 5, 0, 0, -1, 10), 1.0f);
    EXPECT_EQ(device3D->ConeHitsObject(1, 0, 2, 2, 5, 0, 0, -1, 10), 0.0f);
}

// Random rigid placements, triangles and shapes; cases too close to a
// boundary for single precision to decide are left out.
TEST_F(CollisionQueryTest, AgreesWithBruteForceInWorldSpace) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(-1, 1);
    auto point = [&](double size) {
        return V{size * unit(random), size * unit(random), size * unit(random)};
    };
    int decided[3] = {0, 0, 0}, hits[3] = {0, 0, 0};
    for (int round = 0; round < 300; ++round) {
        // One to three parts, each with three triangles whose vertices lie within 3 of a base
        // point within 6 of the origin.
        std::vector<std::vector<Triangle>> parts(1 + round % 3);
        for (auto& part : parts)
            for (int i = 0; i < 3; ++i) {
                V base = point(6);
                part.push_back({{Add(base, point(3)), Add(base, point(3)), Add(base, point(3))}});
            }
        PutParts(1, parts);
        Placement placement{point(20), 360 * unit(random), point(1)};
        // Near-zero axes are skipped, since the rotation needs a normalised axis.
        if (Length(placement.axis) < 0.1) continue;
        Place(placement);
        std::vector<Triangle> world;
        for (const auto& part : parts)
            for (const Triangle& t : part)
                world.push_back(
                    {{placement.Apply(t[0]), placement.Apply(t[1]), placement.Apply(t[2])}});
        // The model origin maps to the move, so probes are centred near the placed object.
        V centreOfMass = placement.Apply({0, 0, 0});

        for (int probe = 0; probe < 10; ++probe) {
            // Sphere.
            V c = Add(centreOfMass, point(8));
            double r = 0.5 + 4 * std::fabs(unit(random));
            double nearest = 1e30;
            for (const Triangle& t : world)
                nearest = std::min(nearest, Length(Sub(ClosestOnTriangle(c, t), c)));
            // Spheres whose nearest triangle lies within 1e-3 of the radius are not checked.
            if (std::fabs(nearest - r) > 1e-3) {
                decided[0] += 1;
                hits[0] += nearest < r;
                EXPECT_EQ(HITSPHERE(1, 0, r, c[0], c[1], c[2]), nearest < r ? 1.0 : 0.0)
                    << "sphere round " << round;
            }
            // Upright box, as HITBOX makes it.
            double w = 0.5 + 9 * std::fabs(unit(random)), h = 0.5 + 9 * std::fabs(unit(random));
            // Width w along x and z, height h along y.
            std::array<V, 3> half = {V{w / 2, 0, 0}, V{0, 0, w / 2}, V{0, h / 2, 0}};
            double separation = 1e30;
            for (const Triangle& t : world)
                separation = std::min(separation, BoxTriangleSeparation(c, half, t));
            if (std::fabs(separation) > 1e-3) {
                decided[1] += 1;
                hits[1] += separation < 0;
                EXPECT_EQ(HITBOX(1, 0, c[0], c[1], c[2], w, h), separation < 0 ? 1.0 : 0.0)
                    << "box round " << round;
            }
            // Ray.
            // Every other ray aims near a triangle.
            const Triangle& aim = world[static_cast<size_t>(probe) % world.size()];
            // Even probes use a random direction; odd probes aim from c toward the aimed
            // triangle's centroid, shifted by up to 1.
            V d = probe % 2 == 0
                      ? point(3)
                      : Sub(Add(Scale(Add(Add(aim[0], aim[1]), aim[2]), 1.0 / 3), point(1)), c);
            // This continue ends the probe; the ray is its last query.
            if (Length(d) < 0.1) continue;
            V u = Scale(d, 1 / Length(d));
            double ahead = 0, behind = 0;
            bool clear = true;
            for (const Triangle& t : world) {
                Crossing x = LineCrossesTriangle(c, u, t);
                // A crossing within 1e-3 of c could land on either side, so it spoils the probe
                // like an edge graze does.
                clear = clear && x.clear && (!x.hit || std::fabs(x.t) > 1e-3);
                if (!x.hit) continue;
                // 0 marks no crossing found yet.
                if (x.t > 0 && (ahead == 0 || x.t < ahead)) ahead = x.t;
                if (x.t < 0 && (behind == 0 || x.t > behind)) behind = x.t;
            }
            if (!clear) continue;
            decided[2] += 1;
            hits[2] += ahead != 0 || behind != 0;
            // d is passed unnormalised, while the expected distances are along the unit u, so
            // HITRAY must measure in world units.
            EXPECT_NEAR(HITRAY(1, 0, c[0], c[1], c[2], d[0], d[1], d[2]),
                        ahead != 0 ? ahead : behind, 2e-3)
                << "ray round " << round;
        }
    }
    // The random cases cover both answers of every query.
    for (int q = 0; q < 3; ++q) {
        // Each query must answer hit in more than a fifth and fewer than four fifths of its
        // decided cases.
        EXPECT_GT(hits[q], decided[q] / 5) << q;
        EXPECT_LT(hits[q], decided[q] - decided[q] / 5) << q;
    }
}

// The cone's early bounding test may only skip parts no triangle test would
// hit: with it, the answer equals testing every triangle.
TEST_F(CollisionQueryTest, ConeBoundingTestSkipsOnlyUnreachableParts) {
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(-1, 1);
    int hits = 0, total = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<Triangle> part;
        for (int i = 0; i < 4; ++i) {
            V base{5 * unit(random), 5 * unit(random), 5 * unit(random)};
            Triangle t;
            for (V& p : t) p = Add(base, V{unit(random), unit(random), unit(random)});
            part.push_back(t);
        }
        PutParts(1, {part});
        const MeshFrame& frame = device3D->slots[1].parts[0].frames[0];
        for (int probe = 0; probe < 10; ++probe) {
            float apex[3], axis[3];
            for (int k = 0; k < 3; ++k) {
                // Half angles reach 100 degrees, past 90, where the cosine turns negative and the
                // cone is wider than a half space.
                apex[k] = static_cast<float>(15 * unit(random));
                axis[k] = static_cast<float>(unit(random));
            }
            float degrees = static_cast<float>(100 * std::fabs(unit(random)));
            float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            if (length < 0.1f) continue;
            // ConeHitsTriangle takes a unit axis and a cosine, while ConeHitsObject is given the
            // raw axis and degrees.
            float u[3] = {axis[0] / length, axis[1] / length, axis[2] / length};
            float cosine = std::cos(degrees * 0.017453292f);
            float everyTriangle = 0;
            // The frame's vertex list holds three consecutive vertices per triangle, as PutParts
            // wrote them.
            for (int i = 0; i < frame.triangles.count; i += 3) {
                float t[9];
                for (int v = 0; v < 3; ++v) {
                    t[3 * v] = frame.triangles[i + v].x;
                    t[3 * v + 1] = frame.triangles[i + v].y;
                    t[3 * v + 2] = frame.triangles[i + v].z;
                }
                if (ConeHitsTriangle(u, apex, cosine, t)) everyTriangle = 1;
            }
            total += 1;
            hits += everyTriangle != 0;
            EXPECT_EQ(device3D->ConeHitsObject(1, 0, apex[0], apex[1], apex[2], axis[0], axis[1],
                                               axis[2], degrees),
                      everyTriangle)
                << round;
        }
    }
    // Hits must be more than a tenth and fewer than nine tenths of all probes, so the early test
    // is exercised both ways.
    EXPECT_GT(hits, total / 10);
    EXPECT_LT(hits, total - total / 10);
}

}  // namespace
