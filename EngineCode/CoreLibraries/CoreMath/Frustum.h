#pragma once
// A camera's view volume as six inward-facing planes with its eight corners cached (the
// visibility code asks for corners far more often than the planes change), plus the two-plane
// slab used between a pair of parallel planes. Plain values, copied by value; all operations are
// pure functions of their arguments. Degenerate input (zero normals, parallel planes) gives zero
// planes or non-finite corners; nothing reports it.
//
// Plane order: 0 near, 1 far, 2 left, 3 right, 4 top, 5 bottom. Corner order: 0 near-left-top,
// 1 near-right-top, 2 near-left-bottom, 3 near-right-bottom, 4 to 7 the same on the far plane.

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/OBBox.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>

// Plane helpers (a plane is (a, b, c, d) with the signed distance a·x + b·y + c·z + d).
namespace Plane
{
// d - n·t: the plane moved by t.
Vector4 Translate(const Vector4& plane, const Vector3& t);
// d - x.
Vector4 Offset(const Vector4& plane, float x);
// n·p + d.
float SignedDistance(const Vector4& plane, const Vector3& p);
} // namespace Plane

// The point shared by three planes. Parallel planes are not guarded (non-finite result).
Vector3 IntersectThreePlanes(const Vector4& p, const Vector4& q, const Vector4& r);

struct alignas(16) Frustum
{
    enum PlaneIndex : int32_t
    {
        e_Near = 0,
        e_Far = 1,
        e_Left = 2,
        e_Right = 3,
        e_Top = 4,
        e_Bottom = 5,
    };
    static constexpr float c_DefaultTolerance = 1e-4f;

    Vector4 m_Planes[6];
    Vector3 m_Corners[8];

    // From a view-projection matrix (row vectors, clip z in [0, 1]).
    void SetFromMatrix(const Matrix& m);

    const Vector3& GetCorner(uint32_t i) const { return m_Corners[i]; }
    const Vector3 (&GetCorners() const)[8] { return m_Corners; }
    // The corners of edge i (near ring, far ring, then the four side edges); no range check.
    void GetEdge(uint32_t i, Vector3& outA, Vector3& outB) const;

    // The eye of a perspective frustum (right, left and top planes).
    Vector3 GetApex() const;
    Vector3 GetNearCentre() const;
    Vector3 GetFarCentre() const;
    Vector3 GetCentre() const;
    Vector3 GetViewDirection() const;
    void GetBoundingCorners(Vector3& outMin, Vector3& outMax) const;

    // False as soon as one plane gives a signed distance below -tolerance.
    bool ContainsPoint(const Vector3& p, float tolerance) const;
    // Whether the segment crosses a plane at a point that passes ContainsPoint.
    bool SegmentCrossesFaces(const Vector3& a, const Vector3& b, float tolerance) const;
    // Conservative overlap tests (corners, then edges).
    bool Intersects(const Frustum& other) const;
    bool Intersects(const OBBox& box) const;
    // All eight corners of this frustum lie in `other` (tolerance 1e-4).
    bool IsInside(const Frustum& other) const;

    // Adds x to the d of all six planes.
    void OffsetPlanes(float x);
    void Translate(const Vector3& t);
    void Transform(const Matrix& m);

    // Reconstructs the perspective camera: outView is the inverse of the camera's world matrix
    // (rows right, up, forward, eye).
    void GetViewAndProjection(Matrix& outView, Matrix& outProjection) const;
    // `out` becomes this frustum with new near and far distances (same eye, orientation and field
    // of view).
    void WithNearFar(Frustum& out, float nearZ, float farZ) const;

private:
    void UpdateCorners();
};

// The volume between two parallel planes.
struct alignas(16) TwoPlaneSlab
{
    Vector4 m_First;
    Vector4 m_Second;

    bool ContainsPoint(const Vector3& p, float tolerance) const;
};
