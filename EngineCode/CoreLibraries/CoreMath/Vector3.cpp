#include "EngineCode/CoreLibraries/CoreMath/Vector3.h"

#include <cmath>
#include <ostream>

namespace
{
float ClampComponent(float component, float lo, float hi)
{
    if (hi < component)
        return hi;
    if (lo > component)
        return lo;
    return component;
}
} // namespace

float Length(const Vector3& a)
{
    return std::sqrt(LengthSquared(a));
}

Vector3 Clamp(const Vector3& value, float lo, float hi)
{
    return Vector3(ClampComponent(value.x, lo, hi), ClampComponent(value.y, lo, hi), ClampComponent(value.z, lo, hi));
}

std::ostream& operator<<(std::ostream& stream, const Vector3& value)
{
    return stream << '[' << value.x << ' ' << value.y << ' ' << value.z << ']';
}
