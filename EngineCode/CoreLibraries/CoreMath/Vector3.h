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

// Component clamp: each of x, y and z becomes hi when hi < component, otherwise lo when
// lo > component, otherwise stays. With lo > hi the upper bound therefore wins for components
// above hi and the lower bound for all others; a NaN component stays NaN.
Vector3 Clamp(const Vector3& value, float lo, float hi);

// Writes "[x y z]"; each number uses the stream's own float formatting and flags.
std::ostream& operator<<(std::ostream& stream, const Vector3& value);
