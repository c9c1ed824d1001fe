#pragma once
// Rotation quaternion stored as one Vector4: (x, y, z) is the rotation axis times the sine of the
// half angle, w the cosine of the half angle. Plain 16-byte aligned value.

#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <iosfwd>

class ProtoQuat;

struct alignas(16) Quaternion
{
    // Identity (0, 0, 0, 1) by default: a default rotation does nothing.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue)
    {
    }
    constexpr explicit Quaternion(const Vector4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}

    static constexpr Quaternion Identity() { return Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }

    constexpr Vector4 AsVector4() const { return Vector4(x, y, z, w); }

    // x, y, z, w from the message's fields; a field that is not set reads as 0 (so an empty
    // message is the zero quaternion, not the identity).
    void ReadFromProto(const ProtoQuat& proto);
    // Sets all four fields (and their presence).
    void WriteToProto(ProtoQuat& proto) const;
};

static_assert(sizeof(Quaternion) == 16 && alignof(Quaternion) == 16);

// The Hamilton product a ⊗ b, each lane summed in the written order:
//   x = aw·bx + ax·bw + ay·bz − az·by
//   y = aw·by − ax·bz + ay·bw + az·bx
//   z = aw·bz + ax·by − ay·bx + az·bw
//   w = aw·bw − ax·bx − ay·by − az·bz
Quaternion operator*(const Quaternion& a, const Quaternion& b);

// Writes "[x y z w]"; each number uses the stream's own float formatting and flags.
std::ostream& operator<<(std::ostream& stream, const Quaternion& value);
