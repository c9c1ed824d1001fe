#pragma once
// The plain three-component float vector. It has no alignment requirement and no padding
// (12 bytes), so it is the type used where memory layout matters: file formats, network
// messages, spline control points. SIMD work uses Vector4 instead.

#include <iosfwd>

class ProtoVec3;

struct Vector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    // x, y, z from the message's fields; a field that is not set reads as 0.
    void ReadFromProto(const ProtoVec3& proto);
    // Sets all three fields (and their presence).
    void WriteToProto(ProtoVec3& proto) const;
};

static_assert(sizeof(Vector3) == 12);

// The name the math types use for a Vector3 kept as a class member or in a stored record (same
// layout: three floats, 12 bytes).
using Vector3Member = Vector3;

// Component-wise arithmetic, each component computed in the written order.
constexpr Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
constexpr Vector3 operator-(const Vector3& a)
{
    return Vector3(-a.x, -a.y, -a.z);
}
constexpr Vector3 operator*(const Vector3& a, float scale)
{
    return Vector3(a.x * scale, a.y * scale, a.z * scale);
}
constexpr Vector3 operator*(float scale, const Vector3& a)
{
    return Vector3(scale * a.x, scale * a.y, scale * a.z);
}
// Exact comparison of the three components (-0 equals +0, NaN equals nothing).
constexpr bool operator==(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
// x·x' + y·y' + z·z', summed in that order.
constexpr float Dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// a × b (right-handed formula: x = ay·bz − az·by, ...).
constexpr Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
constexpr float LengthSquared(const Vector3& a)
{
    return Dot(a, a);
}
// The square root of LengthSquared.
float Length(const Vector3& a);

// Component clamp: each of x, y and z becomes hi when hi < component, otherwise lo when
// lo > component, otherwise stays. With lo > hi the upper bound therefore wins for components
// above hi and the lower bound for all others; a NaN component stays NaN.
Vector3 Clamp(const Vector3& value, float lo, float hi);

// Writes "[x y z]"; each number uses the stream's own float formatting and flags.
std::ostream& operator<<(std::ostream& stream, const Vector3& value);
