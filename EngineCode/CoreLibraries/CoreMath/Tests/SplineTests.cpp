#include "EngineCode/CoreLibraries/CoreMath/CurveInterpolator.h"
#include "EngineCode/CoreLibraries/CoreMath/Spline.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
struct KeyValue
{
    float key;
    float value;
};

BSpline_c<float> MakeSpline(const std::vector<KeyValue>& points)
{
    BSpline_c<float> spline;
    for (const KeyValue& p : points)
        spline.GetControlPoints().push_back({p.value, p.key});
    spline.Prepare();
    return spline;
}

float EvaluateAt(const BSpline_c<float>& spline, float t)
{
    float out = -12345.0f;
    spline.Evaluate(t, out);
    return out;
}

// Expected values come from SciPy's natural cubic spline, generated when the test was written:
//   from scipy.interpolate import CubicSpline
//   cs = CubicSpline(x, y, bc_type='natural')   # extrapolate=True: the end pieces continue
//   cs(t) for the values, cs(x_i, 2) for the second derivatives at the keys.
struct SplineCase
{
    const char* name;
    std::vector<KeyValue> points;
    std::vector<KeyValue> expectedValues; // (t, value)
    std::vector<float> expectedSecondDerivatives;
};

const std::vector<SplineCase>& SplineCases()
{
    static const std::vector<SplineCase> cases = {
        {"ThreePointArch",
         {{0, 0}, {1, 1}, {2, 0}},
         {{0, 0}, {0.5f, 0.6875f}, {1, 1}, {1.5f, 0.6875f}, {2, 0}, {3, -1}},
         {0, -3, 0}},
        {"UnevenKeysWithExtrapolation",
         {{0, 1}, {0.5f, -2}, {1.5f, 0.5f}, {2, 3}, {3.5f, 2}},
         {{-0.5f, 4},
          {0, 1},
          {0.25f, -0.761125f},
          {0.5f, -2},
          {1.0f, -1.8485f},
          {1.7f, 1.606688f},
          {2.9f, 3.484608f},
          {3.5f, 2},
          {4.0f, 0.710222222f}},
         {0, 16.712f, 0.864f, -8.608f, 0}},
        {"FourPoints",
         {{0, 2}, {1, 0}, {3, 5}, {4, -1}},
         {{0.5f, 0.484375f}, {2, 3.25f}, {3.5f, 2.703125f}},
         {0, 8.25f, -11.25f, 0}},
        {"TwoPointsAreAStraightLine", {{1, 3}, {3, -1}}, {{0, 5}, {1, 3}, {1.5f, 2}, {2.5f, 0}, {4, -3}}, {0, 0}},
    };
    return cases;
}

void PrintTo(const SplineCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplineAgainstReference : public ::testing::TestWithParam<SplineCase>
{
};

TEST_P(SplineAgainstReference, ValuesAndSecondDerivativesMatch)
{
    const SplineCase& c = GetParam();
    const BSpline_c<float> spline = MakeSpline(c.points);
    for (const KeyValue& expected : c.expectedValues)
        EXPECT_NEAR(EvaluateAt(spline, expected.key), expected.value, 2e-5f * (1.0f + std::fabs(expected.value)))
            << "t=" << expected.key;
    for (size_t i = 0; i < c.expectedSecondDerivatives.size(); ++i)
        EXPECT_NEAR(spline.GetSecondDerivative(static_cast<int32_t>(i), 0), c.expectedSecondDerivatives[i], 1e-4f)
            << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(Splines, SplineAgainstReference, ::testing::ValuesIn(SplineCases()),
                         [](const ::testing::TestParamInfo<SplineCase>& info) { return info.param.name; });

TEST(BSplineTest, ValueAtInnerKeyIsExactAndEndsAreNatural)
{
    const BSpline_c<float> spline = MakeSpline({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(EvaluateAt(spline, 1.0f), 1.0f);
    EXPECT_EQ(spline.GetSecondDerivative(0, 0), 0.0f);
    EXPECT_EQ(spline.GetSecondDerivative(2, 0), 0.0f);
}

TEST(BSplineTest, VectorChannelsAreIndependentSplines)
{
    // Each channel against its own SciPy spline over keys (0, 1, 3, 4):
    //   y = (2, 0, 5, -1):        cs(0.5)=0.484375   cs(2)=3.25    cs(3.5)=2.703125
    //   y = (-1, 4, 4, 0):        cs(0.5)=1.7578125  cs(2)=5.6875  cs(3.5)=2.1640625
    //   y = (0.25, 0.25, -3, 10): cs(0.5)=0.70703125 cs(2)=-3.8125 cs(3.5)=2.43359375
    BSpline_c<Vector3Member> spline;
    auto& points = spline.GetControlPoints();
    points.push_back({Vector3(2, -1, 0.25f), 0});
    points.push_back({Vector3(0, 4, 0.25f), 1});
    points.push_back({Vector3(5, 4, -3), 3});
    points.push_back({Vector3(-1, 0, 10), 4});
    spline.Prepare();

    struct Expected
    {
        float t;
        Vector3 value;
    };
    const Expected cases[] = {
        {0.5f, Vector3(0.484375f, 1.7578125f, 0.70703125f)},
        {2.0f, Vector3(3.25f, 5.6875f, -3.8125f)},
        {3.5f, Vector3(2.703125f, 2.1640625f, 2.43359375f)},
    };
    for (const Expected& e : cases)
    {
        Vector3 out;
        spline.Evaluate(e.t, out);
        EXPECT_NEAR(out.x, e.value.x, 1e-5f) << e.t;
        EXPECT_NEAR(out.y, e.value.y, 1e-5f) << e.t;
        EXPECT_NEAR(out.z, e.value.z, 1e-5f) << e.t;
    }
}

TEST(BSplineTest, SampleCoversFirstKeyToBeforeLast)
{
    const BSpline_c<float> spline = MakeSpline({{0, 0}, {1, 1}, {2, 0}});
    float out[5] = {-7, -7, -7, -7, -7};
    spline.Sample(4, out);
    const float expected[4] = {0.0f, 0.6875f, 1.0f, 0.6875f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(out[4], -7.0f) << "Sample wrote past count";

    float untouched = -7.0f;
    spline.Sample(0, &untouched);
    spline.Sample(-3, &untouched);
    EXPECT_EQ(untouched, -7.0f);
}

TEST(BSplineTest, SampleAgreesWithEvaluateOnUnevenKeys)
{
    const BSpline_c<float> spline = MakeSpline({{0, 1}, {0.5f, -2}, {1.5f, 0.5f}, {2, 3}, {3.5f, 2}});
    // Steps no longer than the shortest segment, so the one-segment advance keeps up.
    for (int32_t count : {1, 7, 40})
    {
        std::vector<float> samples(static_cast<size_t>(count));
        spline.Sample(count, samples.data());
        const float step = 3.5f / static_cast<float>(count);
        float t = 0.0f;
        for (int32_t i = 0; i < count; ++i, t += step)
            EXPECT_NEAR(samples[static_cast<size_t>(i)], EvaluateAt(spline, t), 1e-5f)
                << "count " << count << " sample " << i;
    }
}

TEST(BSplineTest, SampleAdvancesAtMostOneSegmentPerSample)
{
    // Keys 0, 0.5, 1.5, 2, 3.5 sampled three times: the third key 2.333 lies in the last segment,
    // but the walk has only reached the segment (1.5, 2) and extrapolates its cubic.
    const BSpline_c<float> spline = MakeSpline({{0, 1}, {0.5f, -2}, {1.5f, 0.5f}, {2, 3}, {3.5f, 2}});
    float samples[3] = {};
    spline.Sample(3, samples);
    const float step = 3.5f / 3.0f;
    float t = step + step;
    float expected = 0.0f;
    spline.EvaluateSegment(t, 2, 3, expected);
    EXPECT_EQ(samples[2], expected);
    EXPECT_GT(std::fabs(samples[2] - EvaluateAt(spline, t)), 0.1f);
}

TEST(BSplineTest, KeysThatDoNotIncreaseRestartTheRecurrence)
{
    // Keys 0, 2, 1, 3, 4: points 1 and 2 break the recurrence, so their second derivatives are 0
    // and point 3 gets what a natural spline through the last three points gives:
    //   CubicSpline([1, 3, 4], [1, 2, -1], bc_type='natural')(3, 2) = -3.5
    const BSpline_c<float> spline = MakeSpline({{0, 0}, {2, 5}, {1, 1}, {3, 2}, {4, -1}});
    EXPECT_EQ(spline.GetSecondDerivative(1, 0), 0.0f);
    EXPECT_EQ(spline.GetSecondDerivative(2, 0), 0.0f);
    EXPECT_NEAR(spline.GetSecondDerivative(3, 0), -3.5f, 1e-5f);
    EXPECT_EQ(spline.GetSecondDerivative(4, 0), 0.0f);
}

TEST(BSplineTest, EqualNeighbouringKeysGiveNonFiniteValues)
{
    // The search only lands in a zero-width segment before equal first keys; the segment formula
    // divides by the width wherever it is asked to.
    const BSpline_c<float> startsFlat = MakeSpline({{0, 0}, {0, 1}, {1, 0}});
    EXPECT_FALSE(std::isfinite(EvaluateAt(startsFlat, -0.5f)));
    const BSpline_c<float> spline = MakeSpline({{0, 0}, {1, 1}, {1, 2}, {2, 0}});
    float out = 0.0f;
    spline.EvaluateSegment(1.0f, 1, 2, out);
    EXPECT_FALSE(std::isfinite(out));
}

TEST(BSplineTest, TooFewPointsNeverReadPastTheControlPoints)
{
    BSpline_c<float> empty;
    empty.Prepare();
    EXPECT_EQ(EvaluateAt(empty, 0.5f), -12345.0f);
    float sample = -7.0f;
    empty.Sample(1, &sample);
    EXPECT_EQ(sample, -7.0f);

    const BSpline_c<float> single = MakeSpline({{2, 4.5f}});
    EXPECT_EQ(EvaluateAt(single, -10.0f), 4.5f);
    float samples[3] = {};
    single.Sample(3, samples);
    EXPECT_EQ(samples[2], 4.5f);

    float segment = -7.0f;
    single.EvaluateSegment(0.0f, 0, 1, segment);
    EXPECT_EQ(segment, -7.0f);
}

TEST(BSplineTest, PointsAddedAfterPrepareCountAsStraight)
{
    BSpline_c<float> spline = MakeSpline({{0, 0}, {1, 1}, {2, 0}});
    spline.GetControlPoints().push_back({2.0f, 3.0f});
    // The table covers three points only; the new last segment interpolates linearly.
    EXPECT_NEAR(EvaluateAt(spline, 2.5f), 1.0f, 1e-6f);
}

TEST(BSplineTest, DirtyFlagFollowsEditingAndPrepare)
{
    BSpline_c<float> spline;
    EXPECT_FALSE(spline.IsDirty());
    EXPECT_EQ(spline.ControlPoints().size(), 0u);
    EXPECT_FALSE(spline.IsDirty());
    spline.GetControlPoints();
    EXPECT_TRUE(spline.IsDirty());
    spline.Prepare();
    EXPECT_FALSE(spline.IsDirty());
}

// ---- Camera curve ----

constexpr float k_HalfPi = 1.5707964f;

Vector3 RotateAxis(const Quaternion& q, const Vector3& v)
{
    return Rotate(q, v);
}

void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A camera moving along +X over 2 s at constant speed, looking at a target far ahead on +Z.
CurveInterpolator MakeStraightCurve(float roll, float fifth)
{
    CurveInterpolator curve;
    curve.Reset(3, 2);
    curve.AddPositionPoint(Vector3(0, 0, 0), 0.0f);
    curve.AddPositionPoint(Vector3(10, 0, 0), 1.0f);
    curve.AddPositionPoint(Vector3(20, 0, 0), 2.0f);
    curve.AddAimPoint(Vector3(0, 0, 100), roll, fifth, 0.0f);
    curve.AddAimPoint(Vector3(20, 0, 100), roll, fifth, 2.0f);
    curve.Finish();
    return curve;
}

TEST(CurveInterpolatorTest, PathsAreKeyedByNormalisedLengthAndTime)
{
    const CurveInterpolator curve = MakeStraightCurve(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetPositionLength(), 20.0f);
    EXPECT_FLOAT_EQ(curve.GetAimLength(), 20.0f);
    EXPECT_FLOAT_EQ(curve.GetDuration(), 2.0f);

    const auto& points = curve.GetPositionSpline().ControlPoints();
    const auto& timing = curve.GetPositionTiming().ControlPoints();
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(timing.size(), 3u);
    const float keys[3] = {0.0f, 0.5f, 1.0f};
    const float times[3] = {0.0f, 1.0f, 2.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(points[i].t, keys[i]);
        EXPECT_FLOAT_EQ(timing[i].value, keys[i]);
        EXPECT_FLOAT_EQ(timing[i].t, times[i]);
    }
    EXPECT_FALSE(curve.GetPositionSpline().IsDirty());
    EXPECT_FALSE(curve.GetAimTiming().IsDirty());
}

TEST(CurveInterpolatorTest, EvaluatesAlongThePathAndHoldsTheLastPointExactly)
{
    const CurveInterpolator curve = MakeStraightCurve(0.0f, 0.75f);
    struct Case
    {
        float time;
        Vector3 position;
    };
    const Case cases[] = {
        {0.0f, Vector3(0, 0, 0)}, {0.5f, Vector3(5, 0, 0)}, {1.0f, Vector3(10, 0, 0)}, {1.5f, Vector3(15, 0, 0)}};
    for (const Case& c : cases)
    {
        Vector3 position;
        Quaternion rotation;
        float fifth = -1.0f;
        curve.Evaluate(c.time, position, rotation, &fifth);
        ExpectNear(position, c.position, 1e-4f, "position");
        EXPECT_NEAR(fifth, 0.75f, 1e-6f);
        // Looking at the target: +Z turns into the direction towards it.
        Vector3 target(c.position.x, 0, 100);
        const Vector3 direction = (target - c.position) * (1.0f / Length(target - c.position));
        ExpectNear(RotateAxis(rotation, Vector3(0, 0, 1)), direction, 1e-4f, "forward");
    }

    Vector3 position;
    Quaternion rotation;
    curve.Evaluate(2.0f, position, rotation, nullptr);
    EXPECT_EQ(position, Vector3(20, 0, 0));
    curve.Evaluate(7.0f, position, rotation, nullptr);
    EXPECT_EQ(position, Vector3(20, 0, 0));
}

TEST(CurveInterpolatorTest, RollTurnsTheUpVectorAboutTheViewingDirection)
{
    struct Case
    {
        const char* name;
        Vector3 target;
        float roll;
        Vector3 forward;
        Vector3 up;
    };
    const Case cases[] = {
        {"ahead", Vector3(0, 0, 10), 0.0f, Vector3(0, 0, 1), Vector3(0, 1, 0)},
        {"ahead rolled", Vector3(0, 0, 10), k_HalfPi, Vector3(0, 0, 1), Vector3(-1, 0, 0)},
        {"right", Vector3(10, 0, 0), 0.0f, Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {"right rolled", Vector3(10, 0, 0), k_HalfPi, Vector3(1, 0, 0), Vector3(0, 0, 1)},
        {"behind", Vector3(0, 0, -10), 0.0f, Vector3(0, 0, -1), Vector3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        // One position and one aim point: the first points are used directly.
        CurveInterpolator curve;
        curve.Reset(1, 1);
        curve.AddPositionPoint(Vector3(0, 0, 0), 0.0f);
        curve.AddAimPoint(c.target, c.roll, 0.0f, 0.0f);
        curve.Finish();
        Vector3 position(9, 9, 9);
        Quaternion rotation(0, 0, 0, 0);
        curve.Evaluate(0.0f, position, rotation, nullptr);
        EXPECT_EQ(position, Vector3(0, 0, 0)) << c.name;
        ExpectNear(RotateAxis(rotation, Vector3(0, 0, 1)), c.forward, 1e-5f, c.name);
        ExpectNear(RotateAxis(rotation, Vector3(0, 1, 0)), c.up, 1e-5f, c.name);
    }
}

TEST(CurveInterpolatorTest, CloseAimPointsAreDroppedAndFinishLeavesSplinesUnprepared)
{
    CurveInterpolator curve;
    curve.Reset(2, 3);
    curve.AddPositionPoint(Vector3(1, 2, 3), 0.0f);
    curve.AddPositionPoint(Vector3(5, 2, 3), 1.0f);
    curve.AddAimPoint(Vector3(0, 0, 50), 0.0f, 0.25f, 0.0f);
    curve.AddAimPoint(Vector3(0, 0.00005f, 50), 0.0f, 0.5f, 1.0f);
    curve.AddAimPoint(Vector3(0.00005f, 0, 50), 0.0f, 0.5f, 3.0f);
    EXPECT_EQ(curve.GetAimSpline().ControlPoints().size(), 1u);
    EXPECT_EQ(curve.GetAimTiming().ControlPoints().size(), 1u);
    // Ignored points do not extend the duration either.
    EXPECT_FLOAT_EQ(curve.GetDuration(), 1.0f);

    curve.Finish();
    EXPECT_TRUE(curve.GetPositionSpline().IsDirty());
    EXPECT_TRUE(curve.GetAimSpline().IsDirty());
    EXPECT_FLOAT_EQ(curve.GetPositionSpline().ControlPoints()[1].t, 4.0f) << "keys stay unnormalised";

    Vector3 position;
    Quaternion rotation;
    float fifth = 0.0f;
    curve.Evaluate(0.5f, position, rotation, &fifth);
    EXPECT_EQ(position, Vector3(1, 2, 3));
    EXPECT_EQ(fifth, 0.25f);
}

TEST(CurveInterpolatorTest, NothingHappensWithoutResetOrWithoutPoints)
{
    CurveInterpolator curve;
    curve.AddPositionPoint(Vector3(1, 1, 1), 1.0f);
    curve.AddAimPoint(Vector3(2, 2, 2), 0.0f, 0.0f, 1.0f);
    curve.Finish();
    const Vector3 untouchedPosition(7, 8, 9);
    const Quaternion untouchedRotation(0.5f, 0.5f, 0.5f, 0.5f);
    Vector3 position = untouchedPosition;
    Quaternion rotation = untouchedRotation;
    float fifth = -3.0f;
    curve.Evaluate(0.0f, position, rotation, &fifth);
    EXPECT_EQ(position, untouchedPosition);
    EXPECT_EQ(rotation.w, 0.5f);
    EXPECT_EQ(fifth, -3.0f);
    EXPECT_EQ(curve.GetDuration(), 0.0f);

    curve.Reset(4, 4);
    curve.AddPositionPoint(Vector3(1, 1, 1), 1.0f);
    curve.Evaluate(0.0f, position, rotation, &fifth);
    EXPECT_EQ(position, untouchedPosition) << "no aim point yet";
}

TEST(CurveInterpolatorTest, ResetStartsAFreshCurve)
{
    CurveInterpolator curve = MakeStraightCurve(0.0f, 0.0f);
    curve.Reset(2, 2);
    EXPECT_EQ(curve.GetPositionSpline().ControlPoints().size(), 0u);
    EXPECT_EQ(curve.GetAimTiming().ControlPoints().size(), 0u);
    EXPECT_EQ(curve.GetDuration(), 0.0f);
    EXPECT_EQ(curve.GetPositionLength(), 0.0f);
    EXPECT_TRUE(curve.GetPositionTiming().IsDirty());
}
} // namespace
