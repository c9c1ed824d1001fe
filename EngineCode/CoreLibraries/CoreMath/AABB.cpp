#include "EngineCode/CoreLibraries/CoreMath/AABB.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr float k_ContainsTolerance = 1e-5f;

Vector3 ReadPoint(const void* base, uint32_t stride, uint32_t index)
{
    Vector3 p;
    std::memcpy(&p, static_cast<const unsigned char*>(base) + static_cast<size_t>(stride) * index, sizeof(p));
    return p;
}

Vector3 Min3(const Vector3& a, const Vector3& b)
{
    return Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

Vector3 Max3(const Vector3& a, const Vector3& b)
{
    return Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The per-axis extent e_k = |row0_k| + |row1_k| + |row2_k| of the cube [-1, 1]³ mapped by m.
Vector4 MatrixBoxExtent(const Matrix& m)
{
    return Abs(m.rows[0]) + Abs(m.rows[1]) + Abs(m.rows[2]);
}

float ExcessOnAxis(float d, float h)
{
    if (d <= -h)
        return d + h;
    if (d >= h)
        return d - h;
    return 0.0f;
}

// The interval test shared by Overlaps and GetSharedFace; written out in full because it also
// decides the answer for inverted intervals.
bool IntervalsOverlap(float aMin, float aMax, float bMin, float bMax)
{
    return (bMin <= aMin && aMin <= bMax) || (bMin <= aMax && aMax <= bMax) || (aMin <= bMin && bMin <= aMax) ||
           (aMin <= bMax && bMax <= aMax);
}

// The three-lane mask of the aligned box's comparisons.
inline int Mask3(__m128 comparison)
{
    return _mm_movemask_ps(comparison) & 0x7;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// AABB_c

AABB_c::AABB_c() : m_Min(FLT_MAX, FLT_MAX, FLT_MAX), m_Max(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

AABB_c::AABB_c(const Vector3& min, const Vector3& max)
{
    Set(min, max);
}

AABB_c::AABB_c(const AlignedAABB& other)
    : m_Min(other.m_Min.ToVector3()), m_Max(other.m_Max.ToVector3()), m_Centre(other.m_Centre.ToVector3()),
      m_HalfExtents(other.m_HalfExtents.ToVector3())
{
}

void AABB_c::Set(const Vector3& min, const Vector3& max)
{
    m_Min = min;
    m_Max = max;
    UpdateDerived();
}

void AABB_c::UpdateDerived()
{
    m_HalfExtents = (m_Max - m_Min) * 0.5f;
    m_Centre = m_HalfExtents + m_Min;
}

void AABB_c::Normalise()
{
    if (m_Min.x > m_Max.x)
        std::swap(m_Min.x, m_Max.x);
    if (m_Min.y > m_Max.y)
        std::swap(m_Min.y, m_Max.y);
    if (m_Min.z > m_Max.z)
        std::swap(m_Min.z, m_Max.z);
    UpdateDerived();
}

void AABB_c::Merge(const AABB_c& other)
{
    m_Min = Min3(m_Min, other.m_Min);
    m_Max = Max3(m_Max, other.m_Max);
    UpdateDerived();
}

void AABB_c::GrowByMatrixBox(const Matrix& m)
{
    const Vector3 e = MatrixBoxExtent(m).ToVector3();
    const Vector3 t = m.rows[3].ToVector3();
    m_Min = Min3(m_Min, t - e);
    m_Max = Max3(m_Max, t + e);
    UpdateDerived();
}

void AABB_c::BuildFromIndexedPoints(const void* base, uint32_t stride, const uint16_t* indices, int32_t count)
{
    m_Min = Vector3(c_BuildSentinel, c_BuildSentinel, c_BuildSentinel);
    m_Max = -m_Min;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3 p = ReadPoint(base, stride, indices[i]);
        m_Min = Min3(m_Min, p);
        m_Max = Max3(m_Max, p);
    }
    UpdateDerived();
}

void AABB_c::BuildFromIndexedPoints(const void* base, uint32_t stride, const uint32_t* indices, int32_t count)
{
    m_Min = Vector3(c_BuildSentinel, c_BuildSentinel, c_BuildSentinel);
    m_Max = -m_Min;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3 p = ReadPoint(base, stride, indices[i]);
        m_Min = Min3(m_Min, p);
        m_Max = Max3(m_Max, p);
    }
    UpdateDerived();
}

void AABB_c::BuildFromPoints(const void* base, uint32_t stride, int32_t count)
{
    m_Min = Vector3(c_BuildSentinel, c_BuildSentinel, c_BuildSentinel);
    m_Max = -m_Min;
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3 p = ReadPoint(base, stride, static_cast<uint32_t>(i));
        m_Min = Min3(m_Min, p);
        m_Max = Max3(m_Max, p);
    }
    UpdateDerived();
}

void AABB_c::BuildFromMatrices(const Matrix* matrices, int32_t count)
{
    m_Min = Vector3(c_BuildSentinel, c_BuildSentinel, c_BuildSentinel);
    m_Max = -m_Min;
    for (int32_t i = 0; i < count; ++i)
        GrowByMatrixBox(matrices[i]);
    UpdateDerived();
}

void AABB_c::TransformBy(const Matrix& m)
{
    Vector3 newMin(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3 newMax = -newMin;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 p((corner & 1) ? m_Max.x : m_Min.x, (corner & 2) ? m_Max.y : m_Min.y,
                        (corner & 4) ? m_Max.z : m_Min.z);
        const Vector3 q = TransformPointProjected(p, m);
        newMin = Min3(newMin, q);
        newMax = Max3(newMax, q);
    }
    Set(newMin, newMax);
}

bool AABB_c::Intersect(const AABB_c& a, const AABB_c& b)
{
    const bool overlap = a.m_Min.x <= b.m_Max.x && b.m_Min.x <= a.m_Max.x && a.m_Min.y <= b.m_Max.y &&
                         b.m_Min.y <= a.m_Max.y && a.m_Min.z <= b.m_Max.z && b.m_Min.z <= a.m_Max.z;
    if (!overlap)
    {
        *this = AABB_c();
        return false;
    }
    Set(Max3(a.m_Min, b.m_Min), Min3(a.m_Max, b.m_Max));
    return true;
}

bool AABB_c::IsValid() const
{
    return m_Min.x <= m_Max.x || m_Min.y <= m_Max.y || m_Min.z <= m_Max.z;
}

bool AABB_c::Overlaps(const AABB_c& aabb) const
{
    if (!(IsValid() && aabb.IsValid()))
        HandleAssert("IsValid() && aabb.IsValid()", __FILE__, __LINE__, e_AssertSilent);
    return IntervalsOverlap(m_Min.x, m_Max.x, aabb.m_Min.x, aabb.m_Max.x) &&
           IntervalsOverlap(m_Min.y, m_Max.y, aabb.m_Min.y, aabb.m_Max.y) &&
           IntervalsOverlap(m_Min.z, m_Max.z, aabb.m_Min.z, aabb.m_Max.z);
}

bool AABB_c::Contains(const Vector3& p) const
{
    return m_Min.x <= p.x && p.x <= m_Max.x && m_Min.y <= p.y && p.y <= m_Max.y && m_Min.z <= p.z && p.z <= m_Max.z;
}

bool AABB_c::ContainsWithTolerance(const Vector3& p) const
{
    const Vector3 grow(k_ContainsTolerance, k_ContainsTolerance, k_ContainsTolerance);
    return AABB_c(m_Min - grow, m_Max + grow).Contains(p);
}

bool AABB_c::ContainsStrictly(const Vector3& p) const
{
    return m_Min.x < p.x && p.x < m_Max.x && m_Min.y < p.y && p.y < m_Max.y && m_Min.z < p.z && p.z < m_Max.z;
}

float AABB_c::GetVolume() const
{
    return (m_Max.x - m_Min.x) * (m_Max.y - m_Min.y) * (m_Max.z - m_Min.z);
}

float AABB_c::GetSurfaceArea() const
{
    const float a = std::fabs(m_Max.z - m_Min.z);
    const float b = std::fabs(m_Max.y - m_Min.y);
    const float c = std::fabs(m_Max.x - m_Min.x);
    return 2.0f * (a * b + b * c + a * c);
}

float AABB_c::GetDiagonalLengthSquared() const
{
    return 4.0f * LengthSquared(m_HalfExtents);
}

Vector3 AABB_c::OffsetFromBox(const Vector3& p) const
{
    const Vector3 d = p - m_Centre;
    return Vector3(ExcessOnAxis(d.x, m_HalfExtents.x), ExcessOnAxis(d.y, m_HalfExtents.y),
                   ExcessOnAxis(d.z, m_HalfExtents.z));
}

float AABB_c::DistanceTo(const Vector3& p) const
{
    return Length(OffsetFromBox(p));
}

float AABB_c::DistanceToSquared(const Vector3& p) const
{
    return LengthSquared(OffsetFromBox(p));
}

bool AABB_c::GetSharedFace(const AABB_c& other, Vector3& outFirst, Vector3& outSecond) const
{
    const AABB_c& a = *this;
    const AABB_c& b = other;
    if ((a.m_Min.x == b.m_Max.x || a.m_Max.x == b.m_Min.x) &&
        IntervalsOverlap(a.m_Min.z, a.m_Max.z, b.m_Min.z, b.m_Max.z) &&
        IntervalsOverlap(a.m_Min.y, a.m_Max.y, b.m_Min.y, b.m_Max.y))
    {
        const float face = a.m_Min.x == b.m_Max.x ? a.m_Min.x : a.m_Max.x;
        outFirst = Vector3(face, std::max(a.m_Min.y, b.m_Min.y), std::max(a.m_Min.z, b.m_Min.z));
        outSecond = Vector3(face, std::min(a.m_Max.y, b.m_Max.y), std::min(a.m_Max.z, b.m_Max.z));
        if (outSecond.z > outFirst.z)
            return true;
    }
    if ((a.m_Min.z == b.m_Max.z || a.m_Max.z == b.m_Min.z) &&
        IntervalsOverlap(a.m_Min.x, a.m_Max.x, b.m_Min.x, b.m_Max.x) &&
        IntervalsOverlap(a.m_Min.y, a.m_Max.y, b.m_Min.y, b.m_Max.y))
    {
        const float face = a.m_Min.z == b.m_Max.z ? a.m_Min.z : a.m_Max.z;
        outFirst = Vector3(std::max(a.m_Min.x, b.m_Min.x), std::max(a.m_Min.y, b.m_Min.y), face);
        outSecond = Vector3(std::min(a.m_Max.x, b.m_Max.x), std::min(a.m_Max.y, b.m_Max.y), face);
        return outSecond.x > outFirst.x;
    }
    return false;
}

bool AABB_c::RayHit(const Vector3& origin, const Vector3& direction, float* outDistance) const
{
    Vector3 hit;
    if (!RayBoxIntersection(m_Min, m_Max, origin, direction, hit))
        return false;
    if (outDistance)
        *outDistance = Length(hit - origin);
    return true;
}

bool AABB_c::SphereOverlaps(const Vector3& centre, float radius) const
{
    float distanceSquared = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float p = k == 0 ? centre.x : (k == 1 ? centre.y : centre.z);
        const float lo = k == 0 ? m_Min.x : (k == 1 ? m_Min.y : m_Min.z);
        const float hi = k == 0 ? m_Max.x : (k == 1 ? m_Max.y : m_Max.z);
        if (p < lo)
            distanceSquared += (p - lo) * (p - lo);
        else if (p > hi)
            distanceSquared += (p - hi) * (p - hi);
    }
    return distanceSquared <= radius * radius;
}

bool AABB_c::CapsuleOverlaps(const Vector3& a, const Vector3& b, float radius) const
{
    if (SphereOverlaps(a, radius) || SphereOverlaps(b, radius))
        return true;
    const Vector3 grownHalf = m_HalfExtents + Vector3(radius, radius, radius);
    const Vector3 midpoint = (a + b) * 0.5f;
    const Vector3 direction = ::Normalise(Vector4(b - a, 0.0f)).ToVector3();
    return SegmentBoxTest(m_Centre, grownHalf, midpoint, direction, Length(b - a) * 0.5f);
}

bool AABB_c::Write(BinaryStream& stream) const
{
    const Vector3* fields[4] = {&m_Min, &m_Max, &m_Centre, &m_HalfExtents};
    bool ok = true;
    for (const Vector3* field : fields)
    {
        ok = stream.WriteFloat(field->x) && ok;
        ok = stream.WriteFloat(field->y) && ok;
        ok = stream.WriteFloat(field->z) && ok;
    }
    return ok;
}

bool AABB_c::Read(BinaryStream& stream)
{
    Vector3* fields[4] = {&m_Min, &m_Max, &m_Centre, &m_HalfExtents};
    for (Vector3* field : fields)
    {
        field->x = stream.ReadFloat();
        field->y = stream.ReadFloat();
        field->z = stream.ReadFloat();
    }
    return !stream.HasError();
}

// ---------------------------------------------------------------------------------------------
// AlignedAABB

AlignedAABB::AlignedAABB()
    : m_Min(FLT_MAX, FLT_MAX, FLT_MAX, 1.0f), m_Max(-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f),
      m_Centre(0.0f, 0.0f, 0.0f, 1.0f), m_HalfExtents(0.0f, 0.0f, 0.0f, 1.0f)
{
}

AlignedAABB::AlignedAABB(const Vector4& min, const Vector4& max)
{
    Set(min, max);
}

AlignedAABB::AlignedAABB(const AABB_c& other)
    : m_Min(other.m_Min, 0.0f), m_Max(other.m_Max, 0.0f), m_Centre(other.m_Centre, 0.0f),
      m_HalfExtents(other.m_HalfExtents, 0.0f)
{
}

void AlignedAABB::Set(const Vector4& min, const Vector4& max)
{
    m_Min = min;
    m_Max = max;
    UpdateDerived();
}

void AlignedAABB::UpdateDerived()
{
    const __m128 half = _mm_mul_ps(_mm_sub_ps(m_Max.Load(), m_Min.Load()), _mm_set1_ps(0.5f));
    m_HalfExtents = Vector4::From(half);
    m_Centre = Vector4::From(_mm_add_ps(half, m_Min.Load()));
}

void AlignedAABB::Normalise()
{
    const __m128 lo = m_Min.Load();
    const __m128 hi = m_Max.Load();
    // Only x, y and z are swapped; w keeps its lane.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 newMin = _mm_or_ps(_mm_and_ps(xyz, _mm_min_ps(lo, hi)), _mm_andnot_ps(xyz, lo));
    const __m128 newMax = _mm_or_ps(_mm_and_ps(xyz, _mm_max_ps(lo, hi)), _mm_andnot_ps(xyz, hi));
    m_Min = Vector4::From(newMin);
    m_Max = Vector4::From(newMax);
    UpdateDerived();
}

void AlignedAABB::MergeMinMax(const AlignedAABB& other)
{
    m_Min = Vector4::From(_mm_min_ps(m_Min.Load(), other.m_Min.Load()));
    m_Max = Vector4::From(_mm_max_ps(m_Max.Load(), other.m_Max.Load()));
}

void AlignedAABB::Merge(const AlignedAABB& other)
{
    MergeMinMax(other);
    UpdateDerived();
}

void AlignedAABB::GrowByMatrixBox(const Matrix& m)
{
    const Vector4 e = XYZ(MatrixBoxExtent(m));
    const Vector4 t = Vector4(m.rows[3].x, m.rows[3].y, m.rows[3].z, 0.0f);
    const __m128 lo = _mm_min_ps(m_Min.Load(), _mm_sub_ps(t.Load(), e.Load()));
    const __m128 hi = _mm_max_ps(m_Max.Load(), _mm_add_ps(t.Load(), e.Load()));
    // The w lanes of the corners stay as they were.
    m_Min = Vector4(Vector4::From(lo).ToVector3(), m_Min.w);
    m_Max = Vector4(Vector4::From(hi).ToVector3(), m_Max.w);
    UpdateDerived();
}

namespace
{
template <typename PointAt> void BuildAligned(AlignedAABB& box, int32_t count, PointAt&& pointAt)
{
    const float s = AABB_c::c_BuildSentinel;
    __m128 lo = _mm_setr_ps(s, s, s, 1.0f);
    __m128 hi = _mm_setr_ps(-s, -s, -s, 1.0f);
    for (int32_t i = 0; i < count; ++i)
    {
        const Vector3 p = pointAt(i);
        const __m128 v = _mm_setr_ps(p.x, p.y, p.z, 1.0f);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    box.Set(Vector4::From(lo), Vector4::From(hi));
}
} // namespace

void AlignedAABB::BuildFromIndexedPoints(const void* base, uint32_t stride, const uint16_t* indices, int32_t count)
{
    BuildAligned(*this, count, [&](int32_t i) { return ReadPoint(base, stride, indices[i]); });
}

void AlignedAABB::BuildFromIndexedPoints(const void* base, uint32_t stride, const uint32_t* indices, int32_t count)
{
    BuildAligned(*this, count, [&](int32_t i) { return ReadPoint(base, stride, indices[i]); });
}

void AlignedAABB::BuildFromPoints(const void* base, uint32_t stride, int32_t count)
{
    BuildAligned(*this, count, [&](int32_t i) { return ReadPoint(base, stride, static_cast<uint32_t>(i)); });
}

void AlignedAABB::BuildFromMatrices(const Matrix* matrices, int32_t count)
{
    BuildAligned(*this, 0, [](int32_t) { return Vector3(); });
    for (int32_t i = 0; i < count; ++i)
        GrowByMatrixBox(matrices[i]);
}

void AlignedAABB::TransformBy(const Matrix& m)
{
    __m128 lo = _mm_setr_ps(FLT_MAX, FLT_MAX, FLT_MAX, 1.0f);
    __m128 hi = _mm_setr_ps(-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 p((corner & 1) ? m_Max.x : m_Min.x, (corner & 2) ? m_Max.y : m_Min.y,
                        (corner & 4) ? m_Max.z : m_Min.z);
        const Vector3 q = TransformPointProjected(p, m);
        const __m128 v = _mm_setr_ps(q.x, q.y, q.z, 1.0f);
        lo = _mm_min_ps(lo, v);
        hi = _mm_max_ps(hi, v);
    }
    Set(Vector4::From(lo), Vector4::From(hi));
}

bool AlignedAABB::IsValid() const
{
    return Mask3(_mm_cmple_ps(m_Min.Load(), m_Max.Load())) != 0;
}

bool AlignedAABB::Overlaps(const AlignedAABB& other) const
{
    const __m128 distance = Abs(m_Centre - other.m_Centre).Load();
    const __m128 reach = _mm_add_ps(m_HalfExtents.Load(), other.m_HalfExtents.Load());
    return Mask3(_mm_cmple_ps(distance, reach)) == 0x7;
}

float AlignedAABB::GetDiagonalLengthSquared() const
{
    return 4.0f * Dot3(m_HalfExtents, m_HalfExtents);
}

Vector4 AlignedAABB::OffsetFromBox(const Vector4& p) const
{
    // excess = d + h where d <= -h, d - h where d >= h, else 0 — per lane with masks.
    const __m128 d = _mm_sub_ps(p.Load(), m_Centre.Load());
    const __m128 h = m_HalfExtents.Load();
    const __m128 negH = _mm_sub_ps(_mm_setzero_ps(), h);
    const __m128 below = _mm_cmple_ps(d, negH);
    const __m128 above = _mm_andnot_ps(below, _mm_cmpge_ps(d, h));
    const __m128 excess = _mm_or_ps(_mm_and_ps(below, _mm_add_ps(d, h)), _mm_and_ps(above, _mm_sub_ps(d, h)));
    return XYZ(Vector4::From(excess));
}

float AlignedAABB::DistanceTo(const Vector4& p) const
{
    return Length3(OffsetFromBox(p));
}

float AlignedAABB::DistanceToSquared(const Vector4& p) const
{
    const Vector4 offset = OffsetFromBox(p);
    return Dot3(offset, offset);
}
