#pragma once
// Two-dimensional points and rectangles of the GUI and of 2D geometry: float and integer points,
// rectangles given by two corners (float and integer) and the float rectangle given by origin and
// size. Plain values without alignment requirements; copies are member copies.

#include <cstdint>

struct IPoint;

struct Point
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Point() = default;
    constexpr Point(float xValue, float yValue) : x(xValue), y(yValue) {}
    // Exact for every coordinate up to 2^24 in magnitude; larger ones round to nearest float.
    explicit Point(const IPoint& other);

    Point& operator*=(float scale)
    {
        x *= scale;
        y *= scale;
        return *this;
    }
    Point& operator+=(const Point& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
};

struct IPoint
{
    int32_t x = 0;
    int32_t y = 0;

    constexpr IPoint() = default;
    constexpr IPoint(int32_t xValue, int32_t yValue) : x(xValue), y(yValue) {}
    // Truncates each coordinate toward zero. Coordinates outside the int32 range saturate and
    // NaN becomes 0, instead of the undefined cast.
    explicit IPoint(const Point& other);
};

// x·x' + y·y'.
float Dot(const Point& a, const Point& b);
// x·x + y·y.
float LengthSquared(const Point& value);
// The square root of LengthSquared.
float Length(const Point& value);

struct Rect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float leftValue, float topValue, float rightValue, float bottomValue)
        : left(leftValue), top(topValue), right(rightValue), bottom(bottomValue)
    {
    }
    // (a.x, a.y, b.x, b.y).
    constexpr Rect(const Point& a, const Point& b) : left(a.x), top(a.y), right(b.x), bottom(b.y) {}

    // The start value of a bounds accumulation: left = top = 999999 and right = bottom = -999999,
    // so that the first merged point or rectangle replaces all four fields.
    static constexpr Rect BoundingStart() { return Rect(999999.0f, 999999.0f, -999999.0f, -999999.0f); }

    // True when all four fields are bitwise zero; a field holding -0.0 does not count as zero.
    bool IsZero() const;
};

struct IRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr IRect() = default;
    constexpr IRect(int32_t leftValue, int32_t topValue, int32_t rightValue, int32_t bottomValue)
        : left(leftValue), top(topValue), right(rightValue), bottom(bottomValue)
    {
    }
    // (a.x, a.y, b.x, b.y).
    constexpr IRect(const IPoint& a, const IPoint& b) : left(a.x), top(a.y), right(b.x), bottom(b.y) {}
    // Truncates each field toward zero; out-of-range fields saturate and NaN becomes 0.
    explicit IRect(const Rect& other);

    // See Rect::BoundingStart.
    static constexpr IRect BoundingStart() { return IRect(999999, 999999, -999999, -999999); }

    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

// A float rectangle given by its origin and size.
struct RectArea
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr RectArea() = default;
    constexpr RectArea(float xValue, float yValue, float widthValue, float heightValue)
        : x(xValue), y(yValue), width(widthValue), height(heightValue)
    {
    }

    // x <= p.x <= x + width and y <= p.y <= y + height (edges included). A rectangle of negative
    // size contains nothing.
    bool Contains(const Point& p) const;
};
