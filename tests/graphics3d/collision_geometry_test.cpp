// The triangle predicates on the cases worked by hand, and against
// double-precision oracles written here on seeded random shapes.
#include "graphics3d/collision_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Four vertices of a 4 by 4 square in the plane z = 0, packed as x, y, z per vertex in winding
// order.
const float kSquare[12] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
// Right triangle with legs of 4 along x and y, right angle at the origin, in z = 0.
const float kSmall[9] = {0, 0, 0, 4, 0, 0, 0, 4, 0};
// The same right triangle with legs of 10, so (2, 2, 0) and (5, 0, 0) lie on it.
const float kBig[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};

// The cases expect a point on an edge, (4, 2, 0), to count as inside, but a corner vertex, (0, 0,
// 0), to count as outside. A point above the interior, (2, 2, 3), is also outside, so the point
// must lie in the polygon's plane.
TEST(PointInPolygon, AngleSumOnTheSquare) {
    const struct {
        float p[3];
        int inside;
    } cases[] = {{{2, 2, 0}, 1}, {{5, 2, 0}, 0}, {{4, 2, 0}, 1}, {{0, 0, 0}, 0}, {{2, 2, 3}, 0}};
    for (const auto& c : cases) EXPECT_EQ(PointInPolygon(c.p, kSquare, 4), c.inside) << c.p[0];
    const float p[3] = {0, 0, 0};
    // With zero vertices the answer is 0 whatever the point.
    EXPECT_EQ(PointInPolygon(p, kSquare, 0), 0);
}

// Unit-radius sphere against the plane z = 0. The expected codes are 1 when |z| is below the
// radius and 0 when the sphere exactly touches at |z| = 1, on either side. Only a sphere wholly in
// front (z = 2) gives 2, and one wholly behind gives the same 0 as touching.
TEST(ClassifySphereToPlane, StraddlingFrontAndBehind) {
    const float normal[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    const struct {
        float z;
        int result;
    } cases[] = {{0.5f, 1}, {1, 0}, {2, 2}, {-0.5f, 1}, {-1, 0}, {-2, 0}};
    for (const auto& c : cases) {
        const float centre[3] = {3, -7, c.z};
        // d starts at 99, so the check below proves the call overwrites it with the signed
        // distance from the plane, here equal to z.
        float d = 99;
        EXPECT_EQ(ClassifySphereToPlane(centre, normal, origin, 1, &d), c.result) << c.z;
        EXPECT_EQ(d, c.z);
    }
}

// The expected value is the line parameter in units of the origin-to-second step. From z = 5 with
// a step of -1 the plane z = 0 is reached at t = 5. A step of +1 reaches it at t = -5, behind.
// From z = -3 with a step of +2, t = 1.5. A line parallel to the plane, a line outside the
// triangle, and an origin already on the plane all give 0, so a crossing at t = 0 cannot be told
// from a miss.
TEST(RayHitsTriangle, ParameterAlongTheLine) {
    const struct {
        float origin[3], second[3], t;
    } cases[] = {{{1, 1, 5}, {1, 1, 4}, 5},      {{1, 1, 5}, {1, 1, 6}, -5},
                 {{1, 1, -3}, {1, 1, -1}, 1.5f}, {{1, 1, 5}, {2, 1, 5}, 0},
                 {{5, 5, 5}, {5, 5, 4}, 0},      {{1, 1, 0}, {1, 1, -1}, 0}};
    for (const auto& c : cases) EXPECT_EQ(RayHitsTriangle(kSmall, c.origin, c.second), c.t);
    const float line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};  // no area
    const float o[3] = {0, 0, 5}, q[3] = {0, 0, 4};
    // A triangle with collinear vertices has no normal, and the expected answer is 0.
    EXPECT_EQ(RayHitsTriangle(line, o, q), 0);
}

// A cube with half-extent 1 on the world axes. The plane x + y + z = 3 holds far. Centred at -0.1,
// its nearest corner sums to 2.7 and misses; centred at 0.2, that corner sums to 3.6 and reaches
// the triangle. The box face x = 1 lying exactly in the plane of touching counts as a hit.
TEST(BoxHitsTriangle, SeparatingAxes) {
    const float h1[3] = {1, 0, 0}, h2[3] = {0, 1, 0}, h3[3] = {0, 0, 1};
    const float far[9] = {3, 0, 0, 0, 3, 0, 0, 0, 3};
    const float above[9] = {0, 0, 5, 1, 0, 5, 0, 1, 5};
    const float touching[9] = {1, -5, -5, 1, 5, -5, 1, 0, 5};  // the plane x = 1
    const struct {
        float centre[3];
        const float* t;
        int hit;
    } cases[] = {{{-0.1f, -0.1f, -0.1f}, far, 0},
                 {{0.2f, 0.2f, 0.2f}, far, 1},
                 {{0, 0, 0}, above, 0},
                 {{0, 0, 0}, touching, 1}};
    // The three vertices are passed as separate pointers into the same nine floats.
    for (const auto& c : cases)
        EXPECT_EQ(BoxHitsTriangle(c.centre, h1, h2, h3, c.t, c.t + 3, c.t + 6), c.hit)
            << c.centre[0];
}

// Radius 1 against the legs-10 triangle. (5, -0.5, 0.2) is 0.54 from edge y = 0 and hits, while z
// = 2 puts it 2.06 away and it misses. (-0.5, -0.5, 0) is 0.71 from the corner and hits. (12,
// -0.2, 0) is only 0.2 from the line y = 0 but 2.01 from the vertex (10, 0, 0), so the edge must
// be clamped to its ends.
TEST(SphereHitsTriangle, FaceEdgesAndVertices) {
    const struct {
        float centre[3];
        int hit;
    } cases[] = {{{2, 2, 0.5f}, 1},
                 {{5, -0.5f, 0.2f}, 1},
                 {{5, -0.5f, 2}, 0},
                 {{-0.5f, -0.5f, 0}, 1},
                 {{12, -0.2f, 0}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SphereHitsTriangle(kBig, c.centre, 3, 1), c.hit) << c.centre[0];
}

TEST(SegmentRoutines, ClosestPointAndLinePlane) {
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    const struct {
        float p[3], expected[3];
    } cases[] = {{{5, 3, 0}, {5, 0, 0}}, {{-5, 3, 0}, {0, 0, 0}}, {{15, 3, 0}, {10, 0, 0}}};
    for (const auto& c : cases) {
        float out[3];
        ClosestPointOnSegment(out, a, b, c.p);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.expected[i]);
    }
    float out[3];
    ClosestPointOnSegment(out, b, b, a);  // no length: the start point
    EXPECT_EQ(out[0], 10);

    const float normal[3] = {0, 0, 1}, segment[6] = {1, 2, 5, 1, 2, 3};
    // The segment runs from z = 5 to z = 3, yet the expected point is at z = 1, beyond its end.
    // The routine therefore intersects the whole line, not just the segment.
    IntersectLinePlane(out, normal, segment, -1);  // the plane z = 1
    EXPECT_FLOAT_EQ(out[2], 1);
    EXPECT_FLOAT_EQ(out[0], 1);
    // across passes through (1, 1) inside the square, beside crosses z = 0 outside it, and above
    // stays between z = 3 and z = 1 without reaching the plane.
    const float across[6] = {1, 1, 3, 1, 1, -3}, beside[6] = {9, 9, 3, 9, 9, -3},
                above[6] = {1, 1, 3, 1, 1, 1};
    EXPECT_EQ(SegmentHitsPolygon(kSquare, across, 4), 1);
    EXPECT_EQ(SegmentHitsPolygon(kSquare, beside, 4), 0);
    EXPECT_EQ(SegmentHitsPolygon(kSquare, above, 4), 0);
    // Half a unit below edge y = 0. Radius 1 reaches the edge; radius exactly 0.5 equals the
    // distance and counts as no touch.
    const float nearEdge[3] = {2, -0.5f, 0};
    EXPECT_EQ(SphereTouchesPolygonEdges(nearEdge, kSquare, 4, 1), 1);
    EXPECT_EQ(SphereTouchesPolygonEdges(nearEdge, kSquare, 4, 0.5f), 0);  // strict
    EXPECT_EQ(SphereTouchesPolygonEdges(nearEdge, kSquare, 0, 9), 0);
}

TEST(ScreenProjection, NeverAvailableAndWritesNothing) {
    float x = 1, y = 2, z = 3;
    EXPECT_EQ(ProjectToScreen(4, 5, 6, &x, &y, &z), 0);
    EXPECT_EQ(UnprojectFromScreen(4, 5, 6, &x, &y, &z), 0);
    // 1 + 2 + 3 = 6 shows neither call wrote through its output pointers.
    EXPECT_EQ(x + y + z, 6);
}

// Double-precision geometry for the oracles.
struct D3 {
    double x, y, z;
};
D3 Sub(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 Cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Returns a + b * s.
D3 Mad(D3 a, D3 b, double s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}
D3 Of(const float* p) {
    return {p[0], p[1], p[2]};
}

// Every point of an n x n barycentric grid over the triangle.
template <class Visit>
void ForEachTrianglePoint(const float* t, int n, Visit visit) {
    // Grid points a + e0 * i / n + e1 * j / n with i + j <= n all lie on the triangle. For n = 400
    // that is 401 * 402 / 2 = 80601 points.
    D3 a = Of(t), e0 = Sub(Of(t + 3), a), e1 = Sub(Of(t + 6), a);
    std::vector<double> steps(n + 1);
    for (int i = 0; i <= n; ++i) steps[i] = double(i) / n;
    for (int i = 0; i <= n; ++i) {
        D3 row = Mad(a, e0, steps[i]);
        for (int j = 0; i + j <= n; ++j) visit(Mad(row, e1, steps[j]));
    }
}

// Distance to the nearest grid point; the grid is fine enough for the
// margin the test leaves.
double DistanceToTriangle(D3 p, const float* t) {
    double best = 1e30;
    // Squared distances are compared and one root is taken at the end. Every grid point is on the
    // triangle, so the result can only overstate the true distance.
    ForEachTrianglePoint(t, 400, [&](D3 q) { best = std::min(best, Dot(Sub(p, q), Sub(p, q))); });
    return std::sqrt(best);
}

class RandomShapes : public testing::Test {
  protected:
    // A fixed seed draws the same shapes on every run, so a failing trial number printed by a test
    // repeats.
    std::mt19937 random{2024};
    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    }
    void RandomTriangle(float t[9]) {
        for (int i = 0; i < 9; ++i) t[i] = Uniform(-5, 5);
    }
};

TEST_F(RandomShapes, SphereAgreesWithTheDistanceToTheTriangle) {
    int hits = 0, checked = 0;
    for (int trial = 0; trial < 300; ++trial) {
        float t[9], c[3] = {Uniform(-6, 6), Uniform(-6, 6), Uniform(-6, 6)};
        RandomTriangle(t);
        float r = Uniform(0.2f, 4);
        double distance = DistanceToTriangle(Of(c), t);
        // Cases where the grid estimate lies within 0.05 of the radius are not counted either way.
        if (std::fabs(distance - r) < 0.05) continue;  // too close to call
        ++checked;
        hits += distance < r;
        EXPECT_EQ(SphereHitsTriangle(t, c, 3, r), distance < r ? 1 : 0) << trial;
    }
    // Both answers must occur more than 20 times, so the agreement is not won by always answering
    // one way.
    EXPECT_GT(hits, 20);
    EXPECT_GT(checked - hits, 20);
}

TEST_F(RandomShapes, RayAgreesWithMollerTrumbore) {
    int hits = 0;
    for (int trial = 0; trial < 500; ++trial) {
        float t[9], o[3] = {Uniform(-6, 6), Uniform(-6, 6), Uniform(-6, 6)};
        float q[3] = {o[0] + Uniform(-1, 1), o[1] + Uniform(-1, 1), o[2] + Uniform(-1, 1)};
        RandomTriangle(t);
        // d is the unnormalised step from o to q. The expected parameter Dot(e2, k) / det is
        // therefore in units of that step, matching RayHitsTriangle.
        D3 p0 = Of(t), e1 = Sub(Of(t + 3), p0), e2 = Sub(Of(t + 6), p0), d = Sub(Of(q), Of(o));
        D3 h = Cross(d, e2);
        double det = Dot(e1, h);
        // A near-zero determinant means the line is almost parallel to the triangle; such trials
        // are skipped.
        if (std::fabs(det) < 1e-3) continue;
        D3 s = Sub(Of(o), p0);
        double u = Dot(s, h) / det;
        D3 k = Cross(s, e1);
        double v = Dot(d, k) / det;
        double expected = Dot(e2, k) / det;
        // Skip lines that pass within a whisker of an edge.
        if (std::min({u, v, 1 - u - v}) > -1e-3 && std::min({u, v, 1 - u - v}) < 1e-3) continue;
        bool inside = u >= 0 && v >= 0 && u + v <= 1;
        float got = RayHitsTriangle(t, o, q);
        // Hits include negative parameters, lines crossing behind o, and the tolerance grows with
        // the size of the parameter.
        if (inside) {
            ++hits;
            EXPECT_NEAR(got, expected, 1e-3 * std::max(1.0, std::fabs(expected))) << trial;
        } else {
            EXPECT_EQ(got, 0.0f) << trial;
        }
    }
    EXPECT_GT(hits, 30);
}

// Separating-axis test in double, written from the geometry: box corners
// and triangle vertices projected on the 13 candidate axes.
bool BoxTriangleOracle(const D3& c, const D3 h[3], const D3 p[3], double* margin) {
    // The candidate axes are the three box axes, the triangle normal, and the nine crosses of a
    // box axis with a triangle edge, thirteen in all.
    D3 e[3] = {Sub(p[1], p[0]), Sub(p[2], p[1]), Sub(p[0], p[2])};
    std::vector<D3> axes = {h[0], h[1], h[2], Cross(e[0], e[1])};
    for (auto& hi : std::vector<D3>{h[0], h[1], h[2]})
        for (auto& ej : e) axes.push_back(Cross(hi, ej));
    *margin = 1e30;
    for (const D3& l : axes) {
        double len = std::sqrt(Dot(l, l));
        // An edge parallel to a box axis yields a zero cross product, which separates nothing and
        // is skipped.
        if (len < 1e-9) continue;
        double lo = 1e30, hi = -1e30;
        for (int sx = -1; sx <= 1; sx += 2)
            for (int sy = -1; sy <= 1; sy += 2)
                for (int sz = -1; sz <= 1; sz += 2) {
                    // The corners are c plus or minus each half axis, eight in all.
                    D3 corner = Mad(Mad(Mad(c, h[0], sx), h[1], sy), h[2], sz);
                    lo = std::min(lo, Dot(corner, l));
                    hi = std::max(hi, Dot(corner, l));
                }
        double tlo = std::min({Dot(p[0], l), Dot(p[1], l), Dot(p[2], l)});
        double thi = std::max({Dot(p[0], l), Dot(p[1], l), Dot(p[2], l)});
        // Dividing by the axis length turns the projected gap into a distance; a positive gap
        // separates the shapes.
        double gap = std::max(lo - thi, tlo - hi) / len;
        *margin = std::min(*margin, std::fabs(gap));
        // On an early return the margin covers only the axes examined so far, including the
        // separating one.
        if (gap > 0) return false;
    }
    return true;
}

TEST_F(RandomShapes, BoxAgreesWithADoubleSeparatingAxisTest) {
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 500; ++trial) {
        float t[9], c[3] = {Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5)};
        RandomTriangle(t);
        // Perpendicular half axes from a random rotation and random extents.
        float angle = Uniform(0, 6.28f);
        // A rotation about z keeps the three half axes perpendicular; scaling each one then
        // changes only its length.
        float h[3][3] = {{std::cos(angle), std::sin(angle), 0},
                         {-std::sin(angle), std::cos(angle), 0},
                         {0, 0, 1}};
        for (auto& axis : h) {
            float extent = Uniform(0.2f, 2.5f);
            for (float& x : axis) x *= extent;
        }
        D3 hd[3] = {Of(h[0]), Of(h[1]), Of(h[2])}, pd[3] = {Of(t), Of(t + 3), Of(t + 6)};
        double margin;
        bool expected = BoxTriangleOracle(Of(c), hd, pd, &margin);
        // Any axis that comes within 1e-3 of deciding either way drops the trial.
        if (margin < 1e-3) continue;
        (expected ? hits : misses) += 1;
        EXPECT_EQ(BoxHitsTriangle(c, h[0], h[1], h[2], t, t + 3, t + 6), expected ? 1 : 0) << trial;
    }
    EXPECT_GT(hits, 30);
    EXPECT_GT(misses, 30);
}

TEST_F(RandomShapes, ConeAgreesWithTheSmallestAngleOverTheTriangle) {
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 300; ++trial) {
        float t[9], apex[3] = {Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3)};
        RandomTriangle(t);
        float axis[3] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        double len = std::sqrt(Dot(Of(axis), Of(axis)));
        for (float& a : axis) a = static_cast<float>(a / len);
        // Half angle in radians, up to about 69 degrees.
        double half = Uniform(0.1f, 1.2f);
        // Smallest angle between the axis and any point of the triangle, from
        // the largest cosine along / length among the points ahead of the
        // apex, compared as along^2 / length^2 without a root or a division
        // per point. With no point ahead the angle is at least 90 degrees,
        // more than any half angle here.
        double bestAlong = 0, bestLength2 = 1;
        ForEachTrianglePoint(t, 300, [&](D3 q) {
            D3 d = Sub(q, Of(apex));
            double along = Dot(d, Of(axis)), length2 = Dot(d, d);
            if (along > 0 && along * along * bestLength2 > bestAlong * bestAlong * length2) {
                bestAlong = along;
                bestLength2 = length2;
            }
        });
        // The min clamps a cosine that rounding lifts above 1. With no point ahead, bestAlong
        // stays 0 and acos gives 90 degrees.
        double smallest = std::acos(std::min(bestAlong / std::sqrt(bestLength2), 1.0));
        if (std::fabs(smallest - half) < 0.02) continue;
        bool expected = smallest < half;
        (expected ? hits : misses) += 1;
        // The routine takes the cosine of the half angle, not the angle.
        EXPECT_EQ(ConeHitsTriangle(axis, apex, static_cast<float>(std::cos(half)), t),
                  expected ? 1 : 0)
            << trial;
    }
    EXPECT_GT(hits, 30);
    EXPECT_GT(misses, 30);
}

TEST(ConeHitsTriangle, VertexInsideAndTriangleBehindTheApex) {
    // Looking straight down from 5 units above (2, 2), which lies on kBig, with a 10-degree half
    // angle.
    const float axis[3] = {0, 0, -1}, apex[3] = {2, 2, 5};
    const float cosTen = std::cos(10 * 0.017453292f);
    EXPECT_EQ(ConeHitsTriangle(axis, apex, cosTen, kBig), 1);  // the axis pierces the face
    // The vertex (2, 2, 0) sits exactly on the axis.
    const float inside[9] = {2, 2, 0, 50, 0, 0, 0, 50, 9};
    EXPECT_EQ(ConeHitsTriangle(axis, apex, cosTen, inside), 1);
    // Every vertex is above the apex, opposite to the downward axis.
    const float behind[9] = {0, 0, 6, 10, 0, 6, 0, 10, 7};
    EXPECT_EQ(ConeHitsTriangle(axis, apex, cosTen, behind), 0);
    // One vertex just ahead of the apex plane, far off the axis; the axis
    // line crosses the triangle behind the apex, where the cone is not.
    const float up[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
    const float leaning[9] = {-10, -10, -1, 10, -10, -1, 0, 10, 0.5f};
    EXPECT_EQ(ConeHitsTriangle(up, origin, cosTen, leaning), 0);
}

}  // namespace
