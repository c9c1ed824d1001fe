#pragma once
// Axis-aligned bounding boxes. Both types keep their centre and half extents next to the corners
// so that distance and overlap tests read them without recomputation; every operation that moves
// a corner re-derives them (half extents = (max - min) · 0.5, then centre = half extents + min).
//
// AABB_c is the plain box of twelve floats used in game objects, world data and file formats;
// AlignedAABB is the 16-byte aligned form of four Vector4 rows that the renderer's culling runs on
// whole SSE registers. Both are plain values: no locks, no allocation, no errors except the one
// assertion of AABB_c::Overlaps.
//
// Empty boxes: a default-constructed box has min = +FLT_MAX and max = -FLT_MAX (invalid). The
// build-from-points and build-from-matrices routines start from the slightly smaller sentinel
// c_BuildSentinel (3.4027999e38), which is what a build from zero points leaves behind.
//
// A box is valid when min <= max on at least one of the three axes.

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>

class BinaryStream;
struct AlignedAABB;

struct AABB_c
{
    // 3.4027999e38 (bits 0x7F7FFF8B), the start value of every build routine.
    static constexpr float c_BuildSentinel = 3.4027999e38f;

    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Centre;
    Vector3 m_HalfExtents;

    // The empty box (+FLT_MAX .. -FLT_MAX, centre and half extents 0).
    AABB_c();
    // Stores the corners as given (no reordering) and derives.
    AABB_c(const Vector3& min, const Vector3& max);
    explicit AABB_c(const AlignedAABB& other);

    void Set(const Vector3& min, const Vector3& max);
    // Recomputes half extents and centre from min and max.
    void UpdateDerived();
    // Swaps min and max on every axis where they are inverted.
    void Normalise();
    void Merge(const AABB_c& other);
    // Extends the box to contain the cube [-1, 1]³ mapped by m.
    void GrowByMatrixBox(const Matrix& m);

    // Builds from points read as three floats at base + stride · index (16- or 32-bit indices), or
    // at base + stride · i for consecutive points. A count of zero or less leaves the sentinel box.
    void BuildFromIndexedPoints(const void* base, uint32_t stride, const uint16_t* indices, int32_t count);
    void BuildFromIndexedPoints(const void* base, uint32_t stride, const uint32_t* indices, int32_t count);
    void BuildFromPoints(const void* base, uint32_t stride, int32_t count);
    // The union of the cubes [-1, 1]³ mapped by each of `count` matrices.
    void BuildFromMatrices(const Matrix* matrices, int32_t count);

    // The smallest box around the eight corners transformed by m with perspective division.
    void TransformBy(const Matrix& m);
    // This box becomes the overlap of a and b (closed intervals) and true is returned; without an
    // overlap it becomes the empty box and false is returned.
    bool Intersect(const AABB_c& a, const AABB_c& b);

    bool IsValid() const;
    // Closed-interval overlap on all three axes. Reports an invalid box through the assertion
    // handler and then computes the result anyway.
    bool Overlaps(const AABB_c& other) const;
    bool Contains(const Vector3& p) const;
    // Contains against the box grown by 1e-5 on every side.
    bool ContainsWithTolerance(const Vector3& p) const;
    bool ContainsStrictly(const Vector3& p) const;

    float GetVolume() const;
    float GetSurfaceArea() const;
    float GetDiagonalLengthSquared() const;
    float DistanceTo(const Vector3& p) const;
    float DistanceToSquared(const Vector3& p) const;
    // Per axis, how far p lies beyond the box (0 inside).
    Vector3 OffsetFromBox(const Vector3& p) const;
    // The shared face of two boxes that touch on a face perpendicular to X or Z (Y faces never
    // count); true when that face has a positive width.
    bool GetSharedFace(const AABB_c& other, Vector3& outFirst, Vector3& outSecond) const;

    // The entry point of a ray; on a hit writes the distance from origin to it when asked.
    bool RayHit(const Vector3& origin, const Vector3& direction, float* outDistance) const;
    // Whether a sphere touches the box (distance equal to the radius counts).
    bool SphereOverlaps(const Vector3& centre, float radius) const;
    // Whether the segment a-b swept by `radius` touches the box.
    bool CapsuleOverlaps(const Vector3& a, const Vector3& b, float radius) const;

    // Twelve 32-bit floats in field order, in the stream's byte order. Reading restores the stored
    // values (derived fields are not recomputed); false when the stream ran short.
    bool Write(BinaryStream& stream) const;
    bool Read(BinaryStream& stream);
};

static_assert(sizeof(AABB_c) == 48);

struct alignas(16) AlignedAABB
{
    Vector4 m_Min;         // w = 1
    Vector4 m_Max;         // w = 1
    Vector4 m_Centre;      // all four lanes derived
    Vector4 m_HalfExtents; // all four lanes derived

    // The empty box: min (FLT_MAX, FLT_MAX, FLT_MAX, 1), max (-FLT_MAX, ..., 1), centre and half
    // extents (0, 0, 0, 1).
    AlignedAABB();
    AlignedAABB(const Vector4& min, const Vector4& max);
    // The four vectors of `other` with w = 0.
    explicit AlignedAABB(const AABB_c& other);

    void Set(const Vector4& min, const Vector4& max);
    void UpdateDerived();
    void Normalise();
    void Merge(const AlignedAABB& other);
    // Updates only min and max; the caller derives later with UpdateDerived (for merging many).
    void MergeMinMax(const AlignedAABB& other);
    void GrowByMatrixBox(const Matrix& m);

    void BuildFromIndexedPoints(const void* base, uint32_t stride, const uint16_t* indices, int32_t count);
    void BuildFromIndexedPoints(const void* base, uint32_t stride, const uint32_t* indices, int32_t count);
    void BuildFromPoints(const void* base, uint32_t stride, int32_t count);
    void BuildFromMatrices(const Matrix* matrices, int32_t count);

    void TransformBy(const Matrix& m);

    bool IsValid() const;
    // |centre - other.centre| <= h + other.h on each of x, y and z.
    bool Overlaps(const AlignedAABB& other) const;
    float GetDiagonalLengthSquared() const;
    float DistanceTo(const Vector4& p) const;
    float DistanceToSquared(const Vector4& p) const;
    // The excess of p beyond the box per axis (w = 0).
    Vector4 OffsetFromBox(const Vector4& p) const;
};

static_assert(sizeof(AlignedAABB) == 64 && alignof(AlignedAABB) == 16);
