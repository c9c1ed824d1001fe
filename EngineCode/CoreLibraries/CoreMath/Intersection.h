#pragma once
// Geometric queries without the physics kit: ray against box and triangle, segment against box
// and plane, 2D segment crossing, splitting a triangle at a plane, and clipping a segment to a box
// given by a matrix. Pure functions (any thread, no allocation, no state).

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>

// Output of SplitTriangleByPlane. Indices 0 to 2 name the input vertices, 3 and 4 the new ones.
struct TriangleSplit
{
    enum Side : int32_t
    {
        e_Front = 1, // positive side of the plane
        e_Back = 2,
    };
    struct Polygon
    {
        uint16_t c0;
        uint16_t c1;
        uint16_t c2;
        int32_t side;
    };
    // New vertex 3 (and 4) lies at from + t·(to - from) on the input edge from -> to.
    struct NewVertex
    {
        uint16_t from;
        uint16_t to;
        float t;
    };
    Polygon polygons[3];
    NewVertex newVertices[2];
};

// Outcode bits of a point against the cube [-1, 1]³.
enum OutcodeBits : uint32_t
{
    e_OutcodeLeft = 0x1,   // x < -1
    e_OutcodeRight = 0x2,  // x > 1
    e_OutcodeBottom = 0x4, // y < -1
    e_OutcodeTop = 0x8,    // y > 1
    e_OutcodeNear = 0x10,  // z < -1
    e_OutcodeFar = 0x20,   // z > 1
};

// Where a ray from `origin` along `direction` enters the box [min, max] (slab method with the
// planes facing the origin, 1e-5 tolerance on the other axes). A ray starting inside returns its
// origin. False when the ray points away or passes beside the box.
bool RayBoxIntersection(const Vector3& min, const Vector3& max, const Vector3& origin, const Vector3& direction,
                        Vector3& outHit);

// Separating-axis test of the segment (midpoint, unit direction, half length) against the box
// (centre, half extents); no tolerance.
bool SegmentBoxTest(const Vector3& boxCentre, const Vector3& boxHalfExtents, const Vector3& midpoint,
                    const Vector3& direction, float halfLength);

// Where the segment a-b crosses the plane: t is written in every case (0 for a segment parallel to
// the plane); a segment lying in the plane (within 1e-5) counts as crossing at t = 0. True when
// 0 <= t <= 1.
bool SegmentPlaneIntersection(float& outT, const Vector4& plane, const Vector3& a, const Vector3& b);

// |a·p.x + b·p.y + c·p.z + d|.
float PointPlaneDistance(const Vector4& plane, const Vector3& p);

// Möller–Trumbore. Writes u as soon as it is known and v after it; outT only on a hit. Hits behind
// the origin are reported with a negative outT. A triangle seen edge-on (|det| < 1e-6) misses.
bool RayTriangleIntersection(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& origin,
                             const Vector3& direction, float& outT, float& outU, float& outV);

// Whether segments a0-a1 and b0-b1 cross; s is the parameter on a, t on b (either output may be
// null). Parallel segments (|denominator| < 1e-5), collinear ones included, give false and leave
// the outputs untouched.
bool SegmentsIntersect2D(const Point& a0, const Point& a1, const Point& b0, const Point& b1, float* outS, float* outT);

// Splits the triangle at the plane with tolerance epsilon. Returns the number of output triangles
// (1, 2 or 3); a triangle within epsilon of the plane is one front triangle.
int32_t SplitTriangleByPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& plane,
                             TriangleSplit& outRecord, float epsilon);

uint32_t Outcode(const Vector3& p);

// Clips the segment a-b to the box given as the image of the cube [-1, 1]³ under m (Cohen-
// Sutherland in cube space). `inverse` is m's inverse, or null to compute one for this call. A
// segment wholly inside is left bitwise unchanged; false when the segment misses the box.
bool ClipSegmentToBox(const Matrix& m, Vector3& a, Vector3& b, const Matrix* inverse);
