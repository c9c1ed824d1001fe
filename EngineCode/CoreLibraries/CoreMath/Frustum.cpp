#include "EngineCode/CoreLibraries/CoreMath/Frustum.h"

#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"
#include "EngineCode/CoreLibraries/CoreMath/TransformUtils.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float k_PlaneNormalThreshold = 1e-7f;

constexpr uint32_t k_Edges[12][2] = {
    {0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

Vector3 Normal(const Vector4& plane)
{
    return Vector3(plane.x, plane.y, plane.z);
}

Vector4 NormalisePlane(const Vector4& plane)
{
    const float length = Length3(plane);
    if (length > k_PlaneNormalThreshold)
        return plane * (1.0f / length);
    return plane * 0.0f;
}

Vector4 Column(const Matrix& m, int c)
{
    return Vector4(m.At(0, c), m.At(1, c), m.At(2, c), m.At(3, c));
}

Vector3 Mean4(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d)
{
    return (a + b + c + d) * 0.25f;
}
} // namespace

namespace Plane
{
Vector4 Translate(const Vector4& plane, const Vector3& t)
{
    return Vector4(plane.x, plane.y, plane.z, plane.w - Dot(Normal(plane), t));
}

Vector4 Offset(const Vector4& plane, float x)
{
    return Vector4(plane.x, plane.y, plane.z, plane.w - x);
}

float SignedDistance(const Vector4& plane, const Vector3& p)
{
    return Dot(Normal(plane), p) + plane.w;
}
} // namespace Plane

Vector3 IntersectThreePlanes(const Vector4& p, const Vector4& q, const Vector4& r)
{
    const Vector3 nP = Normal(p), nQ = Normal(q), nR = Normal(r);
    const Vector3 qr = Cross(nQ, nR);
    const Vector3 sum = qr * p.w + Cross(nR, nP) * q.w + Cross(nP, nQ) * r.w;
    return -sum * (1.0f / Dot(nP, qr));
}

void Frustum::SetFromMatrix(const Matrix& m)
{
    const Vector4 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2), c3 = Column(m, 3);
    m_Planes[e_Near] = NormalisePlane(c2);
    m_Planes[e_Far] = NormalisePlane(c3 - c2);
    m_Planes[e_Left] = NormalisePlane(c3 + c0);
    m_Planes[e_Right] = NormalisePlane(c3 - c0);
    m_Planes[e_Top] = NormalisePlane(c3 - c1);
    m_Planes[e_Bottom] = NormalisePlane(c3 + c1);
    UpdateCorners();
}

void Frustum::UpdateCorners()
{
    for (uint32_t i = 0; i < 8; ++i)
    {
        const Vector4& depth = m_Planes[i < 4 ? e_Near : e_Far];
        const Vector4& side = m_Planes[(i % 2) == 0 ? e_Left : e_Right];
        const Vector4& height = m_Planes[(i % 4) < 2 ? e_Top : e_Bottom];
        m_Corners[i] = IntersectThreePlanes(depth, side, height);
    }
}

void Frustum::GetEdge(uint32_t i, Vector3& outA, Vector3& outB) const
{
    outA = m_Corners[k_Edges[i][0]];
    outB = m_Corners[k_Edges[i][1]];
}

Vector3 Frustum::GetApex() const
{
    return IntersectThreePlanes(m_Planes[e_Right], m_Planes[e_Left], m_Planes[e_Top]);
}

Vector3 Frustum::GetNearCentre() const
{
    return Mean4(m_Corners[0], m_Corners[1], m_Corners[2], m_Corners[3]);
}

Vector3 Frustum::GetFarCentre() const
{
    return Mean4(m_Corners[4], m_Corners[5], m_Corners[6], m_Corners[7]);
}

Vector3 Frustum::GetCentre() const
{
    return (GetNearCentre() + GetFarCentre()) * 0.5f;
}

Vector3 Frustum::GetViewDirection() const
{
    return Normalise(Vector4(GetFarCentre() - GetApex(), 0.0f)).ToVector3();
}

void Frustum::GetBoundingCorners(Vector3& outMin, Vector3& outMax) const
{
    outMin = outMax = m_Corners[0];
    for (const Vector3& c : m_Corners)
    {
        outMin = Vector3(std::min(outMin.x, c.x), std::min(outMin.y, c.y), std::min(outMin.z, c.z));
        outMax = Vector3(std::max(outMax.x, c.x), std::max(outMax.y, c.y), std::max(outMax.z, c.z));
    }
}

bool Frustum::ContainsPoint(const Vector3& p, float tolerance) const
{
    for (const Vector4& plane : m_Planes)
    {
        if (Plane::SignedDistance(plane, p) < -tolerance)
            return false;
    }
    return true;
}

bool Frustum::SegmentCrossesFaces(const Vector3& a, const Vector3& b, float tolerance) const
{
    for (const Vector4& plane : m_Planes)
    {
        float t;
        if (SegmentPlaneIntersection(t, plane, a, b) && ContainsPoint(a + (b - a) * t, tolerance))
            return true;
    }
    return false;
}

bool Frustum::Intersects(const Frustum& other) const
{
    for (const Vector3& corner : m_Corners)
    {
        if (other.ContainsPoint(corner, c_DefaultTolerance))
            return true;
    }
    for (const Vector3& corner : other.m_Corners)
    {
        if (ContainsPoint(corner, c_DefaultTolerance))
            return true;
    }
    Vector3 a, b;
    for (uint32_t i = 0; i < 12; ++i)
    {
        GetEdge(i, a, b);
        if (other.SegmentCrossesFaces(a, b, c_DefaultTolerance))
            return true;
    }
    for (uint32_t i = 0; i < 12; ++i)
    {
        other.GetEdge(i, a, b);
        if (SegmentCrossesFaces(a, b, c_DefaultTolerance))
            return true;
    }
    return false;
}

bool Frustum::Intersects(const OBBox& box) const
{
    Matrix inverse;
    Matrix44::Inverse(inverse, box.m_Matrix);
    for (const Vector3& corner : m_Corners)
    {
        if (box.Contains(corner, &inverse))
            return true;
    }
    Vector4 boxCorners[8];
    box.GetCorners(boxCorners);
    for (const Vector4& corner : boxCorners)
    {
        if (ContainsPoint(corner.ToVector3(), c_DefaultTolerance))
            return true;
    }
    Vector3 a, b;
    for (uint32_t i = 0; i < 12; ++i)
    {
        GetEdge(i, a, b);
        if (box.SegmentCrossesFaces(a, b))
            return true;
    }
    for (uint32_t i = 0; i < OBBox::c_NumEdges; ++i)
    {
        box.GetEdge(i, a, b);
        if (SegmentCrossesFaces(a, b, c_DefaultTolerance))
            return true;
    }
    return false;
}

bool Frustum::IsInside(const Frustum& other) const
{
    for (const Vector3& corner : m_Corners)
    {
        if (!other.ContainsPoint(corner, c_DefaultTolerance))
            return false;
    }
    return true;
}

void Frustum::OffsetPlanes(float x)
{
    for (Vector4& plane : m_Planes)
        plane.w += x;
    UpdateCorners();
}

void Frustum::Translate(const Vector3& t)
{
    for (Vector4& plane : m_Planes)
        plane = Plane::Translate(plane, t);
    UpdateCorners();
}

void Frustum::Transform(const Matrix& m)
{
    const Matrix inverseTranspose = InverseTranspose(m);
    for (Vector4& plane : m_Planes)
        plane = TransformPlane(plane, inverseTranspose, true);
    UpdateCorners();
}

void Frustum::GetViewAndProjection(Matrix& outView, Matrix& outProjection) const
{
    const Vector3 eye = GetApex();
    const Vector3 right = Normalise(Vector4(m_Corners[5] - m_Corners[4], 0.0f)).ToVector3();
    const Vector3 up = Normalise(Vector4(m_Corners[4] - m_Corners[6], 0.0f)).ToVector3();
    const Vector3 forward = Cross(right, up);
    const Matrix world(Vector4(right, 0.0f), Vector4(up, 0.0f), Vector4(forward, 0.0f), Vector4(eye, 1.0f));
    Matrix44::Inverse(outView, world);

    const float width = Length(m_Corners[0] - m_Corners[1]);
    const float height = Length(m_Corners[0] - m_Corners[2]);
    const float nearZ = std::fabs(Plane::SignedDistance(m_Planes[e_Near], eye));
    const float farZ = std::fabs(Plane::SignedDistance(m_Planes[e_Far], eye));
    outProjection = TransformUtils::Perspective(width, height, nearZ, farZ);
}

void Frustum::WithNearFar(Frustum& out, float nearZ, float farZ) const
{
    Matrix view, projection;
    GetViewAndProjection(view, projection);
    const float ax = std::atan(1.0f / projection.At(0, 0));
    const float ay = std::atan(1.0f / projection.At(1, 1));
    const Matrix newProjection =
        TransformUtils::Perspective(2.0f * nearZ * std::tan(ax), 2.0f * nearZ * std::tan(ay), nearZ, farZ);
    Matrix viewProjection;
    Matrix44::Multiply(viewProjection, view, newProjection);
    out.SetFromMatrix(viewProjection);
}

bool TwoPlaneSlab::ContainsPoint(const Vector3& p, float tolerance) const
{
    return !(Plane::SignedDistance(m_Second, p) < -tolerance || Plane::SignedDistance(m_First, p) < -tolerance);
}
