#include "EngineCode/CoreLibraries/CoreMath/Intersection.h"

#include "EngineCode/CoreLibraries/CoreMath/AABB.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace
{
void ExpectNear3(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

const AABB_c k_Unit(Vector3(0, 0, 0), Vector3(1, 1, 1));
} // namespace

TEST(IntersectionTest, RayAgainstBox)
{
    struct Case
    {
        const char* name;
        Vector3 origin, direction;
        bool hit;
        Vector3 point;
        float distance;
    };
    const Case cases[] = {
        {"along +x", {-5, 0.5f, 0.5f}, {1, 0, 0}, true, {0, 0.5f, 0.5f}, 5},
        {"grazing within 1e-5", {-5, 1.000005f, 0.5f}, {1, 0, 0}, true, {0, 1.000005f, 0.5f}, 5},
        {"beside by 1e-4", {-5, 1.0001f, 0.5f}, {1, 0, 0}, false, {}, 0},
        {"starting inside", {0.25f, 0.5f, 0.75f}, {0, 1, 0}, true, {0.25f, 0.5f, 0.75f}, 0},
        {"pointing away", {-5, 2, 3}, {-1, 1, 1}, false, {}, 0},
        // The distance underflows to -0, which still counts as behind the origin.
        {"pointing away, distance -0", {-1e-30f, 0.5f, 0.5f}, {-1e30f, 0, 0}, false, {}, 0},
        {"diagonal into a corner region", {2, 2, 0.5f}, {-1, -1, 0}, true, {1, 1, 0.5f}, std::sqrt(2.0f)},
        {"from above", {0.5f, 4, 0.5f}, {0, -2, 0}, true, {0.5f, 1, 0.5f}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vector3 hit;
        EXPECT_EQ(RayBoxIntersection(k_Unit.m_Min, k_Unit.m_Max, c.origin, c.direction, hit), c.hit);
        float distance = -1;
        EXPECT_EQ(k_Unit.RayHit(c.origin, c.direction, &distance), c.hit);
        if (c.hit)
        {
            ExpectNear3(hit, c.point, 1e-6f);
            EXPECT_NEAR(distance, c.distance, 1e-5f);
        }
    }
    // A zero direction component on an outside axis never produces a distance: -1 stays and
    // the ray misses; -0 counts as a direction and divides into -infinity.
    Vector3 hit;
    EXPECT_FALSE(RayBoxIntersection(k_Unit.m_Min, k_Unit.m_Max, Vector3(-5, 0.5f, 0.5f), Vector3(0, 1, 0), hit));
    EXPECT_FALSE(RayBoxIntersection(k_Unit.m_Min, k_Unit.m_Max, Vector3(-5, 0.5f, 0.5f), Vector3(-0.0f, 1, 0), hit));
    EXPECT_TRUE(k_Unit.RayHit(Vector3(-5, 0.5f, 0.5f), Vector3(1, 0, 0), nullptr));
}

TEST(IntersectionTest, SpheresAndCapsules)
{
    struct Case
    {
        const char* name;
        Vector3 a, b;
        float radius;
        bool sphereAtA, capsule;
    };
    const Case cases[] = {
        {"touching a face", {2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 1, true, true},
        {"just short of a face", {2.001f, 0.5f, 0.5f}, {2.001f, 0.5f, 0.5f}, 1, false, false},
        // The sphere misses the corner, but the capsule test past its end spheres uses the box
        // grown by the radius, which is square at the corners: a conservative hit.
        {"corner diagonal", {2, 2, 2}, {2, 2, 2}, 1.7f, false, true},
        {"corner diagonal beyond the grown box", {2.8f, 2.8f, 2.8f}, {2.8f, 2.8f, 2.8f}, 1.7f, false, false},
        {"segment through the box", {-3, 0.5f, 0.5f}, {4, 0.5f, 0.5f}, 0.1f, false, true},
        {"segment passing close", {-3, 1.05f, 0.5f}, {4, 1.05f, 0.5f}, 0.1f, false, true},
        {"segment passing wide", {-3, 1.5f, 0.5f}, {4, 1.5f, 0.5f}, 0.1f, false, false},
        {"diagonal past a corner", {-1, 2.5f, 0.5f}, {2.5f, -1, 0.5f}, 0.1f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(k_Unit.SphereOverlaps(c.a, c.radius), c.sphereAtA);
        EXPECT_EQ(k_Unit.CapsuleOverlaps(c.a, c.b, c.radius), c.capsule);
    }
    // The separating-axis test alone: a segment parallel to the box's diagonal plane, just off it.
    EXPECT_FALSE(SegmentBoxTest(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2.2f, 0, 0),
                                Normalise(Vector4(-1, 1, 0, 0)).ToVector3(), 5));
    EXPECT_TRUE(SegmentBoxTest(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(1.8f, 0, 0),
                               Normalise(Vector4(-1, 1, 0, 0)).ToVector3(), 5));
}

TEST(IntersectionTest, SegmentAgainstPlane)
{
    const Vector4 plane(0, 0, 1, -2); // z = 2
    struct Case
    {
        const char* name;
        Vector3 a, b;
        bool crosses;
        float t;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 0}, {0, 0, 4}, true, 0.5f},     {"ending on it", {0, 0, 0}, {0, 0, 2}, true, 1},
        {"short of it", {0, 0, 0}, {0, 0, 1}, false, 2},    {"lying in it", {0, 0, 2}, {5, 5, 2}, true, 0},
        {"parallel above", {0, 0, 3}, {5, 5, 3}, false, 0}, {"behind the start", {0, 0, 3}, {0, 0, 4}, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = 99;
        EXPECT_EQ(SegmentPlaneIntersection(t, plane, c.a, c.b), c.crosses);
        EXPECT_FLOAT_EQ(t, c.t);
    }
    EXPECT_FLOAT_EQ(PointPlaneDistance(plane, Vector3(1, 1, -1)), 3.0f);
}

TEST(IntersectionTest, RayAgainstTriangle)
{
    const Vector3 c0(0, 0, 5), c1(1, 0, 5), c2(0, 1, 5);
    struct Case
    {
        const char* name;
        Vector3 origin, direction;
        bool hit;
        float t;
    };
    const Case cases[] = {
        {"in front", {0.25f, 0.25f, 0}, {0, 0, 1}, true, 5},
        {"behind the origin", {0.25f, 0.25f, 10}, {0, 0, 1}, true, -5},
        {"outside u", {-0.1f, 0.25f, 0}, {0, 0, 1}, false, 0},
        {"outside u + v", {0.6f, 0.6f, 0}, {0, 0, 1}, false, 0},
        {"edge on", {0.25f, 0.25f, 5}, {1, 0, 0}, false, 0},
        {"on a vertex", {0, 0, 0}, {0, 0, 1}, true, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = 99, u = 99, v = 99;
        EXPECT_EQ(RayTriangleIntersection(c0, c1, c2, c.origin, c.direction, t, u, v), c.hit);
        if (c.hit)
        {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
}

TEST(IntersectionTest, SegmentsIn2D)
{
    struct Case
    {
        const char* name;
        Point a0, a1, b0, b1;
        bool crosses;
        float s, t;
    };
    const Case cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"touching at an end", {0, 0}, {1, 0}, {1, -1}, {1, 1}, true, 1, 0.5f},
        {"lines cross beyond", {0, 0}, {1, 1}, {3, 0}, {2, 1}, false, 1.5f, 1.5f},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, 99, 99},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false, 99, 99},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float s = 99, t = 99;
        EXPECT_EQ(SegmentsIntersect2D(c.a0, c.a1, c.b0, c.b1, &s, &t), c.crosses);
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_EQ(SegmentsIntersect2D(c.a0, c.a1, c.b0, c.b1, nullptr, nullptr), c.crosses);
    }
}

TEST(IntersectionTest, TriangleSplitByPlane)
{
    const Vector4 plane(1, 0, 0, 0); // x = 0, front is +x
    const float epsilon = 1e-3f;
    struct Case
    {
        const char* name;
        Vector3 p0, p1, p2;
        int32_t count;
        int32_t firstSide;
    };
    const Case cases[] = {
        {"all front", {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, 1, TriangleSplit::e_Front},
        {"all back", {-1, 0, 0}, {-2, 0, 0}, {-1, 1, 0}, 1, TriangleSplit::e_Back},
        {"within epsilon is front", {0.0005f, 0, 0}, {-0.0005f, 1, 0}, {0, 0, 1}, 1, TriangleSplit::e_Front},
        {"vertex on the plane", {0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, 2, TriangleSplit::e_Front},
        {"lone front vertex", {1, 0, 0}, {-1, 1, 0}, {-1, -1, 0}, 3, TriangleSplit::e_Front},
        {"lone back vertex", {1, 0, 0}, {-1, 1, 0}, {1, 2, 0}, 3, TriangleSplit::e_Back},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TriangleSplit split{};
        split.newVertices[0].t = split.newVertices[1].t = 42;
        const int32_t count = SplitTriangleByPlane(c.p0, c.p1, c.p2, plane, split, epsilon);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(split.polygons[0].side, c.firstSide);
        if (count == 1)
        {
            EXPECT_EQ(split.newVertices[0].t, 0.0f);
            continue;
        }
        // Every new vertex lies on the plane.
        const Vector3 p[3] = {c.p0, c.p1, c.p2};
        for (int v = 0; v < count - 1; ++v)
        {
            const TriangleSplit::NewVertex& nv = split.newVertices[v];
            const Vector3 point = p[nv.from] + (p[nv.to] - p[nv.from]) * nv.t;
            EXPECT_NEAR(point.x, 0.0f, 1e-6f);
        }
        // The other pieces lie on the other side.
        for (int i = 1; i < count; ++i)
            EXPECT_NE(split.polygons[i].side, split.polygons[0].side);
    }

    // A vertex on the plane: A = (i, j, 3), B = (i, 3, k).
    TriangleSplit split{};
    ASSERT_EQ(SplitTriangleByPlane(Vector3(0, 0, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0), plane, split, epsilon), 2);
    EXPECT_EQ(split.polygons[0].c0, 0);
    EXPECT_EQ(split.polygons[0].c1, 1);
    EXPECT_EQ(split.polygons[0].c2, 3);
    EXPECT_EQ(split.polygons[1].c1, 3);
    EXPECT_EQ(split.polygons[1].c2, 2);
    EXPECT_FLOAT_EQ(split.newVertices[0].t, 0.5f);
}

TEST(IntersectionTest, Outcodes)
{
    struct Case
    {
        Vector3 p;
        uint32_t code;
    };
    const Case cases[] = {{{0, 0, 0}, 0},    {{-2, 0, 0}, 0x1},   {{2, 0, 0}, 0x2},  {{0, -2, 0}, 0x4},
                          {{0, 2, 0}, 0x8},  {{0, 0, -2}, 0x10},  {{0, 0, 2}, 0x20}, {{1, -1, 1}, 0},
                          {{2, 2, 2}, 0x2A}, {{-2, -2, -2}, 0x15}};
    for (const Case& c : cases)
        EXPECT_EQ(Outcode(c.p), c.code) << c.p;
}

TEST(IntersectionTest, ClipSegmentToMatrixBox)
{
    // The box [8, 12] × [-3, 3] × [-4, 4].
    const Matrix m(Vector4(2, 0, 0, 0), Vector4(0, 3, 0, 0), Vector4(0, 0, 4, 0), Vector4(10, 0, 0, 1));
    Matrix inverse;
    Matrix44::Inverse(inverse, m);
    struct Case
    {
        const char* name;
        Vector3 a, b;
        bool visible;
        Vector3 clippedA, clippedB;
    };
    const Case cases[] = {
        {"through along x", {0, 0, 0}, {20, 0, 0}, true, {8, 0, 0}, {12, 0, 0}},
        {"one end inside", {10, 0, 0}, {10, 10, 0}, true, {10, 0, 0}, {10, 3, 0}},
        {"diagonal through a corner region", {6, -5, 0}, {14, 3, 0}, true, {8, -3, 0}, {12, 1, 0}},
        {"wholly on one side", {0, 0, 0}, {5, 1, 1}, false, {}, {}},
        {"outside on two sides", {0, 10, 0}, {20, 5, 0}, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Matrix* const inverses[2] = {&inverse, nullptr};
        for (const Matrix* given : inverses)
        {
            Vector3 a = c.a, b = c.b;
            EXPECT_EQ(ClipSegmentToBox(m, a, b, given), c.visible);
            if (c.visible)
            {
                ExpectNear3(a, c.clippedA, 1e-4f);
                ExpectNear3(b, c.clippedB, 1e-4f);
            }
        }
    }
    // Wholly inside: both endpoints bitwise unchanged.
    Vector3 a(9.1f, 0.3f, -1.7f), b(11.3f, -2.9f, 3.3f);
    EXPECT_TRUE(ClipSegmentToBox(m, a, b, nullptr));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(9.1f));
    EXPECT_EQ(std::bit_cast<uint32_t>(b.z), std::bit_cast<uint32_t>(3.3f));
}

TEST(IntersectionTest, ClipSegmentEndsOnTheFacesOfARotatedBox)
{
    // A rotated box whose faces do not fall on exact floats: every clip ends, and both ends come
    // back on or inside the box.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    const Matrix m(Vector4(1.7f * c, 1.7f * s, 0, 0), Vector4(-0.3f * s, 0.3f * c, 0, 0), Vector4(0, 0, 0.9f, 0),
                   Vector4(0.1f, 0.2f, 0.3f, 1));
    Matrix inverse;
    Matrix44::Inverse(inverse, m);
    for (int i = 0; i < 200; ++i)
    {
        const float angle = static_cast<float>(i) * 0.173f;
        Vector3 a(std::cos(angle) * 7, std::sin(angle * 1.3f) * 3, std::sin(angle) * 2);
        Vector3 b = -a + Vector3(0.01f * static_cast<float>(i % 7), 0.2f, 0);
        if (ClipSegmentToBox(m, a, b, &inverse))
        {
            for (const Vector3& p : {a, b})
            {
                const Vector3 cube = TransformPointProjected(p, inverse);
                EXPECT_LE(std::fabs(cube.x), 1.0001f);
                EXPECT_LE(std::fabs(cube.y), 1.0001f);
                EXPECT_LE(std::fabs(cube.z), 1.0001f);
            }
        }
    }
}
