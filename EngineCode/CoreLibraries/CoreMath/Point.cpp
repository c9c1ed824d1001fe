#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <bit>
#include <cmath>

Point::Point(const IPoint& other) : x(static_cast<float>(other.x)), y(static_cast<float>(other.y)) {}

IPoint::IPoint(const Point& other) : x(SaturateToInt32(other.x)), y(SaturateToInt32(other.y)) {}

float Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y;
}

float LengthSquared(const Point& value)
{
    return value.x * value.x + value.y * value.y;
}

float Length(const Point& value)
{
    return std::sqrt(LengthSquared(value));
}

bool Rect::IsZero() const
{
    return std::bit_cast<uint32_t>(left) == 0 && std::bit_cast<uint32_t>(top) == 0 &&
           std::bit_cast<uint32_t>(right) == 0 && std::bit_cast<uint32_t>(bottom) == 0;
}

IRect::IRect(const Rect& other)
    : left(SaturateToInt32(other.left)), top(SaturateToInt32(other.top)), right(SaturateToInt32(other.right)),
      bottom(SaturateToInt32(other.bottom))
{
}

bool RectArea::Contains(const Point& p) const
{
    return x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height;
}
