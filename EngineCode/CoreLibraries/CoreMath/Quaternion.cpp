#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"

#include "EngineCode/CoreLibraries/CoreMath/Matrix.h"

#include <cmath>
#include <ostream>

namespace
{
constexpr float k_OppositeThreshold = 1e-12f;
} // namespace

Quaternion& Quaternion::FromAxisAngle(Quaternion& out, const Vector3& axis, float angle)
{
    const Vector4 unit = Normalise(Vector4(axis, 0.0f));
    const float s = std::sin(angle * 0.5f);
    out = Quaternion(unit.x * s, unit.y * s, unit.z * s, std::cos(angle * 0.5f));
    return out;
}

Quaternion& Quaternion::FromTwoVectors(Quaternion& out, const Vector3& from, const Vector3& to)
{
    Vector3 half = from + to;
    if (LengthSquared(half) < k_OppositeThreshold)
    {
        // Opposite vectors: any perpendicular axis gives a half-turn; the horizontal one is
        // undefined for a vertical `from`, which then keeps the identity.
        half = Vector3(from.z, 0.0f, -from.x);
        if (from.x * from.x + from.z * from.z < k_OppositeThreshold)
        {
            out = Quaternion::Identity();
            return out;
        }
    }
    half = Normalise(Vector4(half, 0.0f)).ToVector3();
    const Vector3 axis = Cross(from, half);
    out = Quaternion(axis.x, axis.y, axis.z, Dot(from, half));
    return out;
}

Quaternion& Quaternion::FromMatrix(Quaternion& out, const Matrix& m)
{
    // Shoemake's method: start from the largest of w², x², y², z² (read off the trace and the
    // diagonal) so that the division never uses a small denominator. In the row-vector
    // convention m[r][c] holds the column-convention element (c, r).
    const float m00 = m.At(0, 0), m11 = m.At(1, 1), m22 = m.At(2, 2);
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        out = Quaternion((m.At(1, 2) - m.At(2, 1)) / s, (m.At(2, 0) - m.At(0, 2)) / s, (m.At(0, 1) - m.At(1, 0)) / s,
                         0.25f * s);
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f; // 4x
        out = Quaternion(0.25f * s, (m.At(1, 0) + m.At(0, 1)) / s, (m.At(2, 0) + m.At(0, 2)) / s,
                         (m.At(1, 2) - m.At(2, 1)) / s);
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f; // 4y
        out = Quaternion((m.At(1, 0) + m.At(0, 1)) / s, 0.25f * s, (m.At(2, 1) + m.At(1, 2)) / s,
                         (m.At(2, 0) - m.At(0, 2)) / s);
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f; // 4z
        out = Quaternion((m.At(2, 0) + m.At(0, 2)) / s, (m.At(2, 1) + m.At(1, 2)) / s, 0.25f * s,
                         (m.At(0, 1) - m.At(1, 0)) / s);
    }
    return out;
}

Vector3 Rotate(const Quaternion& q, const Vector3& v)
{
    const Vector3 axis(q.x, q.y, q.z);
    const Vector3 t = Cross(axis, v) * 2.0f;
    return v + t * q.w + Cross(axis, t);
}

float Length(const Quaternion& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

std::ostream& operator<<(std::ostream& stream, const Quaternion& value)
{
    return stream << '[' << value.x << ' ' << value.y << ' ' << value.z << ' ' << value.w << ']';
}
