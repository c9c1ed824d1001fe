#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <cmath>
#include <ostream>

namespace
{
// 1e-5 and 1e-7 as the float literals round them (bits 0x3727C5AC and 0x33D6BF95).
constexpr float k_NormaliseThreshold = 1e-5f;
constexpr float k_NormalisePreciseThreshold = 1e-7f;

Vector4 ScaleByReciprocal(const Vector4& a, float length, float threshold)
{
    if (!(length > threshold))
        return Vector4();
    const float reciprocal = 1.0f / length;
    return a * reciprocal;
}
} // namespace

float Length3(const Vector4& a)
{
    return std::sqrt(Dot3(a, a));
}

Vector4 Normalise(const Vector4& a)
{
    return ScaleByReciprocal(a, Length3(a), k_NormaliseThreshold);
}

Vector4 NormalisePrecise(const Vector4& a)
{
    return ScaleByReciprocal(a, Length3(a), k_NormalisePreciseThreshold);
}

Vector4 NormalisePlanar(const Vector4& a)
{
    return ScaleByReciprocal(a, std::sqrt(a.x * a.x + a.y * a.y), k_NormaliseThreshold);
}

Vector4 DivideByLength(const Vector4& a)
{
    const float length = Length3(a);
    return Vector4::From(_mm_div_ps(a.Load(), _mm_set1_ps(length)));
}

std::ostream& operator<<(std::ostream& stream, const Vector4& value)
{
    return stream << '[' << value.x << ' ' << value.y << ' ' << value.z << ' ' << value.w << ']';
}
