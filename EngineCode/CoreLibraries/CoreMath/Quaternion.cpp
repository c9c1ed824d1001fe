#include "EngineCode/CoreLibraries/CoreMath/Quaternion.h"

#include <ostream>

Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return Quaternion(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

std::ostream& operator<<(std::ostream& stream, const Quaternion& value)
{
    return stream << '[' << value.x << ' ' << value.y << ' ' << value.z << ' ' << value.w << ']';
}
