#pragma once
// The four-component float vector laid out as one SSE register (16-byte aligned). Points kept in
// a Vector4 carry w = 1, directions w = 0; operations that only need three components ignore w
// or clear it. A plane is a Vector4 (a, b, c, d): the signed distance of p is
// a·p.x + b·p.y + c·p.z + d when (a, b, c) is a unit vector, positive on the inside/front side.
//
// All element-wise operations work on the four lanes at once and return a new value. Arithmetic
// follows the written order of operations exactly (the build never contracts into fused
// multiply-add), so results are reproducible bit for bit. Containers of Vector4 must honour the
// 16-byte alignment (std::vector does since C++17).

#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <xmmintrin.h>

#include <iosfwd>

struct alignas(16) Vector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }
    // (v.x, v.y, v.z, w).
    constexpr Vector4(const Vector3& v, float wValue) : x(v.x), y(v.y), z(v.z), w(wValue) {}
    // A point of the plane becomes (x, y, 0, 0).
    constexpr explicit Vector4(const Point& p) : x(p.x), y(p.y), z(0.0f), w(0.0f) {}

    // Lane 0 to 3 (x, y, z, w); any other index reads w.
    constexpr float& operator[](int lane) { return lane == 0 ? x : lane == 1 ? y : lane == 2 ? z : w; }
    constexpr float operator[](int lane) const { return lane == 0 ? x : lane == 1 ? y : lane == 2 ? z : w; }

    constexpr Vector3 ToVector3() const { return Vector3(x, y, z); }

    __m128 Load() const { return _mm_load_ps(&x); }
    static Vector4 From(__m128 lanes)
    {
        Vector4 result;
        _mm_store_ps(&result.x, lanes);
        return result;
    }
};

static_assert(sizeof(Vector4) == 16 && alignof(Vector4) == 16);

inline Vector4 operator+(const Vector4& a, const Vector4& b)
{
    return Vector4::From(_mm_add_ps(a.Load(), b.Load()));
}

inline Vector4 operator-(const Vector4& a, const Vector4& b)
{
    return Vector4::From(_mm_sub_ps(a.Load(), b.Load()));
}

// Component product.
inline Vector4 operator*(const Vector4& a, const Vector4& b)
{
    return Vector4::From(_mm_mul_ps(a.Load(), b.Load()));
}

inline Vector4 operator*(const Vector4& a, float scale)
{
    return Vector4::From(_mm_mul_ps(a.Load(), _mm_set1_ps(scale)));
}

inline Vector4 operator*(float scale, const Vector4& a)
{
    return Vector4::From(_mm_mul_ps(_mm_set1_ps(scale), a.Load()));
}

// Flips the sign bit of all four lanes: 0 becomes -0 and NaNs keep their payload.
inline Vector4 operator-(const Vector4& a)
{
    return Vector4::From(_mm_xor_ps(a.Load(), _mm_set1_ps(-0.0f)));
}

// Clears the sign bit of all four lanes.
inline Vector4 Abs(const Vector4& a)
{
    return Vector4::From(_mm_andnot_ps(_mm_set1_ps(-0.0f), a.Load()));
}

// (x, y, z, 0).
inline Vector4 XYZ(const Vector4& a)
{
    return Vector4(a.x, a.y, a.z, 0.0f);
}

// Compares x, y and z only; w is ignored. A NaN lane makes the values unequal, and -0 equals +0.
inline bool operator==(const Vector4& a, const Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline bool operator!=(const Vector4& a, const Vector4& b)
{
    return !(a == b);
}

// x·x' + y·y' + z·z', summed in that order; w is ignored.
inline float Dot3(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The square root of Dot3(a, a).
float Length3(const Vector4& a);

// Normalisation. Each variant measures the named components and multiplies all four lanes of the
// input by the reciprocal of that length, or gives the zero vector (all four lanes 0) when the
// length is not above the threshold. The threshold is compared with the length itself.

// Length of x, y, z; threshold 1e-5. The variant every geometric routine uses.
Vector4 Normalise(const Vector4& a);
// Length of x, y, z; threshold 1e-7, for callers that must keep very short vectors.
Vector4 NormalisePrecise(const Vector4& a);
// Length of x and y only (z and w are scaled but not measured); threshold 1e-5.
Vector4 NormalisePlanar(const Vector4& a);
// All four lanes divided by the length of x, y, z, without any test: a zero vector gives
// non-finite lanes.
Vector4 DivideByLength(const Vector4& a);

// Writes "[x y z w]"; each number uses the stream's own float formatting and flags.
std::ostream& operator<<(std::ostream& stream, const Vector4& value);
