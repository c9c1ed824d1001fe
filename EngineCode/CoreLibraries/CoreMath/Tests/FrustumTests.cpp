#include "EngineCode/CoreLibraries/CoreMath/Frustum.h"

#include "EngineCode/CoreLibraries/CoreMath/OBBox.h"
#include "EngineCode/CoreLibraries/CoreMath/TransformUtils.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

namespace
{
void ExpectNear3(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// 90° field of view, near 1, far 100, eye at the origin looking along +Z.
Frustum MakeCameraFrustum(const Matrix& view = Matrix::Identity())
{
    Matrix viewProjection;
    Matrix44::Multiply(viewProjection, view, TransformUtils::Perspective(2, 2, 1, 100));
    Frustum frustum;
    frustum.SetFromMatrix(viewProjection);
    return frustum;
}

// The view matrix of a camera placed at `eye` (looking along +Z).
Matrix Translation(const Vector3& t)
{
    return Matrix(Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(t, 1));
}
} // namespace

TEST(FrustumTest, CornersFromAPerspectiveMatrix)
{
    const Frustum f = MakeCameraFrustum();
    const Vector3 expected[8] = {{-1, 1, 1},       {1, 1, 1},       {-1, -1, 1},       {1, -1, 1},
                                 {-100, 100, 100}, {100, 100, 100}, {-100, -100, 100}, {100, -100, 100}};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear3(f.GetCorner(i), expected[i], 1e-3f);
    }
    ExpectNear3(f.GetApex(), Vector3(0, 0, 0), 1e-5f);
    ExpectNear3(f.GetNearCentre(), Vector3(0, 0, 1), 1e-5f);
    ExpectNear3(f.GetFarCentre(), Vector3(0, 0, 100), 1e-3f);
    ExpectNear3(f.GetCentre(), Vector3(0, 0, 50.5f), 1e-3f);
    ExpectNear3(f.GetViewDirection(), Vector3(0, 0, 1), 1e-6f);
    Vector3 lo, hi;
    f.GetBoundingCorners(lo, hi);
    ExpectNear3(lo, Vector3(-100, -100, 1), 1e-3f);
    ExpectNear3(hi, Vector3(100, 100, 100), 1e-3f);

    Vector3 a, b;
    f.GetEdge(1, a, b); // corners 1 and 3
    ExpectNear3(a, f.GetCorner(1), 0.0f);
    ExpectNear3(b, f.GetCorner(3), 0.0f);
    f.GetEdge(11, a, b); // corners 3 and 7
    ExpectNear3(b, f.GetCorner(7), 0.0f);
}

TEST(FrustumTest, ContainsPointWithTolerance)
{
    const Frustum f = MakeCameraFrustum();
    struct Case
    {
        const char* name;
        Vector3 p;
        bool inside;
    };
    const Case cases[] = {
        {"centre", {0, 0, 50}, true},
        {"5e-5 in front of the near plane", {0, 0, 1 - 5e-5f}, true},
        {"2e-4 in front of the near plane", {0, 0, 1 - 2e-4f}, false},
        {"beyond far", {0, 0, 100.01f}, false},
        {"left of the left plane", {-20, 0, 10}, false},
        {"on the right plane", {10, 0, 10}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.ContainsPoint(c.p, 1e-4f), c.inside) << c.name;

    TwoPlaneSlab slab{Vector4(0, 0, 1, -1), Vector4(0, 0, -1, 3)}; // 1 <= z <= 3
    EXPECT_TRUE(slab.ContainsPoint(Vector3(7, 7, 2), 0.0f));
    EXPECT_TRUE(slab.ContainsPoint(Vector3(0, 0, 3.00005f), 1e-4f));
    EXPECT_FALSE(slab.ContainsPoint(Vector3(0, 0, 0.5f), 1e-4f));
}

TEST(FrustumTest, FrustumAgainstFrustum)
{
    const Frustum f = MakeCameraFrustum();
    struct Case
    {
        const char* name;
        Vector3 eye;
        bool intersects;
    };
    const Case cases[] = {
        {"same", {0, 0, 0}, true},
        {"shifted sideways", {50, 0, 0}, true},
        {"behind, reaching in", {0, 0, -50}, true}, // its far part holds our near corners
        {"beside, no overlap", {400, 0, 0}, false},
        {"beyond the far plane", {0, 0, 200}, false},
    };
    for (const Case& c : cases)
    {
        const Frustum other = MakeCameraFrustum(Translation(-c.eye));
        EXPECT_EQ(f.Intersects(other), c.intersects) << c.name;
        EXPECT_EQ(other.Intersects(f), c.intersects) << c.name;
    }

    // Only the edges cross: a thin frustum looking across ours, with no corner inside.
    const Matrix across(Vector4(0, 0, -1, 0), Vector4(0, 1, 0, 0), Vector4(1, 0, 0, 0), Vector4(0, 0, 0, 1));
    Matrix crossView = across; // camera looking along +X from x = -500, z = 50
    crossView.Transpose();
    Matrix view;
    Matrix44::Multiply(view, Translation(Vector3(500, 0, -50)), crossView);
    Matrix viewProjection;
    Matrix44::Multiply(viewProjection, view, TransformUtils::Perspective(0.01f, 0.01f, 1, 1000));
    Frustum thin;
    thin.SetFromMatrix(viewProjection);
    EXPECT_FALSE(f.ContainsPoint(thin.GetCorner(0), 1e-4f));
    EXPECT_TRUE(f.Intersects(thin));

    // Two frusta that only share a face still intersect: the corners pass with the tolerance.
    Frustum nearHalf, farHalf;
    f.WithNearFar(nearHalf, 1, 10);
    f.WithNearFar(farHalf, 10, 100);
    EXPECT_TRUE(nearHalf.Intersects(farHalf));
    EXPECT_TRUE(nearHalf.IsInside(f));
    EXPECT_FALSE(f.IsInside(nearHalf));
}

TEST(FrustumTest, SegmentsCrossingFaces)
{
    const Frustum f = MakeCameraFrustum();
    struct Case
    {
        const char* name;
        Vector3 a, b;
        bool crosses;
    };
    const Case cases[] = {
        {"through the near plane", {0, 0, -5}, {0, 0, 5}, true},
        {"wholly inside", {0, 0, 10}, {0, 0, 20}, false},
        {"wholly outside", {-50, 0, 10}, {-40, 0, 10}, false},
        {"through the left plane", {-50, 0, 30}, {0, 0, 30}, true},
        {"lying in the near plane inside it", {-0.5f, 0, 1}, {0.5f, 0, 1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.SegmentCrossesFaces(c.a, c.b, 1e-4f), c.crosses) << c.name;
}

TEST(FrustumTest, MovingAndTransformingThePlanes)
{
    Frustum moved = MakeCameraFrustum();
    moved.Translate(Vector3(5, 0, 0));
    ExpectNear3(moved.GetApex(), Vector3(5, 0, 0), 1e-4f);
    ExpectNear3(moved.GetCorner(0), Vector3(4, 1, 1), 1e-3f);

    Frustum transformed = MakeCameraFrustum();
    transformed.Transform(Translation(Vector3(0, 3, 0)));
    ExpectNear3(transformed.GetApex(), Vector3(0, 3, 0), 1e-4f);
    // The SIMD inverse may differ from exact arithmetic in the last bits.
    const Frustum viaView = MakeCameraFrustum(Translation(Vector3(0, -3, 0)));
    for (int i = 0; i < 8; ++i)
        ExpectNear3(transformed.GetCorner(i), viaView.GetCorner(i), 1e-2f);

    Frustum offset = MakeCameraFrustum();
    offset.OffsetPlanes(1.0f);
    EXPECT_NEAR(offset.m_Planes[Frustum::e_Near].w, -1.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(offset.GetCorner(0).z, 0.0f, 1e-4f);

    EXPECT_FLOAT_EQ(Plane::Translate(Vector4(0, 0, 1, -1), Vector3(0, 0, 2)).w, -3.0f);
    EXPECT_FLOAT_EQ(Plane::Offset(Vector4(0, 0, 1, -1), 2).w, -3.0f);
}

TEST(FrustumTest, CameraReconstruction)
{
    const Matrix view = Translation(Vector3(-1, -2, -3)); // eye at (1, 2, 3)
    const Frustum f = MakeCameraFrustum(view);
    Matrix outView, outProjection;
    f.GetViewAndProjection(outView, outProjection);
    float w, h, n, fa;
    TransformUtils::GetPerspectiveParameters(outProjection, w, h, n, fa);
    EXPECT_NEAR(w, 2.0f, 1e-4f);
    EXPECT_NEAR(h, 2.0f, 1e-4f);
    EXPECT_NEAR(n, 1.0f, 1e-4f);
    EXPECT_NEAR(fa, 100.0f, 0.05f);
    ExpectNear3(TransformPointProjected(Vector3(1, 2, 3), outView), Vector3(0, 0, 0), 1e-4f);

    Frustum narrow;
    f.WithNearFar(narrow, 5, 50);
    ExpectNear3(narrow.GetApex(), f.GetApex(), 1e-3f);
    ExpectNear3(narrow.GetViewDirection(), f.GetViewDirection(), 1e-5f);
    EXPECT_NEAR(narrow.GetNearCentre().z, 3 + 5, 1e-3f);
    EXPECT_NEAR(narrow.GetFarCentre().z, 3 + 50, 1e-2f);
}

TEST(OBBoxTest, CornersEdgesAndContainment)
{
    testsupport::AssertSink sink;
    const OBBox unit(Matrix::Identity());
    Vector3 corner;
    unit.GetCorner(6, corner);
    ExpectNear3(corner, Vector3(1, 1, 1), 0.0f);
    EXPECT_TRUE(unit.Contains(Vector3(1, 1, 1)));
    EXPECT_FALSE(unit.Contains(Vector3(1.0001f, 0, 0)));
    EXPECT_EQ(sink.Count(), 0u);

    // Out-of-range indices are reported and leave the outputs alone.
    Vector3 untouched(7, 7, 7);
    unit.GetCorner(8, untouched);
    EXPECT_TRUE(sink.Contains("idx < c_NumCorners"));
    ExpectNear3(untouched, Vector3(7, 7, 7), 0.0f);
    Vector3 a(7, 7, 7), b;
    unit.GetEdge(12, a, b);
    EXPECT_TRUE(sink.Contains("idx < c_NumEdges"));
    ExpectNear3(a, Vector3(7, 7, 7), 0.0f);

    unit.GetEdge(1, a, b);
    ExpectNear3(a, Vector3(1, -1, -1), 0.0f);
    ExpectNear3(b, Vector3(1, -1, 1), 0.0f);

    // A scaled, moved box: planes face inwards, the centre is on the positive side of all six.
    const OBBox box(Matrix(Vector4(2, 0, 0, 0), Vector4(0, 3, 0, 0), Vector4(0, 0, 4, 0), Vector4(10, 0, 0, 1)));
    Vector4 planes[6];
    box.GetPlanes(planes);
    const float expectedDistances[6] = {2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Plane::SignedDistance(planes[i], Vector3(10, 0, 0)), expectedDistances[i], 1e-5f) << i;
    Vector4 corners[8];
    box.GetCorners(corners);
    ExpectNear3(corners[0].ToVector3(), Vector3(8, -3, -4), 0.0f);
    EXPECT_EQ(corners[0].w, 1.0f);

    Matrix inverse;
    Matrix44::Inverse(inverse, box.m_Matrix);
    EXPECT_TRUE(box.Contains(Vector3(11.9f, 2.9f, -3.9f), &inverse));
    EXPECT_FALSE(box.Contains(Vector3(12.1f, 0, 0), &inverse));

    EXPECT_TRUE(box.SegmentCrossesFaces(Vector3(0, 0, 0), Vector3(10, 0, 0)));
    EXPECT_FALSE(box.SegmentCrossesFaces(Vector3(9, 0, 0), Vector3(11, 0, 0))); // inside
    EXPECT_FALSE(box.SegmentCrossesFaces(Vector3(0, 10, 0), Vector3(20, 10, 0)));
}

TEST(OBBoxTest, FrustumAgainstBox)
{
    const Frustum f = MakeCameraFrustum();
    struct Case
    {
        const char* name;
        Matrix m;
        bool intersects;
    };
    const auto boxAt = [](const Vector3& centre, float half)
    { return Matrix(Vector4(half, 0, 0, 0), Vector4(0, half, 0, 0), Vector4(0, 0, half, 0), Vector4(centre, 1)); };
    const Case cases[] = {
        {"inside", boxAt(Vector3(0, 0, 50), 1), true},
        {"around the eye", boxAt(Vector3(0, 0, 0), 5), true}, // frustum corners in the box
        {"huge, containing all", boxAt(Vector3(0, 0, 0), 1000), true},
        {"behind", boxAt(Vector3(0, 0, -50), 1), false},
        {"beside", boxAt(Vector3(-80, 0, 20), 5), false},
        // A long bar across the frustum: no corner of either inside the other.
        {"bar across",
         Matrix(Vector4(500, 0, 0, 0), Vector4(0, 0.5f, 0, 0), Vector4(0, 0, 0.5f, 0), Vector4(0, 0, 50, 1)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.Intersects(OBBox(c.m)), c.intersects) << c.name;
}

TEST(OBBoxTest, ViewVolumeBoxMatchesTheFrustumWithSimdAndScalarInverses)
{
    // The cube's z in [-1, 1] onto clip depth [0, 1], then back through the inverse
    // view-projection: the box is the frustum itself, corner for corner.
    const Matrix cubeToClip(Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 0.5f, 0), Vector4(0, 0, 0.5f, 1));
    const int frustumCornerOf[8] = {2, 3, 7, 6, 0, 1, 5, 4};
    struct Case
    {
        const char* name;
        Matrix view;
        Matrix projection;
    };
    const Case cases[] = {
        {"origin", Matrix::Identity(), TransformUtils::Perspective(2, 2, 1, 100)},
        {"moved and turned", TransformUtils::LookAt(Vector3(5, 2, -3), Vector3(-4, 0, 7), Vector3(0, 1, 0)),
         TransformUtils::Perspective(1.6f, 0.9f, 0.5f, 40)},
        {"orthographic", TransformUtils::LookAt(Vector3(0, 10, 0), Vector3(1, 0, 1), Vector3(0, 1, 0)),
         TransformUtils::Orthographic(20, 10, 1, 30)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix viewProjection;
        Matrix44::Multiply(viewProjection, c.view, c.projection);
        Frustum frustum;
        frustum.SetFromMatrix(viewProjection);

        Matrix scalarInverse = viewProjection;
        scalarInverse.Invert();
        Matrix simdInverse;
        Matrix44::Inverse(simdInverse, viewProjection);

        for (const Matrix* inverse : {&scalarInverse, &simdInverse})
        {
            Matrix boxMatrix;
            Matrix44::Multiply(boxMatrix, cubeToClip, *inverse);
            const OBBox box(boxMatrix);
            for (uint32_t i = 0; i < OBBox::c_NumCorners; ++i)
            {
                Vector3 corner;
                box.GetCorner(i, corner);
                const Vector3 expected = frustum.GetCorner(frustumCornerOf[i]);
                // SIMD and scalar inverses differ in the last bits; compare relative to the size.
                const float tolerance = 1e-4f * (1.0f + Length(expected));
                ExpectNear3(corner, expected, tolerance);
            }
            EXPECT_TRUE(frustum.Intersects(box));
        }
    }
}
