#include "EngineCode/CoreLibraries/CoreMath/Point.h"
#include "EngineCode/CoreLibraries/CoreMath/Vector4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float k_Inf = std::numeric_limits<float>::infinity();
constexpr float k_NaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t k_Max = std::numeric_limits<int32_t>::max();
constexpr int32_t k_Min = std::numeric_limits<int32_t>::min();

TEST(PointTest, DefaultsAreZero)
{
    const Point p;
    const IPoint ip;
    const Rect r;
    const IRect ir;
    const RectArea area;
    EXPECT_TRUE(p.x == 0.0f && p.y == 0.0f);
    EXPECT_TRUE(ip.x == 0 && ip.y == 0);
    EXPECT_TRUE(r.IsZero());
    EXPECT_TRUE(ir.IsZero());
    EXPECT_TRUE(area.x == 0.0f && area.y == 0.0f && area.width == 0.0f && area.height == 0.0f);
}

struct TruncateCase
{
    float a;
    float b;
    int32_t expectedA;
    int32_t expectedB;
};

// Each float becomes an int toward zero; values outside the int32 range saturate and NaN gives 0
// rather than the processor's 0x80000000.
const std::vector<TruncateCase> k_TruncateCases = {
    {1.9f, -1.9f, 1, -1},        {-0.5f, 0.5f, 0, 0},      {-0.0f, 123456.75f, 0, 123456},
    {3e9f, -3e9f, k_Max, k_Min}, {k_NaN, k_Inf, 0, k_Max}, {-k_Inf, k_NaN, k_Min, 0},
};

TEST(PointTest, IntegerPointFromFloatPointTruncatesTowardZero)
{
    for (const auto& c : k_TruncateCases)
    {
        const IPoint p(Point(c.a, c.b));
        EXPECT_EQ(p.x, c.expectedA) << c.a;
        EXPECT_EQ(p.y, c.expectedB) << c.b;
    }
}

TEST(PointTest, IntegerRectFromFloatRectTruncatesEachField)
{
    for (const auto& c : k_TruncateCases)
    {
        // Both values in crossed positions, so a field mix-up shows.
        const IRect r(Rect(c.a, c.b, c.b, c.a));
        EXPECT_EQ(r.left, c.expectedA) << c.a;
        EXPECT_EQ(r.top, c.expectedB) << c.b;
        EXPECT_EQ(r.right, c.expectedB) << c.b;
        EXPECT_EQ(r.bottom, c.expectedA) << c.a;
    }
}

TEST(PointTest, FloatPointFromIntegerPointIsExact)
{
    const Point p(IPoint(-7, 16777216));
    EXPECT_EQ(p.x, -7.0f);
    EXPECT_EQ(p.y, 16777216.0f);
}

TEST(PointTest, RectanglesFromTwoCornersKeepFieldOrder)
{
    const Rect r(Point(1.0f, 2.0f), Point(3.0f, 4.0f));
    EXPECT_EQ(r.left, 1.0f);
    EXPECT_EQ(r.top, 2.0f);
    EXPECT_EQ(r.right, 3.0f);
    EXPECT_EQ(r.bottom, 4.0f);
    const IRect ir(IPoint(-1, -2), IPoint(-3, -4));
    EXPECT_EQ(ir.left, -1);
    EXPECT_EQ(ir.top, -2);
    EXPECT_EQ(ir.right, -3);
    EXPECT_EQ(ir.bottom, -4);
}

TEST(PointTest, BoundingStartValuesHaveTheFixedBits)
{
    const Rect r = Rect::BoundingStart();
    EXPECT_EQ(std::bit_cast<uint32_t>(r.left), 0x497423F0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.top), 0x497423F0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.right), 0xC97423F0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.bottom), 0xC97423F0u);
    const IRect ir = IRect::BoundingStart();
    EXPECT_EQ(ir.left, 999999);
    EXPECT_EQ(ir.top, 999999);
    EXPECT_EQ(ir.right, -999999);
    EXPECT_EQ(ir.bottom, -999999);
}

TEST(PointTest, RectIsZeroOnlyWhenEveryFieldIsBitwiseZero)
{
    // A -0.0 or a tiny value in any single field makes the rectangle non-zero.
    for (float value : {-0.0f, std::numeric_limits<float>::denorm_min(), 1.0f, k_NaN})
    {
        for (int field = 0; field < 4; ++field)
        {
            Rect r;
            float* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
            *fields[field] = value;
            EXPECT_FALSE(r.IsZero()) << "field " << field << " value " << value;
        }
    }
    EXPECT_TRUE(Rect(0.0f, 0.0f, 0.0f, 0.0f).IsZero());

    for (int field = 0; field < 4; ++field)
    {
        IRect r;
        int32_t* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
        *fields[field] = -1;
        EXPECT_FALSE(r.IsZero()) << "field " << field;
    }
}

TEST(PointTest, RectAreaContainsItsEdges)
{
    struct Case
    {
        RectArea area;
        Point p;
        bool expected;
    };
    const RectArea area(1.0f, 2.0f, 3.0f, 4.0f); // x 1..4, y 2..6
    const std::vector<Case> cases = {
        {area, Point(1.0f, 2.0f), true},
        {area, Point(4.0f, 6.0f), true},
        {area, Point(2.5f, 3.0f), true},
        {area, Point(0.999f, 3.0f), false},
        {area, Point(4.001f, 3.0f), false},
        {area, Point(2.0f, 1.999f), false},
        {area, Point(2.0f, 6.001f), false},
        {area, Point(k_NaN, 3.0f), false},
        {RectArea(0.0f, 0.0f, 0.0f, 0.0f), Point(0.0f, 0.0f), true},
        {RectArea(5.0f, 5.0f, -1.0f, -1.0f), Point(4.5f, 4.5f), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.area.Contains(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST(PointTest, ArithmeticOfPoints)
{
    Point p(3.0f, -4.0f);
    EXPECT_EQ(LengthSquared(p), 25.0f);
    EXPECT_EQ(Length(p), 5.0f);
    EXPECT_EQ(Dot(p, Point(2.0f, 0.5f)), 4.0f);

    p *= 0.5f;
    EXPECT_EQ(p.x, 1.5f);
    EXPECT_EQ(p.y, -2.0f);
    p += Point(-1.5f, 10.0f);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 8.0f);
}

TEST(PointTest, PointBecomesVector4WithZeroZAndW)
{
    const Vector4 v(Point(1.5f, -2.5f));
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(std::bit_cast<uint32_t>(v.z), 0u);
    EXPECT_EQ(std::bit_cast<uint32_t>(v.w), 0u);
}
} // namespace
