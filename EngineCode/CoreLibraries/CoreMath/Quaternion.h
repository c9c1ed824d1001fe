#pragma once
// Rotation quaternion stored as one Vector4: (x, y, z) is the rotation axis times the sine of the
// half angle, w the cosine of the half angle. Plain 16-byte aligned value.

#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <iosfwd>

class ProtoQuat;
struct Matrix;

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

    // Rotation by `angle` radians about `axis`. The axis is normalised with the 1e-5 rule, so a
    // shorter axis gives (0, 0, 0, cos(angle / 2)). Returns out.
    static Quaternion& FromAxisAngle(Quaternion& out, const Vector3& axis, float angle);
    // The shortest-arc rotation turning unit vector `from` into unit vector `to`. For opposite
    // vectors the half vector falls back to (from.z, 0, -from.x), a perpendicular in the
    // horizontal plane; when `from` is vertical as well the result is the identity. Returns out.
    static Quaternion& FromTwoVectors(Quaternion& out, const Vector3& from, const Vector3& to);
    // The rotation of the matrix's upper 3x3 part (rows are the images of the axes, as everywhere
    // in the row-vector convention). The part must be orthonormal; scale is not removed here.
    // Returns out.
    static Quaternion& FromMatrix(Quaternion& out, const Matrix& m);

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

// v rotated by q: v + w·t + (q.xyz × t) with t = 2·(q.xyz × v). q should be a unit quaternion.
Vector3 Rotate(const Quaternion& q, const Vector3& v);

// The four-component length sqrt(x² + y² + z² + w²).
float Length(const Quaternion& q);

// Writes "[x y z w]"; each number uses the stream's own float formatting and flags.
std::ostream& operator<<(std::ostream& stream, const Quaternion& value);
