#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr double k_Inf = std::numeric_limits<double>::infinity();
constexpr double k_NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float k_InfF = std::numeric_limits<float>::infinity();
constexpr float k_NaNF = std::numeric_limits<float>::quiet_NaN();

constexpr int32_t k_I32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t k_I32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t k_I64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t k_I64Min = std::numeric_limits<int64_t>::min();
constexpr uint32_t k_U32Max = std::numeric_limits<uint32_t>::max();
constexpr uint64_t k_U64Max = std::numeric_limits<uint64_t>::max();

template <typename Float, typename Int> struct Case
{
    const char* label;
    Float input;
    Int expected;
};

template <typename Float, typename Int> void Check(const std::vector<Case<Float, Int>>& cases, Int (*convert)(Float))
{
    for (const auto& c : cases)
        EXPECT_EQ(convert(c.input), c.expected) << c.label;
}

TEST(FloatToIntTest, Int32FromDouble)
{
    Check<double, int32_t>(
        {
            {"zero", 0.0, 0},
            {"negative zero", -0.0, 0},
            {"positive fraction truncates", 0.9, 0},
            {"negative fraction truncates toward zero", -0.9, 0},
            {"negative truncates toward zero", -1.5, -1},
            {"largest value", 2147483647.0, k_I32Max},
            {"just below 2^31 truncates to the maximum", 2147483647.99, k_I32Max},
            {"2^31 saturates", 2147483648.0, k_I32Max},
            {"far above", 1e300, k_I32Max},
            {"+inf", k_Inf, k_I32Max},
            {"-2^31 is exact", -2147483648.0, k_I32Min},
            {"just above -2^31-1 truncates into range", -2147483648.99, k_I32Min},
            {"-2^31-1 saturates", -2147483649.0, k_I32Min},
            {"far below", -1e300, k_I32Min},
            {"-inf", -k_Inf, k_I32Min},
            {"NaN", k_NaN, 0},
            {"negative NaN", -k_NaN, 0},
        },
        &SaturateToInt32);
}

TEST(FloatToIntTest, Int32FromFloat)
{
    Check<float, int32_t>(
        {
            {"largest float below 2^31", 2147483520.0f, 2147483520},
            {"2^31 saturates", 2147483648.0f, k_I32Max},
            {"-2^31 is exact", -2147483648.0f, k_I32Min},
            {"next float below -2^31 saturates", -2147483904.0f, k_I32Min},
            {"fraction", -7.75f, -7},
            {"+inf", k_InfF, k_I32Max},
            {"-inf", -k_InfF, k_I32Min},
            {"NaN", k_NaNF, 0},
        },
        &SaturateToInt32);
}

TEST(FloatToIntTest, Int64FromDoubleAndFloat)
{
    Check<double, int64_t>(
        {
            {"largest double below 2^63", 9223372036854774784.0, 9223372036854774784LL},
            {"2^63 saturates", 9223372036854775808.0, k_I64Max},
            {"-2^63 is exact", -9223372036854775808.0, k_I64Min},
            {"next double below -2^63 saturates", -9223372036854777856.0, k_I64Min},
            {"beyond 32 bits", -5000000000.5, -5000000000LL},
            {"+inf", k_Inf, k_I64Max},
            {"-inf", -k_Inf, k_I64Min},
            {"NaN", k_NaN, 0},
        },
        &SaturateToInt64);
    Check<float, int64_t>(
        {
            {"largest float below 2^63", 9223371487098961920.0f, 9223371487098961920LL},
            {"2^63 saturates", 9223372036854775808.0f, k_I64Max},
            {"-2^63 is exact", -9223372036854775808.0f, k_I64Min},
            {"next float below -2^63 saturates", -9223373136366403584.0f, k_I64Min},
            {"NaN", k_NaNF, 0},
        },
        &SaturateToInt64);
}

TEST(FloatToIntTest, UnsignedTargetsClampNegativesToZero)
{
    Check<double, uint32_t>(
        {
            {"negative fraction truncates to zero", -0.99, 0u},
            {"-1 saturates", -1.0, 0u},
            {"-2^31-1 saturates", -2147483649.0, 0u},
            {"2^31 fits", 2147483648.0, 2147483648u},
            {"just below 2^32", 4294967295.5, k_U32Max},
            {"2^32 saturates", 4294967296.0, k_U32Max},
            {"+inf", k_Inf, k_U32Max},
            {"-inf", -k_Inf, 0u},
            {"NaN", k_NaN, 0u},
        },
        &SaturateToUInt32);
    Check<float, uint32_t>(
        {
            {"largest float below 2^32", 4294967040.0f, 4294967040u},
            {"2^32 saturates", 4294967296.0f, k_U32Max},
            {"-1 saturates", -1.0f, 0u},
            {"NaN", k_NaNF, 0u},
        },
        &SaturateToUInt32);
    Check<double, uint64_t>(
        {
            {"2^63 fits", 9223372036854775808.0, 9223372036854775808ULL},
            {"largest double below 2^64", 18446744073709549568.0, 18446744073709549568ULL},
            {"2^64 saturates", 18446744073709551616.0, k_U64Max},
            {"-1 saturates", -1.0, 0u},
            {"-inf", -k_Inf, 0u},
            {"NaN", k_NaN, 0u},
        },
        &SaturateToUInt64);
    Check<float, uint64_t>(
        {
            {"2^64 saturates", 18446744073709551616.0f, k_U64Max},
            {"+inf", k_InfF, k_U64Max},
            {"negative", -3.5f, 0u},
        },
        &SaturateToUInt64);
}

// The helpers are usable where a constant is needed (table sizes, static limits).
static_assert(SaturateToInt32(1e10) == k_I32Max);
static_assert(SaturateToUInt32(-5.0f) == 0u);
} // namespace
