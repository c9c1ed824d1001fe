#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>
#include <vector>

namespace
{
struct Pair
{
    int32_t seconds;
    int32_t microseconds;
};

void ExpectValue(const TimeValue& value, Pair expected, const char* context)
{
    EXPECT_EQ(value.GetSeconds(), expected.seconds) << context;
    EXPECT_EQ(value.GetMicroseconds(), expected.microseconds) << context;
}
} // namespace

TEST(TimeValueTest, Normalize)
{
    struct Case
    {
        Pair input;
        Pair expected;
    };
    const std::vector<Case> cases = {
        {{0, -1}, {0, 0}},                               // the borrow would make the seconds negative
        {{1, -1}, {0, 999999}},                          //
        {{2, -1500000}, {0, 500000}},                    // two borrows reach 0, not below
        {{2, 2500000}, {4, 500000}},                     //
        {{1, 2500000}, {3, 500000}},                     //
        {{0, 1000000}, {1, 0}},                          //
        {{1, 1000000}, {2, 0}},                          //
        {{3, 999999}, {3, 999999}},                      // already normal
        {{-5, 0}, {-5, 0}},                              // negative seconds needing no borrow stay
        {{-5, -1}, {0, 0}},                              // a borrow from negative seconds clamps
        {{-5, 3000000}, {-2, 0}},                        // a carry into negative seconds
        {{INT32_MIN, -1}, {0, 0}},                       // no wrap below the smallest seconds
        {{3000, INT32_MIN}, {852, 516352}},              // 2148 borrows
        {{5, INT32_MIN}, {0, 0}},                        //
        {{INT32_MAX, INT32_MAX}, {INT32_MAX, 999999}},   // the carry saturates
        {{INT32_MAX - 1, 1500000}, {INT32_MAX, 500000}}, // the carry just fits
        {{INT32_MAX - 1, 2500000}, {INT32_MAX, 999999}}, // one second too many
    };
    for (const Case& c : cases)
    {
        const std::string context = std::to_string(c.input.seconds) + " s " + std::to_string(c.input.microseconds);
        int32_t seconds = c.input.seconds;
        int32_t microseconds = c.input.microseconds;
        TimeValue::Normalize(seconds, microseconds);
        EXPECT_EQ(seconds, c.expected.seconds) << context;
        EXPECT_EQ(microseconds, c.expected.microseconds) << context;
        ExpectValue(TimeValue(c.input.seconds, c.input.microseconds), c.expected, context.c_str());
    }
}

TEST(TimeValueTest, Arithmetic)
{
    enum Op
    {
        Add,
        Subtract,
    };
    struct Case
    {
        Pair left;
        Op op;
        Pair right;
        Pair expected;
    };
    const std::vector<Case> cases = {
        {{5, 0}, Subtract, {7, 0}, {0, 0}}, // below zero is zero
        {{0, 5}, Subtract, {0, 7}, {0, 0}},
        {{7, 0}, Subtract, {5, 1}, {1, 999999}},
        {{7, 1}, Subtract, {7, 1}, {0, 0}},
        {{1, 600000}, Add, {2, 700000}, {4, 300000}},
        {{0, 999999}, Add, {0, 1}, {1, 0}},
        {{INT32_MAX, 0}, Add, {INT32_MAX, 0}, {INT32_MAX, 999999}}, // saturates instead of wrapping
        {{INT32_MAX, 999999}, Add, {0, 1}, {INT32_MAX, 999999}},
        {{INT32_MAX, 999999}, Subtract, {INT32_MAX, 999999}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const TimeValue left(c.left.seconds, c.left.microseconds);
        const TimeValue right(c.right.seconds, c.right.microseconds);
        const std::string context =
            std::to_string(c.left.seconds) + (c.op == Add ? " + " : " - ") + std::to_string(c.right.seconds);
        ExpectValue(c.op == Add ? left + right : left - right, c.expected, context.c_str());
        TimeValue inPlace = left;
        const TimeValue returned = c.op == Add ? (inPlace += right) : (inPlace -= right);
        ExpectValue(inPlace, c.expected, context.c_str());
        ExpectValue(returned, c.expected, context.c_str());
    }
}

TEST(TimeValueTest, GreaterOrEqualAndConstants)
{
    struct Case
    {
        Pair left;
        Pair right;
        bool expected;
    };
    const std::vector<Case> cases = {
        {{1, 0}, {0, 999999}, true}, {{0, 999999}, {1, 0}, false}, {{2, 5}, {2, 5}, true},
        {{2, 4}, {2, 5}, false},     {{2, 6}, {2, 5}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(TimeValue(c.left.seconds, c.left.microseconds) >= TimeValue(c.right.seconds, c.right.microseconds),
                  c.expected)
            << c.left.seconds << "." << c.left.microseconds << " >= " << c.right.seconds << "." << c.right.microseconds;
    }
    ExpectValue(TimeValue::Zero(), {0, 0}, "Zero");
    ExpectValue(TimeValue::Max(), {INT32_MAX, 999999}, "Max");
    EXPECT_TRUE(TimeValue::Max() >= TimeValue(INT32_MAX, 999998));
    EXPECT_FALSE(TimeValue(INT32_MAX, 999998) >= TimeValue::Max());
}

TEST(TimeValueTest, NowStartsAtZeroAndFollowsTheClock)
{
    // No other test of this program reads TimeValue::Now, so this is the process's first call.
    const TimeValue first = TimeValue::Now();
    const TimeValue second = TimeValue::Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const TimeValue third = TimeValue::Now();
    EXPECT_TRUE(second >= first);
    EXPECT_TRUE(third - second >= TimeValue(0, 20000));
    EXPECT_FALSE(third >= TimeValue(60, 0)) << "counts from the first call, not from boot or 1970";
    ExpectValue(first, {0, 0}, "first call");
}
