// Geometric predicates of the collision tests: one triangle (or convex
// polygon) against a box, a sphere, a ray or a cone, in single precision.
// Points are three consecutive floats; a triangle is three points.
//
// Some intermediate vectors live in file-scope scratch storage, so none of
// these routines may run twice at once.
#pragma once

constexpr double kNormaliseEpsilon = 1e-7;     // on squared lengths, in double
constexpr double kDegenerateLength = 1e-8;     // on lengths, in double
constexpr float kInsideAngleSum = 6.2203536f;  // 0.99 x 2 pi

// Angle-sum test; a point on a vertex adds nothing for that vertex's edges.
int PointInPolygon(const float point[3], const float* points, int count);
// 1 when the sphere straddles the plane, 2 when wholly in front, else 0.
int ClassifySphereToPlane(const float centre[3], const float normal[3], const float planePoint[3],
                          float radius, float* distance);
// No projection exists on this device: both answer 0 and write nothing.
int ProjectToScreen(float x, float y, float z, float* outX, float* outY, float* outZ);
int UnprojectFromScreen(float x, float y, float z, float* outX, float* outY, float* outZ);
// Box given by its centre and three half-axis vectors.
int BoxHitsTriangle(const float centre[3], const float h1[3], const float h2[3], const float h3[3],
                    const float p0[3], const float p1[3], const float p2[3]);
// The parameter along origin -> second where the line crosses the triangle
// (negative behind the origin); 0 for no crossing.
float RayHitsTriangle(const float triangle[9], const float origin[3], const float second[3]);
// Unit axis; the infinite single cone opening from the apex.
int ConeHitsTriangle(const float axis[3], const float apex[3], float cosHalfAngle,
                     const float triangle[9]);
// Sphere against a convex polygon of count points.
int SphereHitsTriangle(const float* points, const float centre[3], int count, float radius);
int SegmentHitsPolygon(const float* points, const float segment[6], int count);
// Where the line through the segment meets the plane n.x + planeD = 0.
void IntersectLinePlane(float out[3], const float normal[3], const float segment[6], float planeD);
void ClosestPointOnSegment(float out[3], const float a[3], const float b[3], const float point[3]);
int SphereTouchesPolygonEdges(const float point[3], const float* points, int count, float radius);
