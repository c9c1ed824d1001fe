#include "EngineCode/CoreLibraries/CoreMath/SphericalHarmonics.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace SphericalHarmonics;

namespace
{
constexpr double k_Pi = 3.141592653589793;

Vector3 Unit(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    return Vector3(x / length, y / length, z / length);
}

const std::vector<Vector3>& Directions()
{
    static const std::vector<Vector3> directions = {
        Unit(1, 0, 0),     Unit(0, 1, 0),    Unit(0, 0, 1),     Unit(0, 0, -1),       Unit(1, 2, 3),
        Unit(-2, 1, 0.5f), Unit(-1, -1, -1), Unit(0.3f, -4, 2), Unit(5, 0.1f, -0.2f),
    };
    return directions;
}

TEST(SphericalHarmonicsTest, KnownBasisConstants)
{
    struct Case
    {
        int32_t l;
        int32_t m;
        Vector3 direction;
        double value;
    };
    const Case cases[] = {
        {0, 0, Unit(1, 2, 3), 0.28209479},  {0, 0, Unit(0, 0, -1), 0.28209479},  {1, 0, Unit(0, 0, 1), 0.48860251},
        {1, 1, Unit(1, 0, 0), -0.48860251}, {1, -1, Unit(0, 1, 0), -0.48860251}, {2, 2, Unit(1, 0, 0), 0.54627422},
        {2, 0, Unit(0, 0, 1), 0.63078313},  {2, 0, Unit(1, 0, 0), -0.31539157},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SHBasis(c.l, c.m, c.direction), c.value, 1e-7) << c.l << "," << c.m;
    EXPECT_NEAR(SHBasisGeneral(2, 2, k_Pi / 2, 0.0), 0.54627422, 1e-7);
}

TEST(SphericalHarmonicsTest, ClosedFormsAgreeWithTheGeneralForm)
{
    for (const Vector3& d : Directions())
    {
        const double theta = std::acos(static_cast<double>(d.z));
        double phi = std::atan2(static_cast<double>(d.y), static_cast<double>(d.x));
        if (phi < 0)
            phi += 2 * k_Pi;
        for (int32_t l = 0; l <= 2; ++l)
            for (int32_t m = -l; m <= l; ++m)
                EXPECT_NEAR(SHBasis(l, m, d), SHBasisGeneral(l, m, theta, phi), 1e-6)
                    << "l=" << l << " m=" << m << " d=" << d.x << "," << d.y << "," << d.z;
    }
}

TEST(SphericalHarmonicsTest, ThirdBandMatchesCartesianForms)
{
    // Band 3 goes through the general form; compare with the textbook polynomials (Condon-Shortley
    // phase, as in the lower bands).
    for (const Vector3& d : Directions())
    {
        const double x = d.x, y = d.y, z = d.z;
        const double y30 = 0.25 * std::sqrt(7 / k_Pi) * (5 * z * z * z - 3 * z);
        const double y33 = -0.25 * std::sqrt(35 / (2 * k_Pi)) * (x * x * x - 3 * x * y * y);
        const double y3m3 = -0.25 * std::sqrt(35 / (2 * k_Pi)) * (3 * x * x * y - y * y * y);
        const double y31 = -0.25 * std::sqrt(21 / (2 * k_Pi)) * x * (5 * z * z - 1);
        EXPECT_NEAR(SHBasis(3, 0, d), y30, 2e-6);
        EXPECT_NEAR(SHBasis(3, 3, d), y33, 2e-6);
        EXPECT_NEAR(SHBasis(3, -3, d), y3m3, 2e-6);
        EXPECT_NEAR(SHBasis(3, 1, d), y31, 2e-6);
    }
}

TEST(SphericalHarmonicsTest, LegendrePolynomials)
{
    for (double x : {-1.0, -0.6, 0.0, 0.3, 0.9, 1.0})
    {
        const double s = std::sqrt(1 - x * x);
        struct Case
        {
            int32_t l;
            int32_t m;
            double value;
        };
        const Case cases[] = {
            {0, 0, 1.0},
            {1, 0, x},
            {2, 0, (3 * x * x - 1) / 2},
            {3, 0, (5 * x * x * x - 3 * x) / 2},
            {1, 1, -s},
            {2, 1, -3 * x * s},
            {2, 2, 3 * s * s},
            {3, 2, 15 * x * s * s},
            {3, 3, -15 * s * s * s},
            {4, 1, -2.5 * (7 * x * x * x - 3 * x) * s},
            {1, 2, 0.0}, // order above the band
        };
        for (const Case& c : cases)
            EXPECT_NEAR(LegendreP(c.l, c.m, x), c.value, 1e-12) << "l=" << c.l << " m=" << c.m << " x=" << x;
    }
}

TEST(SphericalHarmonicsTest, FactorialTableAndNormalisation)
{
    EXPECT_EQ(Factorial(0), 1.0);
    EXPECT_EQ(Factorial(1), 1.0);
    EXPECT_EQ(Factorial(5), 120.0);
    EXPECT_EQ(Factorial(20), 2432902008176640000.0);
    EXPECT_DOUBLE_EQ(Factorial(25), 15511210043330985984000000.0);
    EXPECT_TRUE(std::isnan(Factorial(-1)));
    EXPECT_TRUE(std::isnan(Factorial(26)));
    EXPECT_TRUE(std::isnan(SHBasisGeneral(13, 13, 0.5, 0.5))) << "outside the table, not a read past it";

    EXPECT_NEAR(SHNormalisation(0, 0), 0.28209479177387814, 1e-15);
    EXPECT_NEAR(SHNormalisation(2, 2), std::sqrt(5.0 / (24.0 * 4 * k_Pi)), 1e-15);
}

TEST(SphericalHarmonicsTest, CubeFaceDirections)
{
    struct Case
    {
        int32_t face;
        int32_t row;
        int32_t column;
        float du;
        float dv;
        Vector4 expected;
    };
    const float third = 1.0f / std::sqrt(3.0f);
    const float w48 = 1.0f / std::sqrt(48.0f);
    const Case cases[] = {
        {0, 0, 0, -0.5f, -0.5f, Vector4(third, third, third, w48)},
        // The centres of the faces (row 3 and column 3 pushed half a texel on).
        {0, 3, 3, 0.5f, 0.5f, Vector4(1, 0, 0, 0.25f)},
        {1, 3, 3, 0.5f, 0.5f, Vector4(-1, 0, 0, 0.25f)},
        {2, 3, 3, 0.5f, 0.5f, Vector4(0, 1, 0, 0.25f)},
        {3, 3, 3, 0.5f, 0.5f, Vector4(0, -1, 0, 0.25f)},
        {4, 3, 3, 0.5f, 0.5f, Vector4(0, 0, 1, 0.25f)},
        {5, 3, 3, 0.5f, 0.5f, Vector4(0, 0, -1, 0.25f)},
        // Rows run down the face, columns across it.
        {4, 7, 0, 0.5f, -0.5f, Vector4(-4, -4, 4, 1) * w48},
        {5, 0, 7, -0.5f, 0.5f, Vector4(-4, 4, -4, 1) * w48},
        {2, 0, 7, -0.5f, 0.5f, Vector4(4, 4, -4, 1) * w48},
    };
    for (const Case& c : cases)
    {
        const Vector4 d = CubeFaceDirection(c.face, 4, c.row, c.column, c.du, c.dv);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(d[lane], c.expected[lane], 1e-6f) << "face " << c.face << " lane " << lane;
    }
}

TEST(SphericalHarmonicsTest, UnknownFaceIsReportedAndLooksAlongX)
{
    for (int32_t face : {6, -1})
    {
        testsupport::AssertSink sink;
        // (1, 0, 0) with w = 1 is already of unit length in x, y, z.
        const Vector4 d = CubeFaceDirection(face, 4, 2, 2, 0.0f, 0.0f);
        EXPECT_EQ(d, Vector4(1, 0, 0, 1));
        EXPECT_EQ(d.w, 1.0f);
        const auto reports = sink.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].expression, "false");
        EXPECT_EQ(reports[0].file, "EngineCode/CoreLibraries/CoreMath/SphericalHarmonics");
        EXPECT_EQ(reports[0].line, 58);
    }
}

TEST(SphericalHarmonicsTest, SolidAngleOfSmallTriangles)
{
    struct Case
    {
        Vector4 a, b, c;
        float expected;
    };
    const Vector4 x(1, 0, 0, 0);
    const Case cases[] = {
        // Half of a 0.01 × 0.01 patch seen straight on.
        {x, Normalise(Vector4(1, 0.01f, 0, 0)), Normalise(Vector4(1, 0, 0.01f, 0)), 0.5f * 0.01f * 0.01f},
        // The same triangle wound the other way has the same (unsigned) area.
        {x, Normalise(Vector4(1, 0, 0.01f, 0)), Normalise(Vector4(1, 0.01f, 0, 0)), 0.5f * 0.01f * 0.01f},
        // Degenerate: all corners equal.
        {x, x, x, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SolidAngleOfTriangle(c.a, c.b, c.c), c.expected, c.expected * 1e-3f + 1e-9f);
}

std::unique_ptr<SHCubeMap> ConstantMap(const Vector4& value)
{
    auto map = std::make_unique<SHCubeMap>();
    for (Vector4& texel : map->texels)
        texel = value;
    return map;
}

TEST(SphericalHarmonicsTest, ProjectingAConstantGivesOnlyTheFirstCoefficient)
{
    const auto map = ConstantMap(Vector4(1, 2, 0.5f, 1));
    constexpr int32_t bands = 4;
    float red[bands * bands];
    float green[bands * bands];
    float blue[bands * bands];
    ProjectCubeMap(bands, k_CubeFaceSize, *map, red, green, blue);
    // The tangent-plane solid angles of the 8×8 faces add up to about 0.6 % more than 4π, and the
    // fixed diagonal of each texel's two triangles leaves a small trace in the third band.
    const float sqrtFourPi = 3.5449077f;
    EXPECT_NEAR(red[0], sqrtFourPi, 0.01f * sqrtFourPi);
    EXPECT_NEAR(green[0], 2 * sqrtFourPi, 0.02f * sqrtFourPi);
    EXPECT_NEAR(blue[0], 0.5f * sqrtFourPi, 0.005f * sqrtFourPi);
    for (int k = 1; k < bands * bands; ++k)
    {
        const float tolerance = k < 9 ? 1e-3f : 1e-2f;
        EXPECT_NEAR(red[k], 0.0f, tolerance) << k;
        EXPECT_NEAR(green[k], 0.0f, 2 * tolerance) << k;
        EXPECT_NEAR(blue[k], 0.0f, 0.5f * tolerance) << k;
    }
}

TEST(SphericalHarmonicsTest, ProjectingAClampedCosineLobe)
{
    // max(cos θ, 0) about +Z has the zonal coefficients sqrt(π)/2, sqrt(π/3) and sqrt(5π)/8 in
    // bands 0 to 2 and nothing elsewhere; the 8×8 faces approximate them to about a percent.
    auto map = std::make_unique<SHCubeMap>();
    FillLobe(*map, Vector4(0, 0, 3, 0), Vector4(1, 1, 1, 1), 1.0f);
    constexpr int32_t bands = 3;
    float red[bands * bands];
    float green[bands * bands];
    float blue[bands * bands];
    ProjectCubeMap(bands, k_CubeFaceSize, *map, red, green, blue);
    const float expected[bands * bands] = {static_cast<float>(std::sqrt(k_Pi) / 2),
                                           0,
                                           static_cast<float>(std::sqrt(k_Pi / 3)),
                                           0,
                                           0,
                                           0,
                                           static_cast<float>(std::sqrt(5 * k_Pi) / 8),
                                           0,
                                           0};
    for (int k = 0; k < bands * bands; ++k)
    {
        EXPECT_NEAR(red[k], expected[k], 0.03f) << k;
        EXPECT_EQ(green[k], red[k]);
        EXPECT_EQ(blue[k], red[k]);
    }
}

TEST(SphericalHarmonicsTest, ProjectionNeverReadsPastTheMap)
{
    const auto map = ConstantMap(Vector4(1, 1, 1, 1));
    float red[4] = {9, 9, 9, 9};
    float green[4] = {9, 9, 9, 9};
    float blue[4] = {9, 9, 9, 9};
    for (int32_t faceSize : {16, 0})
    {
        ProjectCubeMap(2, faceSize, *map, red, green, blue);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(red[k] + green[k] + blue[k], 0.0f) << faceSize;
    }
}

TEST(SphericalHarmonicsTest, LobeFillLightsOnlyTheFacingHemisphere)
{
    auto map = std::make_unique<SHCubeMap>();
    FillLobe(*map, Vector4(0, 0, 1, 0), Vector4(0.5f, 1, 2, 7), 1.0f);
    constexpr int faceTexels = k_CubeFaceSize * k_CubeFaceSize;
    for (int i = 0; i < k_CubeTexelCount; ++i)
    {
        const Vector4& texel = map->texels[i];
        EXPECT_EQ(texel.w, 1.0f) << i;
        const int face = i / faceTexels;
        if (face == 4)
        {
            EXPECT_GT(texel.z, 0.0f) << i;
        }
        if (face == 5)
        {
            EXPECT_EQ(texel, Vector4(0, 0, 0, 1)) << i;
        }
        EXPECT_NEAR(texel.y, 2 * texel.x, 1e-6f);
        EXPECT_NEAR(texel.z, 4 * texel.x, 1e-6f);
    }
    // The centre-most texel of the facing face: direction (0.5, 0.5, 4) normalised.
    const float g = 4.0f / std::sqrt(16.5f);
    EXPECT_NEAR(map->texels[4 * faceTexels + 3 * k_CubeFaceSize + 3].z, 2 * g, 1e-5f);
}

TEST(SphericalHarmonicsTest, ArithmeticTouchesEveryTexel)
{
    const auto x = ConstantMap(Vector4(1, 2, 3, 4));
    const auto y = ConstantMap(Vector4(10, 20, 30, 40));
    auto weights = ConstantMap(Vector4(0.25f, 0.5f, 0, 1));
    auto out = std::make_unique<SHCubeMap>();

    struct Case
    {
        const char* name;
        void (*run)(SHCubeMap& out, const SHCubeMap& x, const SHCubeMap& y, const SHCubeMap& w);
        Vector4 expected;
    };
    const Case cases[] = {
        {"Add", [](SHCubeMap& o, const SHCubeMap& a, const SHCubeMap& b, const SHCubeMap&) { Add(o, a, b); },
         Vector4(11, 22, 33, 44)},
        {"Lerp", [](SHCubeMap& o, const SHCubeMap& a, const SHCubeMap& b, const SHCubeMap& w) { Lerp(o, a, b, w); },
         Vector4(3.25f, 11, 3, 40)},
        {"Modulate",
         [](SHCubeMap& o, const SHCubeMap& a, const SHCubeMap&, const SHCubeMap&)
         { Modulate(o, a, Vector4(2, 0.5f, -1, 0)); },
         Vector4(2, 1, -3, 0)},
    };
    for (const Case& c : cases)
    {
        *out = *ConstantMap(Vector4(-1, -1, -1, -1));
        c.run(*out, *x, *y, *weights);
        for (int i = 0; i < k_CubeTexelCount; ++i)
        {
            ASSERT_EQ(out->texels[i], c.expected) << c.name << " texel " << i;
            ASSERT_EQ(out->texels[i].w, c.expected.w) << c.name << " texel " << i;
        }
    }

    // The output may be one of the inputs.
    Add(*weights, *weights, *x);
    EXPECT_EQ(weights->texels[k_CubeTexelCount - 1], Vector4(1.25f, 2.5f, 3, 5));
    EXPECT_EQ(weights->texels[k_CubeTexelCount - 1].w, 5.0f);
}
} // namespace
