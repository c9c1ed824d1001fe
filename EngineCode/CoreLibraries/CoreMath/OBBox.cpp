#include "EngineCode/CoreLibraries/CoreMath/OBBox.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"

namespace
{
constexpr Vector4 k_CubeCorners[OBBox::c_NumCorners] = {
    {-1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, 1.0f, 1.0f},
    {-1.0f, 1.0f, -1.0f, 1.0f},  {1.0f, 1.0f, -1.0f, 1.0f},  {1.0f, 1.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f, 1.0f},
};

constexpr uint32_t k_Edges[OBBox::c_NumEdges][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

Vector3 CornerOf(const Matrix& m, uint32_t idx)
{
    return TransformPointProjected(k_CubeCorners[idx].ToVector3(), m);
}

bool InCube(const Vector3& p)
{
    return -1.0f <= p.x && p.x <= 1.0f && -1.0f <= p.y && p.y <= 1.0f && -1.0f <= p.z && p.z <= 1.0f;
}
} // namespace

void OBBox::GetCorner(uint32_t idx, Vector3& out) const
{
    if (!(idx < c_NumCorners))
    {
        HandleAssert("idx < c_NumCorners", __FILE__, __LINE__, e_AssertSilent);
        // There is no ninth corner to read; the caller keeps what it had.
        return;
    }
    out = CornerOf(m_Matrix, idx);
}

void OBBox::GetCorners(Vector4 (&out)[8]) const
{
    for (uint32_t i = 0; i < c_NumCorners; ++i)
        out[i] = Vector4(CornerOf(m_Matrix, i), 1.0f);
}

void OBBox::GetEdge(uint32_t idx, Vector3& outA, Vector3& outB) const
{
    if (!(idx < c_NumEdges))
    {
        HandleAssert("idx < c_NumEdges", __FILE__, __LINE__, e_AssertSilent);
        return;
    }
    outA = CornerOf(m_Matrix, k_Edges[idx][0]);
    outB = CornerOf(m_Matrix, k_Edges[idx][1]);
}

void OBBox::GetPlanes(Vector4 (&out)[6]) const
{
    const Vector3 c0 = CornerOf(m_Matrix, 0);
    const Vector3 c6 = CornerOf(m_Matrix, 6);
    for (int axis = 0; axis < 3; ++axis)
    {
        const Vector3 u = Normalise(XYZ(m_Matrix.rows[axis])).ToVector3();
        out[axis * 2] = Vector4(u, -Dot(u, c0));
        out[axis * 2 + 1] = Vector4(-u, Dot(u, c6));
    }
}

bool OBBox::Contains(const Vector3& p, const Matrix* inverse) const
{
    Matrix computed;
    if (!inverse)
        inverse = &Matrix44::Inverse(computed, m_Matrix);
    return InCube(TransformPointProjected(p, *inverse));
}

bool OBBox::SegmentCrossesFaces(const Vector3& a, const Vector3& b) const
{
    Vector4 planes[6];
    GetPlanes(planes);
    Matrix inverse;
    Matrix44::Inverse(inverse, m_Matrix);
    for (const Vector4& plane : planes)
    {
        float t;
        if (!SegmentPlaneIntersection(t, plane, a, b))
            continue;
        if (Contains(a + (b - a) * t, &inverse))
            return true;
    }
    return false;
}
