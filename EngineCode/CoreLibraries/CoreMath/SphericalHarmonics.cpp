#include "EngineCode/CoreLibraries/CoreMath/SphericalHarmonics.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace SphericalHarmonics
{
namespace
{
constexpr double k_Pi = 3.141592653589793;
constexpr double k_FourPi = 12.566370614359172;
// 2π as the float the azimuth is wrapped with.
constexpr float k_TwoPiFloat = 6.2831855f;
// 1/3 as a float (bits 0x3EAAAAAB).
constexpr float k_OneThird = 0.33333334f;

constexpr double k_FactorialTable[k_MaxFactorial + 1] = {
    1.0,
    1.0,
    2.0,
    6.0,
    24.0,
    120.0,
    720.0,
    5040.0,
    40320.0,
    362880.0,
    3628800.0,
    39916800.0,
    479001600.0,
    6227020800.0,
    87178291200.0,
    1307674368000.0,
    20922789888000.0,
    355687428096000.0,
    6402373705728000.0,
    121645100408832000.0,
    2432902008176640000.0,
    51090942171709440000.0,
    1124000727777607680000.0,
    25852016738884976640000.0,
    620448401733239439360000.0,
    15511210043330985984000000.0,
};

Vector4 CrossXYZ(const Vector4& a, const Vector4& b)
{
    const Vector3 c = Cross(a.ToVector3(), b.ToVector3());
    return Vector4(c, 0.0f);
}
} // namespace

double Factorial(int32_t n)
{
    if (n < 0 || n > k_MaxFactorial)
        return std::numeric_limits<double>::quiet_NaN();
    return k_FactorialTable[n];
}

double SHNormalisation(int32_t l, int32_t m)
{
    return std::sqrt((2.0 * l + 1.0) * Factorial(l - m) / (Factorial(l + m) * k_FourPi));
}

double LegendreP(int32_t l, int32_t m, double x)
{
    if (m > l || m < 0)
        return 0.0;
    double pmm = 1.0;
    if (m > 0)
    {
        const double s = std::sqrt((1.0 - x) * (1.0 + x));
        double f = 1.0;
        for (int32_t i = 0; i < m; ++i)
        {
            pmm = pmm * (-f) * s;
            f = f + 2.0;
        }
    }
    if (l == m)
        return pmm;
    double pmm1 = x * (2.0 * m + 1.0) * pmm;
    if (l == m + 1)
        return pmm1;
    double pll = 0.0;
    for (int32_t ll = m + 2; ll <= l; ++ll)
    {
        pll = ((2.0 * ll - 1.0) * x * pmm1 - (ll + m - 1.0) * pmm) / (ll - m);
        pmm = pmm1;
        pmm1 = pll;
    }
    return pll;
}

double SHBasisGeneral(int32_t l, int32_t m, double theta, double phi)
{
    constexpr double sqrt2 = 1.4142135623730951;
    const double cosTheta = std::cos(theta);
    if (m > 0)
        return sqrt2 * SHNormalisation(l, m) * std::cos(m * phi) * LegendreP(l, m, cosTheta);
    if (m < 0)
        return sqrt2 * SHNormalisation(l, -m) * std::sin(-m * phi) * LegendreP(l, -m, cosTheta);
    return SHNormalisation(l, 0) * LegendreP(l, 0, cosTheta);
}

double SHBasis(int32_t l, int32_t m, const Vector3& direction)
{
    const double x = direction.x;
    const double y = direction.y;
    const double z = direction.z;
    switch (l)
    {
    case 0:
        if (m == 0)
            return 0.5 * std::sqrt(1.0 / k_Pi);
        break;
    case 1:
        if (m == -1)
            return -0.5 * std::sqrt(3.0 / k_Pi) * y;
        if (m == 0)
            return 0.5 * std::sqrt(3.0 / k_Pi) * z;
        if (m == 1)
            return -0.5 * std::sqrt(3.0 / k_Pi) * x;
        break;
    case 2:
        if (m == -2)
            return 0.5 * std::sqrt(15.0 / k_Pi) * y * x;
        if (m == -1)
            return -0.5 * std::sqrt(15.0 / k_Pi) * y * z;
        if (m == 0)
            return 0.25 * std::sqrt(5.0 / k_Pi) * (2.0 * z * z - x * x - y * y);
        if (m == 1)
            return -0.5 * std::sqrt(15.0 / k_Pi) * z * x;
        if (m == 2)
            return 0.25 * std::sqrt(15.0 / k_Pi) * (x * x - y * y);
        break;
    default:
        break;
    }
    const float theta = std::acos(direction.z);
    double phi = std::atan2(y, x);
    if (phi < 0.0)
        phi += k_TwoPiFloat;
    return SHBasisGeneral(l, m, theta, phi);
}

Vector4 CubeFaceDirection(int32_t face, int32_t halfSize, int32_t row, int32_t column, float du, float dv)
{
    const float a = static_cast<float>(halfSize);
    const float s = static_cast<float>(row) + du + 0.5f;
    const float t = static_cast<float>(column) + dv + 0.5f;
    Vector4 direction;
    switch (face)
    {
    case 0:
        direction = Vector4(a, a - s, a - t, 1.0f);
        break;
    case 1:
        direction = Vector4(-a, a - s, t - a, 1.0f);
        break;
    case 2:
        direction = Vector4(t - a, a, s - a, 1.0f);
        break;
    case 3:
        direction = Vector4(t - a, -a, a - s, 1.0f);
        break;
    case 4:
        direction = Vector4(t - a, a - s, a, 1.0f);
        break;
    case 5:
        direction = Vector4(a - t, a - s, -a, 1.0f);
        break;
    default:
        HandleAssert("false", "EngineCode/CoreLibraries/CoreMath/SphericalHarmonics", 58, e_AssertSilent);
        direction = Vector4(1.0f, 0.0f, 0.0f, 1.0f);
        break;
    }
    return Normalise(direction);
}

float SolidAngleOfTriangle(const Vector4& a, const Vector4& b, const Vector4& c)
{
    const Vector4 d = b - a;
    const Vector4 f = c - a;
    const Vector4 e = a + d * k_OneThird + f * k_OneThird;
    const float h = 1.0f / Length3(e);
    const Vector4 centre = e * h;
    const Vector4 dTangent = h * (d - centre * Dot3(centre, d));
    const Vector4 fTangent = h * (f - centre * Dot3(centre, f));
    return Length3(CrossXYZ(dTangent, fTangent)) / 2.0f;
}

void Add(SHCubeMap& out, const SHCubeMap& x, const SHCubeMap& y)
{
    for (int32_t i = 0; i < k_CubeTexelCount; ++i)
        out.texels[i] = x.texels[i] + y.texels[i];
}

void Lerp(SHCubeMap& out, const SHCubeMap& x, const SHCubeMap& y, const SHCubeMap& weights)
{
    const Vector4 one(1.0f, 1.0f, 1.0f, 1.0f);
    for (int32_t i = 0; i < k_CubeTexelCount; ++i)
    {
        const Vector4 w = weights.texels[i];
        out.texels[i] = (one - w) * x.texels[i] + y.texels[i] * w;
    }
}

void Modulate(SHCubeMap& out, const SHCubeMap& x, const Vector4& factor)
{
    for (int32_t i = 0; i < k_CubeTexelCount; ++i)
        out.texels[i] = x.texels[i] * factor;
}

void FillLobe(SHCubeMap& out, const Vector4& direction, const Vector4& colour, float exponent)
{
    const Vector4 lobeDirection = Normalise(direction);
    constexpr int32_t halfSize = k_CubeFaceSize / 2;
    int32_t index = 0;
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t row = 0; row < k_CubeFaceSize; ++row)
            for (int32_t column = 0; column < k_CubeFaceSize; ++column)
            {
                const Vector4 texelDirection = CubeFaceDirection(face, halfSize, row, column, 0.0f, 0.0f);
                const float g = Dot3(lobeDirection, texelDirection);
                const float intensity = std::pow(g > 0.0f ? g : 0.0f, exponent);
                out.texels[index++] = Vector4(colour.x * intensity, colour.y * intensity, colour.z * intensity, 1.0f);
            }
}

void ProjectCubeMap(int32_t bands, int32_t faceSize, const SHCubeMap& cubeMap, float* outRed, float* outGreen,
                    float* outBlue)
{
    if (bands <= 0)
        return;
    const size_t coefficientCount = static_cast<size_t>(bands) * static_cast<size_t>(bands);
    std::memset(outRed, 0, coefficientCount * sizeof(float));
    std::memset(outGreen, 0, coefficientCount * sizeof(float));
    std::memset(outBlue, 0, coefficientCount * sizeof(float));
    // The texel addressing assumes the map's own 8×8 faces; a larger size would read past it.
    if (faceSize <= 0 || faceSize > k_CubeFaceSize)
        return;

    const int32_t halfSize = faceSize / 2;
    constexpr int32_t faceStride = k_CubeFaceSize * k_CubeFaceSize;
    for (int32_t face = 0; face < 6; ++face)
        for (int32_t row = 0; row < faceSize; ++row)
            for (int32_t column = 0; column < faceSize; ++column)
            {
                const Vector4 c0 = CubeFaceDirection(face, halfSize, row, column, -0.5f, -0.5f);
                const Vector4 c1 = CubeFaceDirection(face, halfSize, row, column, -0.5f, 0.5f);
                const Vector4 c2 = CubeFaceDirection(face, halfSize, row, column, 0.5f, 0.5f);
                const Vector4 c3 = CubeFaceDirection(face, halfSize, row, column, 0.5f, -0.5f);
                const float area1 = SolidAngleOfTriangle(c0, c1, c2);
                const Vector3 centre1 = Normalise(c0 + c1 + c2).ToVector3();
                const float area2 = SolidAngleOfTriangle(c0, c2, c3);
                const Vector3 centre2 = Normalise(c0 + c2 + c3).ToVector3();
                const Vector4& texel = cubeMap.texels[face * faceStride + row * k_CubeFaceSize + column];

                int32_t k = 0;
                for (int32_t l = 0; l < bands; ++l)
                    for (int32_t m = -l; m <= l; ++m, ++k)
                    {
                        const float q =
                            static_cast<float>(SHBasis(l, m, centre2) * area2 + SHBasis(l, m, centre1) * area1);
                        outRed[k] += q * texel.x;
                        outGreen[k] += q * texel.y;
                        outBlue[k] += q * texel.z;
                    }
            }
}
} // namespace SphericalHarmonics
