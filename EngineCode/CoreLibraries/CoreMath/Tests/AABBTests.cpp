#include "EngineCode/CoreLibraries/CoreMath/AABB.h"

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <vector>

namespace
{
void ExpectVec(const Vector3& actual, const Vector3& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

void ExpectBoxesEqual(const AABB_c& a, const AABB_c& b)
{
    ExpectVec(a.m_Min, b.m_Min);
    ExpectVec(a.m_Max, b.m_Max);
    ExpectVec(a.m_Centre, b.m_Centre);
    ExpectVec(a.m_HalfExtents, b.m_HalfExtents);
}

const AABB_c k_Unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
} // namespace

TEST(AABBTest, EmptyBoxAndMerge)
{
    const AABB_c empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(std::bit_cast<uint32_t>(empty.m_Min.x), 0x7F7FFFFFu);
    ExpectVec(empty.m_Centre, Vector3(0, 0, 0));
    ExpectVec(empty.m_HalfExtents, Vector3(0, 0, 0));

    const AABB_c b(Vector3(-1, 2, 3), Vector3(4, 5, 6));
    AABB_c merged;
    merged.Merge(b);
    ExpectBoxesEqual(merged, b);
    AABB_c other = b;
    other.Merge(AABB_c());
    ExpectBoxesEqual(other, b);
    AABB_c both;
    both.Merge(AABB_c());
    EXPECT_FALSE(both.IsValid());

    AABB_c grown = k_Unit;
    grown.Merge(AABB_c(Vector3(-2, 0.5f, 0.5f), Vector3(0.5f, 3, 0.5f)));
    ExpectVec(grown.m_Min, Vector3(-2, 0, 0));
    ExpectVec(grown.m_Max, Vector3(1, 3, 1));
    ExpectVec(grown.m_Centre, Vector3(-0.5f, 1.5f, 0.5f));
}

TEST(AABBTest, ValidityCountsAnyOrderedAxis)
{
    struct Case
    {
        Vector3 min, max;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, true},
        {{2, 2, 0}, {1, 1, 1}, true}, // inverted on two axes
        {{2, 2, 2}, {1, 1, 1}, false},
        {{1, 1, 1}, {1, 1, 1}, true}, // a point
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AABB_c(c.min, c.max).IsValid(), c.valid);
        EXPECT_EQ(AlignedAABB(Vector4(c.min, 1), Vector4(c.max, 1)).IsValid(), c.valid);
    }
    AABB_c inverted(Vector3(2, 0, 5), Vector3(1, 1, 3));
    inverted.Normalise();
    ExpectVec(inverted.m_Min, Vector3(1, 0, 3));
    ExpectVec(inverted.m_Max, Vector3(2, 1, 5));
    ExpectVec(inverted.m_HalfExtents, Vector3(0.5f, 0.5f, 1));
}

TEST(AABBTest, BuildFromPointsUsesItsOwnSentinel)
{
    struct Vertex
    {
        float position[3];
        float uv[2];
    };
    const std::vector<Vertex> vertices = {
        {{1, 2, 3}, {0, 0}}, {{-4, 5, 0}, {0, 0}}, {{2, -1, 7}, {0, 0}}, {{100, 100, 100}, {0, 0}}};
    const uint16_t indices16[] = {0, 1, 2};
    const uint32_t indices32[] = {2, 1, 0};

    AABB_c boxes[3];
    boxes[0].BuildFromIndexedPoints(vertices.data(), sizeof(Vertex), indices16, 3);
    boxes[1].BuildFromIndexedPoints(vertices.data(), sizeof(Vertex), indices32, 3);
    boxes[2].BuildFromPoints(vertices.data(), sizeof(Vertex), 3);
    for (const AABB_c& box : boxes)
    {
        ExpectVec(box.m_Min, Vector3(-4, -1, 0));
        ExpectVec(box.m_Max, Vector3(2, 5, 7));
    }

    AlignedAABB aligned;
    aligned.BuildFromIndexedPoints(vertices.data(), sizeof(Vertex), indices16, 3);
    ExpectVec(aligned.m_Min.ToVector3(), Vector3(-4, -1, 0));
    EXPECT_EQ(aligned.m_Min.w, 1.0f);

    for (int32_t count : {0, -3})
    {
        AABB_c none;
        none.BuildFromPoints(vertices.data(), sizeof(Vertex), count);
        EXPECT_EQ(std::bit_cast<uint32_t>(none.m_Min.x), 0x7F7FFF8Bu);
        EXPECT_EQ(none.m_Max.z, -3.4027999e38f);
        AlignedAABB alignedNone;
        alignedNone.BuildFromPoints(vertices.data(), sizeof(Vertex), count);
        EXPECT_EQ(std::bit_cast<uint32_t>(alignedNone.m_Min.y), 0x7F7FFF8Bu);
    }
}

TEST(AABBTest, MatrixBoxes)
{
    const Matrix scaled(Vector4(2, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 3, 0), Vector4(10, 0, -5, 1));
    // A 45° turn about Y widens the box to |row0| + |row2| per axis.
    const float c = 0.70710678f;
    const Matrix turned(Vector4(c, 0, -c, 0), Vector4(0, 1, 0, 0), Vector4(c, 0, c, 0), Vector4(0, 0, 0, 1));
    const Matrix both[2] = {scaled, turned};

    AABB_c box;
    box.BuildFromMatrices(both, 2);
    ExpectVec(box.m_Min, Vector3(-2 * c, -1, -8));
    ExpectVec(box.m_Max, Vector3(12, 1, 2 * c));

    AlignedAABB aligned;
    aligned.BuildFromMatrices(both, 2);
    ExpectVec(aligned.m_Min.ToVector3(), box.m_Min);
    ExpectVec(aligned.m_Max.ToVector3(), box.m_Max);

    AABB_c grown = k_Unit;
    grown.GrowByMatrixBox(scaled);
    ExpectVec(grown.m_Min, Vector3(0, -1, -8));
    ExpectVec(grown.m_Max, Vector3(12, 1, 1));
}

TEST(AABBTest, TransformByEnclosesTheMovedCorners)
{
    const float c = 0.70710678f;
    const Matrix turned(Vector4(c, 0, -c, 0), Vector4(0, 1, 0, 0), Vector4(c, 0, c, 0), Vector4(1, 2, 3, 1));
    AABB_c box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    box.TransformBy(turned);
    EXPECT_NEAR(box.m_Min.x, 1 - 2 * c, 1e-6f);
    EXPECT_NEAR(box.m_Max.x, 1 + 2 * c, 1e-6f);
    EXPECT_NEAR(box.m_Min.y, 1, 1e-6f);
    EXPECT_NEAR(box.m_Max.z, 3 + 2 * c, 1e-6f);

    AlignedAABB aligned(Vector4(-1, -1, -1, 1), Vector4(1, 1, 1, 1));
    aligned.TransformBy(turned);
    EXPECT_NEAR(aligned.m_Max.x, box.m_Max.x, 1e-6f);
    EXPECT_NEAR(aligned.m_Min.z, box.m_Min.z, 1e-6f);
}

TEST(AABBTest, Intersect)
{
    struct Case
    {
        const char* name;
        AABB_c other;
        bool overlap;
        Vector3 min, max;
    };
    const Case cases[] = {
        {"partial", AABB_c(Vector3(0.5f, -1, 0.5f), Vector3(2, 0.5f, 2)), true, {0.5f, 0, 0.5f}, {1, 0.5f, 1}},
        {"touching face", AABB_c(Vector3(1, 0, 0), Vector3(2, 1, 1)), true, {1, 0, 0}, {1, 1, 1}},
        {"disjoint",
         AABB_c(Vector3(1.5f, 0, 0), Vector3(2, 1, 1)),
         false,
         {FLT_MAX, FLT_MAX, FLT_MAX},
         {-FLT_MAX, -FLT_MAX, -FLT_MAX}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AABB_c result(Vector3(5, 5, 5), Vector3(6, 6, 6));
        EXPECT_EQ(result.Intersect(k_Unit, c.other), c.overlap);
        ExpectVec(result.m_Min, c.min);
        ExpectVec(result.m_Max, c.max);
        if (!c.overlap)
        {
            ExpectVec(result.m_Centre, Vector3(0, 0, 0));
            ExpectVec(result.m_HalfExtents, Vector3(0, 0, 0));
        }
    }
}

TEST(AABBTest, ContainmentBands)
{
    struct Case
    {
        Vector3 p;
        bool contains, tolerant, strict;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f}, true, true, true},
        {{1, 0.5f, 0.5f}, true, true, false},           // on a face
        {{0, 0, 0}, true, true, false},                 // on a corner
        {{1.000009f, 0.5f, 0.5f}, false, true, false},  // just within 1e-5 outside
        {{0.5f, -0.00002f, 0.5f}, false, false, false}, // beyond the tolerance
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.p);
        EXPECT_EQ(k_Unit.Contains(c.p), c.contains);
        EXPECT_EQ(k_Unit.ContainsWithTolerance(c.p), c.tolerant);
        EXPECT_EQ(k_Unit.ContainsStrictly(c.p), c.strict);
    }
}

TEST(AABBTest, MeasuresAndDistances)
{
    const AABB_c box(Vector3(0, 0, 0), Vector3(2, 3, 4));
    EXPECT_EQ(box.GetVolume(), 24.0f);
    EXPECT_EQ(box.GetSurfaceArea(), 2.0f * (12 + 6 + 8));
    EXPECT_EQ(box.GetDiagonalLengthSquared(), 29.0f);
    EXPECT_LT(AABB_c().GetVolume(), 0.0f);

    struct Case
    {
        Vector3 p;
        float distance;
        Vector3 offset;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0, {0, 0, 0}},
        {{5, 7, 2}, 5, {3, 4, 0}}, // 3 beyond one face, 4 beyond the neighbouring one
        {{-1, 1, 1}, 1, {-1, 0, 0}},
        {{2, 3, 4}, 0, {0, 0, 0}}, // the corner itself
    };
    const AlignedAABB aligned(box);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.p);
        EXPECT_FLOAT_EQ(box.DistanceTo(c.p), c.distance);
        EXPECT_FLOAT_EQ(box.DistanceToSquared(c.p), c.distance * c.distance);
        ExpectVec(box.OffsetFromBox(c.p), c.offset);
        // The SIMD box answers the same.
        EXPECT_NEAR(aligned.DistanceTo(Vector4(c.p, 1)), c.distance, 1e-6f);
        EXPECT_NEAR(aligned.DistanceToSquared(Vector4(c.p, 1)), c.distance * c.distance, 1e-5f);
        ExpectVec(aligned.OffsetFromBox(Vector4(c.p, 1)).ToVector3(), c.offset);
    }
    EXPECT_EQ(aligned.GetDiagonalLengthSquared(), box.GetDiagonalLengthSquared());
}

TEST(AABBTest, SharedFaces)
{
    struct Case
    {
        const char* name;
        AABB_c other;
        bool shared;
        Vector3 first, second;
    };
    const Case cases[] = {
        {"x face", AABB_c(Vector3(1, 0, 0.5f), Vector3(2, 1, 2)), true, {1, 0, 0.5f}, {1, 1, 1}},
        {"-x face", AABB_c(Vector3(-1, 0.2f, 0), Vector3(0, 0.8f, 1)), true, {0, 0.2f, 0}, {0, 0.8f, 1}},
        {"z face", AABB_c(Vector3(0.25f, 0, 1), Vector3(3, 1, 2)), true, {0.25f, 0, 1}, {1, 1, 1}},
        {"y face never", AABB_c(Vector3(0, 1, 0), Vector3(1, 2, 1)), false, {}, {}},
        {"x edge only", AABB_c(Vector3(1, 0, 1), Vector3(2, 1, 2)), false, {}, {}},
        {"apart", AABB_c(Vector3(3, 0, 0), Vector3(4, 1, 1)), false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3 first, second;
        EXPECT_EQ(k_Unit.GetSharedFace(c.other, first, second), c.shared);
        if (c.shared)
        {
            ExpectVec(first, c.first);
            ExpectVec(second, c.second);
        }
    }
}

TEST(AABBTest, OverlapsReportsInvalidBoxesAndStillAnswers)
{
    testsupport::AssertSink sink;
    EXPECT_TRUE(k_Unit.Overlaps(AABB_c(Vector3(1, 1, 1), Vector3(2, 2, 2)))); // touching corner
    EXPECT_FALSE(k_Unit.Overlaps(AABB_c(Vector3(1.1f, 0, 0), Vector3(2, 1, 1))));
    EXPECT_EQ(sink.Count(), 0u);

    // Fully inverted box: min (0.5, 0.5, 0.5) lies inside the unit box, so the intervals meet.
    const AABB_c inverted(Vector3(0.5f, 0.5f, 0.5f), Vector3(0.2f, 0.2f, 0.2f));
    EXPECT_TRUE(k_Unit.Overlaps(inverted));
    EXPECT_EQ(sink.CountContaining("IsValid() && aabb.IsValid()"), 1u);
    EXPECT_FALSE(AABB_c().Overlaps(k_Unit));
    EXPECT_EQ(sink.CountContaining("IsValid() && aabb.IsValid()"), 2u);
}

TEST(AABBTest, AlignedBoxMatchesThePlainBox)
{
    struct Case
    {
        Vector3 aMin, aMax, bMin, bMax;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {3, 3, 3}},
        {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {3, 3, 3}},
        {{0, 0, 0}, {1, 1, 1}, {1.5f, 0, 0}, {3, 1, 1}},
        {{-5, -2, 1}, {-1, 2, 4}, {-3, 1.9f, -6}, {0, 8, 1.5f}},
        {{-5, -2, 1}, {-1, 2, 4}, {-3, 2.1f, -6}, {0, 8, 1.5f}},
    };
    for (const Case& c : cases)
    {
        const AABB_c a(c.aMin, c.aMax), b(c.bMin, c.bMax);
        const AlignedAABB alignedA(Vector4(c.aMin, 1), Vector4(c.aMax, 1));
        const AlignedAABB alignedB(Vector4(c.bMin, 1), Vector4(c.bMax, 1));
        EXPECT_EQ(alignedA.Overlaps(alignedB), a.Overlaps(b));

        AABB_c merged = a;
        merged.Merge(b);
        AlignedAABB alignedMerged = alignedA;
        alignedMerged.Merge(alignedB);
        ExpectBoxesEqual(AABB_c(alignedMerged), merged);

        // The deferred merge leaves the derived fields for later.
        AlignedAABB deferred = alignedA;
        deferred.MergeMinMax(alignedB);
        ExpectVec(deferred.m_Centre.ToVector3(), alignedA.m_Centre.ToVector3());
        deferred.UpdateDerived();
        ExpectBoxesEqual(AABB_c(deferred), merged);
    }
    const AlignedAABB empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.m_Centre.w, 1.0f);
    EXPECT_EQ(empty.m_HalfExtents.w, 1.0f);
    // From the plain box the w lanes are 0.
    const AlignedAABB fromPlain(k_Unit);
    EXPECT_EQ(fromPlain.m_Min.w, 0.0f);
    EXPECT_EQ(fromPlain.m_Max.w, 0.0f);
}

TEST(AABBTest, StreamFormKeepsAllTwelveValues)
{
    AABB_c box(Vector3(1, 2, 3), Vector3(4, 5, 6));
    box.m_Centre = Vector3(7, 8, 9); // stale derived values travel as stored
    for (uint32_t order : {1u, 0u})
    {
        BinaryStream stream;
        stream.SetByteOrder(order);
        ASSERT_TRUE(box.Write(stream));
        EXPECT_EQ(stream.GetSize(), 48u);
        AABB_c back;
        EXPECT_TRUE(back.Read(stream));
        ExpectBoxesEqual(back, box);
    }

    BinaryStream shortStream;
    shortStream.WriteFloat(1.0f);
    AABB_c truncated;
    EXPECT_FALSE(truncated.Read(shortStream));
}
