#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <bit>
#include <cmath>

namespace
{
constexpr float k_RayBoxTolerance = 1e-5f;
constexpr float k_ParallelThreshold = 1e-5f;
constexpr float k_FlatTriangleThreshold = 1e-6f;
constexpr float k_Parallel2DThreshold = 1e-5f;

float& Axis(Vector3& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

float Axis(const Vector3& v, int k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

Vector3 Normal(const Vector4& plane)
{
    return Vector3(plane.x, plane.y, plane.z);
}

float SignedDistance(const Vector4& plane, const Vector3& p)
{
    return Dot(Normal(plane), p) + plane.w;
}
} // namespace

bool RayBoxIntersection(const Vector3& min, const Vector3& max, const Vector3& origin, const Vector3& direction,
                        Vector3& outHit)
{
    bool inside = true;
    float candidate[3] = {-1.0f, -1.0f, -1.0f};
    for (int k = 0; k < 3; ++k)
    {
        float plane;
        if (Axis(origin, k) < Axis(min, k))
            plane = Axis(min, k);
        else if (Axis(origin, k) > Axis(max, k))
            plane = Axis(max, k);
        else
            continue;
        inside = false;
        Axis(outHit, k) = plane;
        // Only +0 counts as no movement on this axis; -0 divides into an infinite distance.
        if (std::bit_cast<uint32_t>(Axis(direction, k)) != 0)
            candidate[k] = (plane - Axis(origin, k)) / Axis(direction, k);
    }
    if (inside)
    {
        outHit = origin;
        return true;
    }

    int chosen = 0;
    if (candidate[1] > candidate[chosen])
        chosen = 1;
    if (candidate[2] > candidate[chosen])
        chosen = 2;
    if (std::signbit(candidate[chosen]))
        return false;

    for (int k = 0; k < 3; ++k)
    {
        if (k == chosen)
            continue;
        const float coordinate = Axis(origin, k) + candidate[chosen] * Axis(direction, k);
        Axis(outHit, k) = coordinate;
        if (coordinate < Axis(min, k) - k_RayBoxTolerance || coordinate > Axis(max, k) + k_RayBoxTolerance)
            return false;
    }
    return true;
}

bool SegmentBoxTest(const Vector3& boxCentre, const Vector3& boxHalfExtents, const Vector3& midpoint,
                    const Vector3& direction, float halfLength)
{
    const Vector3 t = boxCentre - midpoint;
    const Vector3& d = direction;
    const Vector3& h = boxHalfExtents;
    const float L = halfLength;
    if (std::fabs(t.x) > std::fabs(d.x) * L + h.x)
        return false;
    if (std::fabs(t.y) > std::fabs(d.y) * L + h.y)
        return false;
    if (std::fabs(t.z) > std::fabs(d.z) * L + h.z)
        return false;
    if (std::fabs(d.z * t.y - d.y * t.z) > std::fabs(d.z) * h.y + h.z * std::fabs(d.y))
        return false;
    if (std::fabs(d.x * t.z - d.z * t.x) > std::fabs(d.z) * h.x + h.z * std::fabs(d.x))
        return false;
    if (std::fabs(d.y * t.x - d.x * t.y) > std::fabs(d.y) * h.x + h.y * std::fabs(d.x))
        return false;
    return true;
}

bool SegmentPlaneIntersection(float& outT, const Vector4& plane, const Vector3& a, const Vector3& b)
{
    const Vector3 e = b - a;
    const float g = Dot(Normal(plane), e);
    const float h = SignedDistance(plane, a);
    if (-k_ParallelThreshold < g && g < k_ParallelThreshold)
    {
        outT = 0.0f;
        return -k_ParallelThreshold < h && h < k_ParallelThreshold;
    }
    outT = -h / g;
    return 0.0f <= outT && outT <= 1.0f;
}

float PointPlaneDistance(const Vector4& plane, const Vector3& p)
{
    return std::fabs(plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w);
}

bool RayTriangleIntersection(const Vector3& c0, const Vector3& c1, const Vector3& c2, const Vector3& origin,
                             const Vector3& direction, float& outT, float& outU, float& outV)
{
    const Vector3 e1 = c2 - c0;
    const Vector3 e2 = c1 - c0;
    const Vector3 p = Cross(e1, direction);
    const float det = Dot(e2, p);
    if (std::fabs(det) < k_FlatTriangleThreshold)
        return false;
    const Vector3 s = origin - c0;
    outU = Dot(s, p) / det;
    if (outU < 0.0f || outU > 1.0f)
        return false;
    const Vector3 q = Cross(e2, s);
    outV = Dot(direction, q) / det;
    if (outV < 0.0f || outU + outV > 1.0f)
        return false;
    outT = Dot(e1, q) / det;
    return true;
}

bool SegmentsIntersect2D(const Point& a0, const Point& a1, const Point& b0, const Point& b1, float* outS, float* outT)
{
    const Point c(a1.x - a0.x, a1.y - a0.y);
    const Point e(b1.x - b0.x, b1.y - b0.y);
    const float g = c.y * e.x - c.x * e.y;
    if (std::fabs(g) < k_Parallel2DThreshold)
        return false;
    const Point w(a0.x - b0.x, a0.y - b0.y);
    const float s = (w.x * e.y - w.y * e.x) / g;
    const float t = (w.x * c.y - w.y * c.x) / g;
    if (outS)
        *outS = s;
    if (outT)
        *outT = t;
    return 0.0f <= s && s <= 1.0f && 0.0f <= t && t <= 1.0f;
}

int32_t SplitTriangleByPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector4& plane,
                             TriangleSplit& outRecord, float epsilon)
{
    const Vector3 p[3] = {p0, p1, p2};
    const Vector3 n = Normal(plane);
    outRecord.newVertices[0].t = 0.0f;
    outRecord.newVertices[1].t = 0.0f;

    const float d[3] = {SignedDistance(plane, p0), SignedDistance(plane, p1), SignedDistance(plane, p2)};
    if (d[0] > -epsilon && d[1] > -epsilon && d[2] > -epsilon)
    {
        outRecord.polygons[0] = {0, 1, 2, TriangleSplit::e_Front};
        return 1;
    }
    if (d[0] < epsilon && d[1] < epsilon && d[2] < epsilon)
    {
        outRecord.polygons[0] = {0, 1, 2, TriangleSplit::e_Back};
        return 1;
    }

    int s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = d[i] > epsilon ? 1 : (d[i] < -epsilon ? -1 : 0);

    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        const auto I = static_cast<uint16_t>(i);
        const auto J = static_cast<uint16_t>(j);
        const auto K = static_cast<uint16_t>(k);
        if (s[i] == 0)
        {
            // The plane runs through vertex i and cuts the opposite edge.
            const float t = -d[j] / Dot(n, p[k] - p[j]);
            outRecord.newVertices[0] = {J, K, t};
            const int32_t sideA = d[j] < epsilon ? TriangleSplit::e_Back : TriangleSplit::e_Front;
            const int32_t sideB = sideA == TriangleSplit::e_Back ? TriangleSplit::e_Front : TriangleSplit::e_Back;
            outRecord.polygons[0] = {I, J, 3, sideA};
            outRecord.polygons[1] = {I, 3, K, sideB};
            return 2;
        }
        if (s[j] == -s[i] && s[k] == -s[i])
        {
            // Vertex i alone on its side: cut both of its edges and split the remaining quad
            // (3, j, k, 4) along its shorter diagonal.
            const float t1 = -d[i] / Dot(n, p[j] - p[i]);
            const float t2 = -d[i] / Dot(n, p[k] - p[i]);
            outRecord.newVertices[0] = {I, J, t1};
            outRecord.newVertices[1] = {I, K, t2};
            const Vector3 v3 = p[i] + (p[j] - p[i]) * t1;
            const Vector3 v4 = p[i] + (p[k] - p[i]) * t2;
            const int32_t sideA = d[i] < epsilon ? TriangleSplit::e_Back : TriangleSplit::e_Front;
            const int32_t sideB = sideA == TriangleSplit::e_Back ? TriangleSplit::e_Front : TriangleSplit::e_Back;
            outRecord.polygons[0] = {I, 3, 4, sideA};
            if (LengthSquared(p[j] - v4) > LengthSquared(p[k] - v3))
            {
                outRecord.polygons[1] = {3, J, K, sideB};
                outRecord.polygons[2] = {3, K, 4, sideB};
            }
            else
            {
                outRecord.polygons[1] = {3, J, 4, sideB};
                outRecord.polygons[2] = {J, K, 4, sideB};
            }
            return 3;
        }
    }
    HandleAssert("false", __FILE__, __LINE__, e_AssertSilent);
    return -1;
}

uint32_t Outcode(const Vector3& p)
{
    uint32_t code = 0;
    if (p.x < -1.0f)
        code |= e_OutcodeLeft;
    if (p.x > 1.0f)
        code |= e_OutcodeRight;
    if (p.y < -1.0f)
        code |= e_OutcodeBottom;
    if (p.y > 1.0f)
        code |= e_OutcodeTop;
    if (p.z < -1.0f)
        code |= e_OutcodeNear;
    if (p.z > 1.0f)
        code |= e_OutcodeFar;
    return code;
}

bool ClipSegmentToBox(const Matrix& m, Vector3& a, Vector3& b, const Matrix* inverse)
{
    Matrix computed;
    if (!inverse)
        inverse = &Matrix44::Inverse(computed, m);

    Vector3 ca = TransformPointProjected(a, *inverse);
    Vector3 cb = TransformPointProjected(b, *inverse);
    uint32_t codeA = Outcode(ca);
    uint32_t codeB = Outcode(cb);
    if (codeA == 0 && codeB == 0)
        return true;

    while (codeA != 0 || codeB != 0)
    {
        if ((codeA & codeB) != 0)
            return false;
        const bool clipFirst = codeA != 0;
        const uint32_t code = clipFirst ? codeA : codeB;
        int axis = 0;
        float target = 0.0f;
        for (uint32_t bit = 0; bit < 6; ++bit)
        {
            if (code & (1u << bit))
            {
                axis = static_cast<int>(bit / 2);
                target = (bit % 2) ? 1.0f : -1.0f;
                break;
            }
        }
        const float t = (target - Axis(ca, axis)) / (Axis(cb, axis) - Axis(ca, axis));
        // A result that rounds to just beyond the face flags the same bit again; the next pass
        // then moves it by a t of a few ulps onto the face, so the loop still ends.
        const Vector3 clipped = ca + (cb - ca) * t;
        if (clipFirst)
        {
            ca = clipped;
            codeA = Outcode(ca);
        }
        else
        {
            cb = clipped;
            codeB = Outcode(cb);
        }
    }

    a = TransformPointProjected(ca, m);
    b = TransformPointProjected(cb, m);
    return true;
}
