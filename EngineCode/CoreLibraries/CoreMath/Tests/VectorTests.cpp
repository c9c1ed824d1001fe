#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr float k_Inf = std::numeric_limits<float>::infinity();
constexpr float k_NaN = std::numeric_limits<float>::quiet_NaN();

uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// Bitwise lane comparison: tells -0 from +0 and accepts equal NaNs.
::testing::AssertionResult SameBits(const Vector4& actual, const Vector4& expected)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        if (Bits(actual[lane]) != Bits(expected[lane]))
        {
            return ::testing::AssertionFailure() << "lane " << lane << ": " << std::hexfloat << actual[lane] << " (0x"
                                                 << std::hex << Bits(actual[lane]) << ") expected " << std::hexfloat
                                                 << expected[lane] << " (0x" << std::hex << Bits(expected[lane]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Vector3Test, DefaultIsZero)
{
    const Vector3 v;
    EXPECT_EQ(Bits(v.x) | Bits(v.y) | Bits(v.z), 0u);
}

TEST(Vector4Test, ElementWiseOperationsUseAllFourLanes)
{
    const Vector4 a(1.0f, -2.0f, 3.5f, 4.0f);
    const Vector4 b(0.5f, 8.0f, -1.5f, -4.0f);
    struct Case
    {
        const char* name;
        Vector4 actual;
        Vector4 expected;
    };
    const std::vector<Case> cases = {
        {"sum", a + b, Vector4(1.5f, 6.0f, 2.0f, 0.0f)},
        {"difference", a - b, Vector4(0.5f, -10.0f, 5.0f, 8.0f)},
        {"component product", a * b, Vector4(0.5f, -16.0f, -5.25f, -16.0f)},
        {"scalar product", a * 2.0f, Vector4(2.0f, -4.0f, 7.0f, 8.0f)},
        {"scalar product on the left", -0.5f * a, Vector4(-0.5f, 1.0f, -1.75f, -2.0f)},
        {"xyz clears w", XYZ(a), Vector4(1.0f, -2.0f, 3.5f, 0.0f)},
        // Sign bits only: zeros and NaNs keep their payload with the sign changed.
        {"negation", -Vector4(0.0f, -0.0f, 1.0f, -k_Inf), Vector4(-0.0f, 0.0f, -1.0f, k_Inf)},
        {"absolute value", Abs(Vector4(-0.0f, -1.0f, 2.0f, -k_Inf)), Vector4(0.0f, 1.0f, 2.0f, k_Inf)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameBits(c.actual, c.expected)) << c.name;
}

TEST(Vector4Test, SignOperationsTouchOnlyTheSignBitOfNaN)
{
    const Vector4 negativeNaN = Vector4::From(_mm_set1_ps(-k_NaN));
    EXPECT_EQ(Bits(Abs(negativeNaN).x), Bits(k_NaN));
    EXPECT_EQ(Bits((-negativeNaN).w), Bits(k_NaN));
    EXPECT_EQ(Bits((-Vector4(k_NaN, 0, 0, 0)).x), Bits(k_NaN) | 0x80000000u);
}

TEST(Vector4Test, EqualityComparesXYZOnly)
{
    struct Case
    {
        Vector4 a;
        Vector4 b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {Vector4(1, 2, 3, 4), Vector4(1, 2, 3, 4), true},     {Vector4(1, 2, 3, 4), Vector4(1, 2, 3, -9), true},
        {Vector4(1, 2, 3, k_NaN), Vector4(1, 2, 3, 0), true}, {Vector4(0.0f, 2, 3, 4), Vector4(-0.0f, 2, 3, 4), true},
        {Vector4(1, 2, 3, 4), Vector4(1.5f, 2, 3, 4), false}, {Vector4(1, 2, 3, 4), Vector4(1, 2.5f, 3, 4), false},
        {Vector4(1, 2, 3, 4), Vector4(1, 2, 3.5f, 4), false}, {Vector4(1, k_NaN, 3, 4), Vector4(1, k_NaN, 3, 4), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(c.a != c.b, !c.equal) << c.a << " vs " << c.b;
    }
}

using NormaliseFunction = Vector4 (*)(const Vector4&);

struct ThresholdCase
{
    const char* name;
    NormaliseFunction normalise;
    Vector4 input;
    bool zero;
};

// At or below the threshold every lane (w too) becomes 0; the threshold is compared with the
// length, not with its square.
TEST(Vector4Test, NormaliseThresholds)
{
    const float above5 = std::nextafter(1e-5f, 1.0f);
    const float above7 = std::nextafter(1e-7f, 1.0f);
    const std::vector<ThresholdCase> cases = {
        {"common: zero", &Normalise, Vector4(0, 0, 0, 0), true},
        {"common: zero xyz with w", &Normalise, Vector4(0, 0, 0, 1), true},
        {"common: length exactly 1e-5", &Normalise, Vector4(1e-5f, 0, 0, 1), true},
        {"common: length 1e-5 along z", &Normalise, Vector4(0, 0, -1e-5f, 0), true},
        {"common: just above 1e-5", &Normalise, Vector4(above5, 0, 0, 0), false},
        {"common: length 2e-5 (its square is far below 1e-5)", &Normalise, Vector4(0, 2e-5f, 0, 0), false},
        {"common: 1e-6 is too short", &Normalise, Vector4(1e-6f, 0, 0, 0), true},
        {"common: NaN length", &Normalise, Vector4(k_NaN, 1, 0, 0), true},
        {"precise: zero", &NormalisePrecise, Vector4(0, 0, 0, 1), true},
        {"precise: length exactly 1e-7", &NormalisePrecise, Vector4(0, 1e-7f, 0, 0), true},
        {"precise: just above 1e-7", &NormalisePrecise, Vector4(0, above7, 0, 0), false},
        {"precise: 1e-6 is kept", &NormalisePrecise, Vector4(1e-6f, 0, 0, 0), false},
        {"precise: 2e-7 is kept", &NormalisePrecise, Vector4(0, 0, 2e-7f, 0), false},
        {"planar: zero", &NormalisePlanar, Vector4(0, 0, 0, 1), true},
        {"planar: ignores z", &NormalisePlanar, Vector4(0, 0, 5, 0), true},
        {"planar: length exactly 1e-5", &NormalisePlanar, Vector4(0, 1e-5f, 7, 7), true},
        {"planar: just above 1e-5", &NormalisePlanar, Vector4(0, above5, 0, 0), false},
    };
    for (const auto& c : cases)
    {
        const Vector4 result = c.normalise(c.input);
        if (c.zero)
            EXPECT_TRUE(SameBits(result, Vector4(0, 0, 0, 0))) << c.name;
        else
            EXPECT_NEAR(std::fabs(result.x) + std::fabs(result.y) + std::fabs(result.z), 1.0f, 1e-6f) << c.name;
    }
}

struct ExactCase
{
    const char* name;
    NormaliseFunction normalise;
    Vector4 input;
    Vector4 expected;
};

// Normalising multiplies every lane by the correctly rounded reciprocal of the length; dividing
// by the length divides each lane. The two differ in the last bit for (3, 1, 1).
TEST(Vector4Test, NormaliseArithmeticIsExact)
{
    const std::vector<ExactCase> cases = {
        {"common scales w as well", &Normalise, Vector4(0, 3, 4, 2),
         Vector4(0, 0x1.333334p-1f, 0x1.99999ap-1f, 0x1.99999ap-2f)},
        {"common multiplies by the reciprocal", &Normalise, Vector4(3, 1, 1, 3),
         Vector4(0x1.cf1f16p-1f, 0x1.34bf64p-2f, 0x1.34bf64p-2f, 0x1.cf1f16p-1f)},
        {"precise multiplies by the reciprocal", &NormalisePrecise, Vector4(3, 1, 1, 3),
         Vector4(0x1.cf1f16p-1f, 0x1.34bf64p-2f, 0x1.34bf64p-2f, 0x1.cf1f16p-1f)},
        {"divide by length divides", &DivideByLength, Vector4(3, 1, 1, 3),
         Vector4(0x1.cf1f14p-1f, 0x1.34bf64p-2f, 0x1.34bf64p-2f, 0x1.cf1f14p-1f)},
        {"planar measures x and y, scales all", &NormalisePlanar, Vector4(3, 4, 5, 7),
         Vector4(0x1.333334p-1f, 0x1.99999ap-1f, 1.0f, 0x1.666666p+0f)},
        {"negative lanes keep their sign", &Normalise, Vector4(-3, 0, -4, -1), Vector4(-0.6f, 0.0f, -0.8f, -0.2f)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameBits(c.normalise(c.input), c.expected)) << c.name;
}

TEST(Vector4Test, DivideByLengthHasNoThreshold)
{
    const Vector4 tiny = DivideByLength(Vector4(0, 1e-12f, 0, 0));
    EXPECT_EQ(tiny.y, 1.0f);
    const Vector4 zero = DivideByLength(Vector4(0, 0, 0, 1));
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    EXPECT_EQ(zero.w, k_Inf);
}

TEST(Vector4Test, DotAndLengthIgnoreW)
{
    EXPECT_EQ(Dot3(Vector4(1, 2, 3, 100), Vector4(4, -5, 6, 100)), 12.0f);
    EXPECT_EQ(Length3(Vector4(2, 3, 6, 100)), 7.0f);
}

TEST(Vector3Test, ClampReplacesEachComponent)
{
    struct Case
    {
        Vector3 input;
        float lo;
        float hi;
        Vector3 expected;
    };
    const std::vector<Case> cases = {
        {Vector3(5, -5, 0), -1, 1, Vector3(1, -1, 0)},
        {Vector3(-1, 1, 0.5f), -1, 1, Vector3(-1, 1, 0.5f)},
        // lo > hi: above hi gives hi, everything else gives lo.
        {Vector3(5, 1.5f, 1), 2, 1, Vector3(1, 1, 2)},
        {Vector3(0, -7, 2), 2, 1, Vector3(2, 2, 1)},
        {Vector3(k_Inf, -k_Inf, 0), -1, 1, Vector3(1, -1, 0)},
    };
    for (const auto& c : cases)
    {
        const Vector3 r = Clamp(c.input, c.lo, c.hi);
        EXPECT_EQ(r.x, c.expected.x) << c.input;
        EXPECT_EQ(r.y, c.expected.y) << c.input;
        EXPECT_EQ(r.z, c.expected.z) << c.input;
    }
    EXPECT_TRUE(std::isnan(Clamp(Vector3(k_NaN, 0, 0), -1, 1).x));
}

template <typename T> std::string Text(const T& value, const std::function<void(std::ostream&)>& setup = {})
{
    std::ostringstream stream;
    if (setup)
        setup(stream);
    stream << value;
    return stream.str();
}

TEST(VectorTextTest, BracketedComponentsInTheStreamsFormat)
{
    const auto fixed2 = [](std::ostream& s) { s << std::fixed << std::setprecision(2); };
    struct Case
    {
        std::string actual;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Text(Vector3(1, 2.5f, -3)), "[1 2.5 -3]"},
        {Text(Vector3()), "[0 0 0]"},
        {Text(Vector3(1, 2.5f, -3), fixed2), "[1.00 2.50 -3.00]"},
        {Text(Vector4(1, 2.5f, -3, 0.25f)), "[1 2.5 -3 0.25]"},
        {Text(Vector4(1, 2, 3, 4), fixed2), "[1.00 2.00 3.00 4.00]"},
        {Text(Quaternion()), "[0 0 0 1]"},
        {Text(Quaternion(0.5f, -0.5f, 0.5f, -0.5f)), "[0.5 -0.5 0.5 -0.5]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(QuaternionTest, DefaultIsIdentity)
{
    const Quaternion q;
    EXPECT_TRUE(SameBits(q.AsVector4(), Vector4(0, 0, 0, 1)));
    EXPECT_TRUE(SameBits(Quaternion::Identity().AsVector4(), Vector4(0, 0, 0, 1)));
}

TEST(QuaternionTest, HamiltonProduct)
{
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    const Quaternion q(0.5f, -1.5f, 2.0f, 3.0f);
    struct Case
    {
        const char* name;
        Quaternion a;
        Quaternion b;
        Vector4 expected;
    };
    const std::vector<Case> cases = {
        {"i j = k", i, j, Vector4(0, 0, 1, 0)},
        {"j i = -k", j, i, Vector4(0, 0, -1, 0)},
        {"j k = i", j, k, Vector4(1, 0, 0, 0)},
        {"k i = j", k, i, Vector4(0, 1, 0, 0)},
        {"i i = -1", i, i, Vector4(0, 0, 0, -1)},
        {"identity on the left", Quaternion(), q, q.AsVector4()},
        {"identity on the right", q, Quaternion(), q.AsVector4()},
        {"general", Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8), Vector4(24, 48, 48, -6)},
        // Terms summed strictly left to right: 1e8 + 1 is 1e8 in float, so in each lane these
        // cancellations give another result under any other order or grouping of the four terms.
        {"summation order y and w", Quaternion(1e8f, 1e8f, 1, 1), Quaternion(-1, 1, 1, 1), Vector4(2e8f, -1, 2e8f, -1)},
        {"summation order x and z", Quaternion(1e8f, 1e8f, 1, 1), Quaternion(1, 1, -1, 1), Vector4(-1, 2e8f, 1, -2e8f)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameBits((c.a * c.b).AsVector4(), c.expected)) << c.name;
}
} // namespace
