#pragma once
// Real spherical harmonics for the renderer's environment lighting: the basis functions (closed
// forms for bands 0 to 2, associated Legendre polynomials above), the mapping from cube-map texels
// to directions, a small fixed-size cube map with its arithmetic and lobe fill, and the projection
// of such a cube map onto the basis weighted by each texel's solid angle.
//
// Band l >= 0, order -l <= m <= l, coefficient index k = l² + l + m; L bands hold L² coefficients.
// Everything here is a pure function of its arguments, callable from any thread, without
// allocation. The basis is evaluated in double precision.

#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cstdint>

namespace SphericalHarmonics
{
// Largest n with a tabulated n!; bands and orders need l + |m| <= this.
inline constexpr int32_t k_MaxFactorial = 25;

// The small cube map: 6 faces × 8 rows × 8 texels of (r, g, b, w), face by face, row by row.
inline constexpr int32_t k_CubeFaceSize = 8;
inline constexpr int32_t k_CubeTexelCount = 6 * k_CubeFaceSize * k_CubeFaceSize;

struct alignas(16) SHCubeMap
{
    Vector4 texels[k_CubeTexelCount];
};

// Basis value Y(l, m) at a unit direction. Bands 0 to 2 use closed forms; others the general form
// with theta = acos(z) and phi = atan2(y, x) in [0, 2π).
double SHBasis(int32_t l, int32_t m, const Vector3& direction);
// The general form at polar angle theta and azimuth phi.
double SHBasisGeneral(int32_t l, int32_t m, double theta, double phi);
// The associated Legendre polynomial P_l^m(x) for m >= 0, with the (-1)^m phase. Zero for m > l.
double LegendreP(int32_t l, int32_t m, double x);
// K(l, m) = sqrt((2l + 1)·(l − m)! / ((l + m)!·4π)) for 0 <= m <= l.
double SHNormalisation(int32_t l, int32_t m);
// n! for 0 <= n <= 25; NaN outside the table (such bands and orders are not supported, and the
// NaN makes every value computed from them visibly unusable instead of reading past the table).
double Factorial(int32_t n);

// Unit direction (w scaled with the rest from 1) through the point (row + du + 0.5,
// column + dv + 0.5) of a face with half size halfSize. Faces 0 to 5; any other face code is
// reported through the assertion handler and gives (1, 0, 0) normalised.
Vector4 CubeFaceDirection(int32_t face, int32_t halfSize, int32_t row, int32_t column, float du, float dv);

// Approximate solid angle of a small spherical triangle with unit corner directions a, b, c: the
// edges are projected onto the tangent plane at the centroid direction.
float SolidAngleOfTriangle(const Vector4& a, const Vector4& b, const Vector4& c);

// Element-wise arithmetic over all texels and all four lanes; out may alias any input.
void Add(SHCubeMap& out, const SHCubeMap& x, const SHCubeMap& y);
// out = (1 − w)·x + y·w with one weight texel per texel.
void Lerp(SHCubeMap& out, const SHCubeMap& x, const SHCubeMap& y, const SHCubeMap& weights);
// out = x · factor, one factor for all texels.
void Modulate(SHCubeMap& out, const SHCubeMap& x, const Vector4& factor);

// Writes a lighting lobe: each texel becomes (colour.rgb · max(direction · texel direction, 0)^exponent, 1).
void FillLobe(SHCubeMap& out, const Vector4& direction, const Vector4& colour, float exponent);

// Projects the cube map onto `bands` bands; each output array holds bands² floats (cleared first).
// faceSize must be 8 to match the cube map's layout; other sizes up to 8 read a corner of each
// face, and sizes outside 1 to 8 leave the outputs cleared rather than reading past the map.
void ProjectCubeMap(int32_t bands, int32_t faceSize, const SHCubeMap& cubeMap, float* outRed, float* outGreen,
                    float* outBlue);
} // namespace SphericalHarmonics
