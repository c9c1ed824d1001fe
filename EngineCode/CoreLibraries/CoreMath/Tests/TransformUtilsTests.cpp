#include "EngineCode/CoreLibraries/CoreMath/TransformUtils.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace TransformUtils;

namespace
{
void ExpectNear3(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << a << " vs " << b;
}

// Angles compared on the circle: 2π and 0 are the same heading.
void ExpectSameAngles(const Vector3& actual, const Vector3& expected, float tolerance)
{
    for (const auto& [a, e] : {std::pair{actual.x, expected.x}, {actual.y, expected.y}, {actual.z, expected.z}})
    {
        const float difference = std::remainder(a - e, c_TwoPi);
        EXPECT_NEAR(difference, 0.0f, tolerance) << a << " vs " << e;
    }
}

Vector3 ClipPoint(const Vector3& p, const Matrix& m)
{
    return TransformPointProjected(p, m);
}
} // namespace

TEST(TransformUtilsTest, ProjectionMapsTheViewVolumeToClipSpace)
{
    struct Case
    {
        const char* name;
        Matrix m;
        Vector3 point;
        Vector3 clip;
    };
    const Case cases[] = {
        {"perspective near corner", Perspective(2, 2, 1, 100), {1, 1, 1}, {1, 1, 0}},
        {"perspective far centre", Perspective(2, 2, 1, 100), {0, 0, 100}, {0, 0, 1}},
        {"perspective far corner", Perspective(2, 2, 1, 100), {-100, 100, 100}, {-1, 1, 1}},
        {"orthographic near corner", Orthographic(4, 2, 1, 11), {2, -1, 1}, {1, -1, 0}},
        {"orthographic far", Orthographic(4, 2, 1, 11), {0, 0, 11}, {0, 0, 1}},
        {"off-centre low corner", OrthographicOffCentre(2, 6, -1, 3, 0, 10), {2, -1, 0}, {-1, -1, 0}},
        {"off-centre high corner", OrthographicOffCentre(2, 6, -1, 3, 0, 10), {6, 3, 10}, {1, 1, 1}},
        {"viewport top left", ViewportMatrix(RectArea(10, 20, 640, 480)), {-1, 1, 0.5f}, {10, 20, 0.5f}},
        {"viewport bottom right", ViewportMatrix(RectArea(10, 20, 640, 480)), {1, -1, 0}, {650, 500, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectNear3(ClipPoint(c.point, c.m), c.clip, 1e-5f);
    }
    // The perspective matrix carries view depth into w.
    const Vector4 clip = Vector4(1, 1, 1, 1) * Perspective(2, 2, 1, 100);
    EXPECT_FLOAT_EQ(clip.w, 1.0f);
    EXPECT_FLOAT_EQ(Perspective(2, 2, 1, 100).At(3, 3), 0.0f);
}

TEST(TransformUtilsTest, ParameterRecoveryInvertsTheConstructors)
{
    struct Case
    {
        float width, height, nearZ, farZ;
    };
    const Case cases[] = {{2, 2, 1, 100}, {0.5f, 0.3f, 0.1f, 5000}, {16, 9, 3, 4}};
    for (const Case& c : cases)
    {
        float w, h, n, f;
        GetPerspectiveParameters(Perspective(c.width, c.height, c.nearZ, c.farZ), w, h, n, f);
        EXPECT_NEAR(w, c.width, c.width * 1e-5f);
        EXPECT_NEAR(h, c.height, c.height * 1e-5f);
        EXPECT_NEAR(n, c.nearZ, c.nearZ * 1e-5f);
        EXPECT_NEAR(f, c.farZ, c.farZ * 2e-3f);
        GetOrthographicParameters(Orthographic(c.width, c.height, c.nearZ, c.farZ), w, h, n, f);
        EXPECT_NEAR(w, c.width, c.width * 1e-5f);
        EXPECT_NEAR(h, c.height, c.height * 1e-5f);
        EXPECT_NEAR(n, c.nearZ, c.nearZ * 1e-4f);
        EXPECT_NEAR(f, c.farZ, c.farZ * 1e-4f);
    }
}

TEST(TransformUtilsTest, ObliqueNearPlanePutsDepthZeroOnThePlane)
{
    const Matrix projection = Perspective(2, 2, 1, 100);
    // A tilted clip plane in view space: points with z = 5 + 0.5·y.
    const Vector4 plane = Normalise(Vector4(0.0f, -0.5f, 1.0f, 0.0f));
    const Vector4 planeWithD(plane.x, plane.y, plane.z, -5.0f * plane.z);
    Matrix oblique;
    SetObliqueNearPlane(oblique, projection, planeWithD);
    for (float y : {-2.0f, 0.0f, 3.0f})
    {
        const Vector3 onPlane(0.5f, y, 5.0f + 0.5f * y);
        EXPECT_NEAR(ClipPoint(onPlane, oblique).z, 0.0f, 1e-5f) << y;
    }
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(oblique.At(r, 0), projection.At(r, 0));
        EXPECT_EQ(oblique.At(r, 1), projection.At(r, 1));
        EXPECT_EQ(oblique.At(r, 3), projection.At(r, 3));
    }
    // Writing into the input itself gives the same result.
    Matrix inPlace = projection;
    SetObliqueNearPlane(inPlace, inPlace, planeWithD);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(inPlace.At(r, 2), oblique.At(r, 2));
}

TEST(TransformUtilsTest, LookAtMovesTheEyeToTheOriginFacingPlusZ)
{
    const Vector3 eye(3, 4, -5);
    const Vector3 target(3, 4, 10);
    const Matrix view = LookAt(eye, target, Vector3(0, 1, 0));
    ExpectNear3(ClipPoint(eye, view), Vector3(0, 0, 0), 1e-5f);
    ExpectNear3(ClipPoint(target, view), Vector3(0, 0, 15), 1e-4f);
    ExpectNear3(ClipPoint(Vector3(4, 4, -5), view), Vector3(1, 0, 0), 1e-5f);

    // Looking along +X: the world +X becomes view +Z and world -Z becomes view +X.
    const Matrix side = LookAt(Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(0, 1, 0));
    ExpectNear3(ClipPoint(Vector3(2, 0, 0), side), Vector3(0, 0, 2), 1e-6f);
    ExpectNear3(ClipPoint(Vector3(0, 0, -1), side), Vector3(1, 0, 0), 1e-6f);

    const Matrix basis = OrientationFromDirection(Vector3(10, 0, 0), Vector3(0, 3, 0));
    ExpectNear3(basis.rows[0].ToVector3(), Vector3(0, 0, -1), 1e-6f);
    ExpectNear3(basis.rows[1].ToVector3(), Vector3(0, 1, 0), 1e-6f);
    ExpectNear3(basis.rows[2].ToVector3(), Vector3(1, 0, 0), 1e-6f);
}

TEST(TransformUtilsTest, EulerAnglesRoundTrip)
{
    const Vector3 cases[] = {
        {0.3f, 1.2f, 0.5f}, {0.0f, 0.0f, 0.0f},  {-0.4f, 2.5f, 4.0f}, {1.0f, 3.5f, 0.1f},
        {0.2f, 0.0f, 3.0f}, {-1.2f, 6.0f, 5.5f}, {0.7f, 4.7f, 1.6f},
    };
    testsupport::AssertSink sink;
    for (const Vector3& angles : cases)
    {
        SCOPED_TRACE(::testing::Message() << angles);
        const Vector3 back = QuaternionToEuler(QuaternionFromEuler(angles), false);
        ExpectSameAngles(back, angles, 2e-4f);
        EXPECT_NEAR(back.x, angles.x, 2e-4f); // pitch does not wrap
        ExpectSameRotation(QuaternionFromEuler(back), QuaternionFromEuler(angles), 1e-5f);
    }
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(TransformUtilsTest, EulerAnglesComeBackInTheirRanges)
{
    struct Case
    {
        Vector3 angles;
        Vector3 expected;
        bool wrap;
    };
    const float twoPi = c_TwoPi;
    const Case cases[] = {
        // A negative yaw or roll comes back in [0, 2π).
        {{0.3f, -0.5f, 0.2f}, {0.3f, twoPi - 0.5f, 0.2f}, false},
        {{0.3f, 0.5f, -0.2f}, {0.3f, 0.5f, twoPi - 0.2f}, false},
        // A negative pitch stays negative unless wrapped.
        {{-0.3f, 0.5f, 0.2f}, {-0.3f, 0.5f, 0.2f}, false},
        {{-0.3f, 0.5f, 0.2f}, {twoPi - 0.3f, 0.5f, 0.2f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.angles << " wrap " << c.wrap);
        const Vector3 back = QuaternionToEuler(QuaternionFromEuler(c.angles), c.wrap);
        ExpectNear3(back, c.expected, 2e-4f);
        for (float angle : {back.y, back.z})
        {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, twoPi);
        }
    }
}

TEST(TransformUtilsTest, EulerOfAnUnnormalisedOrZeroQuaternion)
{
    testsupport::AssertSink sink;
    // Scaling does not matter: the input is normalised first.
    const Quaternion q = QuaternionFromEuler(Vector3(0.3f, 1.2f, 0.5f));
    ExpectNear3(QuaternionToEuler(Quaternion(q.x * 3, q.y * 3, q.z * 3, q.w * 3), false), Vector3(0.3f, 1.2f, 0.5f),
                2e-4f);
    EXPECT_EQ(sink.Count(), 0u);
    // The zero quaternion cannot be normalised: reported, and the routine still returns.
    QuaternionToEuler(Quaternion(0, 0, 0, 0), false);
    EXPECT_TRUE(sink.Contains("fabs( QuatLength( cRot ) - 1) < 1e-6"));
}

TEST(TransformUtilsTest, FromEulerComposesYawPitchRoll)
{
    // Yaw 90° turns +Z into +X; pitch then tilts, roll turns about Z last.
    const Quaternion yaw = QuaternionFromEuler(Vector3(0, c_Pi / 2, 0));
    ExpectNear3(Rotate(yaw, Vector3(0, 0, 1)), Vector3(1, 0, 0), 1e-6f);
    const Quaternion roll = QuaternionFromEuler(Vector3(0, 0, c_Pi / 2));
    ExpectNear3(Rotate(roll, Vector3(1, 0, 0)), Vector3(0, 1, 0), 1e-6f);
    const Quaternion pitch = QuaternionFromEuler(Vector3(c_Pi / 2, 0, 0));
    ExpectNear3(Rotate(pitch, Vector3(0, 1, 0)), Vector3(0, 0, 1), 1e-6f);
}

TEST(TransformUtilsTest, LookRotationTurnsPlusZToTheDirection)
{
    struct Case
    {
        const char* name;
        Vector3 to;
    };
    const Case cases[] = {
        {"straight up", {0, 5, 0}}, {"straight down", {0, -5, 0}}, {"forward", {0, 0, 5}},
        {"right", {5, 0, 0}},       {"behind", {0, 0, -5}},        {"tilted", {3, 4, -2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Quaternion q = LookRotation(Vector3(0, 0, 0), c.to);
        if (c.to.x == 0.0f && c.to.z == 0.0f)
        {
            // A vertical direction has no heading: the identity.
            EXPECT_EQ(q.x, 0.0f);
            EXPECT_EQ(q.y, 0.0f);
            EXPECT_EQ(q.z, 0.0f);
            EXPECT_EQ(q.w, 1.0f);
            continue;
        }
        ExpectNear3(Rotate(q, Vector3(0, 0, 1)), c.to * (1.0f / Length(c.to)), 1e-5f);
    }
    ExpectSameRotation(LookRotation(Vector3(0, 0, 0), Vector3(0, 0, 5)), Quaternion::Identity(), 1e-6f);
    Quaternion quarter;
    Quaternion::FromAxisAngle(quarter, Vector3(0, 1, 0), c_Pi / 2);
    ExpectSameRotation(LookRotation(Vector3(0, 0, 0), Vector3(5, 0, 0)), quarter, 1e-6f);
}

TEST(TransformUtilsTest, QuaternionConstructors)
{
    Quaternion q;
    // A too-short axis becomes zero; w still carries the half angle.
    Quaternion::FromAxisAngle(q, Vector3(1e-6f, 0, 0), 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.w, std::cos(0.5f));
    // The axis length does not matter.
    Quaternion::FromAxisAngle(q, Vector3(0, 0, 7), c_Pi);
    EXPECT_NEAR(q.z, 1.0f, 1e-6f);

    struct Case
    {
        const char* name;
        Vector3 from, to;
    };
    const Case cases[] = {
        {"quarter", {1, 0, 0}, {0, 1, 0}},
        {"same", {0, 0, 1}, {0, 0, 1}},
        {"opposite horizontal", {1, 0, 0}, {-1, 0, 0}},
        {"opposite forward", {0, 0, 1}, {0, 0, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quaternion::FromTwoVectors(q, c.from, c.to);
        ExpectNear3(Rotate(q, c.from), c.to, 1e-6f);
    }
    // Opposite vertical vectors have no horizontal perpendicular: the identity.
    Quaternion::FromTwoVectors(q, Vector3(0, 1, 0), Vector3(0, -1, 0));
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
}

TEST(TransformUtilsTest, DecomposeRecoversRotationTranslationAndScale)
{
    struct Case
    {
        Vector3 angles;
        Vector3 scale;
        Vector3 translation;
    };
    const Case cases[] = {
        {{0.3f, 1.2f, 0.5f}, {2, 3, 4}, {1, -2, 3}},
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {{1.4f, 3.0f, 5.0f}, {0.5f, 0.5f, 8}, {-100, 0, 7}},
        {{0.0f, 3.1f, 0.0f}, {1, 2, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.angles);
        const Quaternion rotation = QuaternionFromEuler(c.angles);
        const Vector3 axes[3] = {Rotate(rotation, Vector3(1, 0, 0)) * c.scale.x,
                                 Rotate(rotation, Vector3(0, 1, 0)) * c.scale.y,
                                 Rotate(rotation, Vector3(0, 0, 1)) * c.scale.z};
        const Matrix m(Vector4(axes[0], 0), Vector4(axes[1], 0), Vector4(axes[2], 0), Vector4(c.translation, 1));
        Quaternion outRotation;
        Vector3 outTranslation, outScale;
        Decompose(m, outRotation, outTranslation, outScale);
        ExpectNear3(outTranslation, c.translation, 0.0f);
        ExpectNear3(outScale, c.scale, 1e-5f);
        ExpectSameRotation(outRotation, rotation, 1e-5f);
    }
}

TEST(TransformUtilsTest, DecomposeOfAZeroRowGivesZeroScale)
{
    const Matrix m(Vector4(2, 0, 0, 0), Vector4(0, 0, 0, 0), Vector4(0, 0, 3, 0), Vector4(1, 2, 3, 1));
    Quaternion rotation;
    Vector3 translation, scale;
    Decompose(m, rotation, translation, scale);
    EXPECT_EQ(scale.x, 2.0f);
    EXPECT_EQ(scale.y, 0.0f);
    EXPECT_EQ(scale.z, 3.0f);
    for (float v : {rotation.x, rotation.y, rotation.z, rotation.w})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(TransformUtilsTest, AboutPivotKeepsThePivotFixed)
{
    const Vector3 pivot(2, -3, 5);
    // Identity rotation: translation 0 whatever the pivot, and the old translation is dropped.
    const Matrix identityMoved(Vector4(1, 0, 0, 0), Vector4(0, 1, 0, 0), Vector4(0, 0, 1, 0), Vector4(9, 9, 9, 1));
    const Matrix pivoted = AboutPivot(identityMoved, pivot);
    ExpectNear3(pivoted.rows[3].ToVector3(), Vector3(0, 0, 0), 0.0f);
    EXPECT_EQ(pivoted.rows[3].w, 1.0f);

    // A rotation about the pivot leaves the pivot where it is and rows 0 to 2 unchanged.
    Quaternion q = QuaternionFromEuler(Vector3(0.4f, 1.0f, -0.3f));
    const Matrix rotation(Vector4(Rotate(q, Vector3(1, 0, 0)), 0), Vector4(Rotate(q, Vector3(0, 1, 0)), 0),
                          Vector4(Rotate(q, Vector3(0, 0, 1)), 0), Vector4(0, 0, 0, 1));
    const Matrix aboutPivot = AboutPivot(rotation, pivot);
    ExpectNear3(ClipPoint(pivot, aboutPivot), pivot, 1e-5f);
    for (int r = 0; r < 3; ++r)
        ExpectNear3(aboutPivot.rows[r].ToVector3(), rotation.rows[r].ToVector3(), 0.0f);
}
