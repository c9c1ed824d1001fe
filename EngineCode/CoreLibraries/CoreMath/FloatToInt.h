#pragma once
// Float-to-integer conversion that is defined for every input. A plain C++ cast of a float whose
// truncated value does not fit the target type (or of NaN or an infinity) is undefined behaviour,
// and on x86 it quietly yields the "integer indefinite" value (INT_MIN), so any value that comes
// from outside, from a user or from arithmetic that may overflow goes through these helpers.
//
// Rules: in-range values truncate toward zero exactly like a cast; values whose truncation lies
// above the type's maximum give the maximum, below its minimum give the minimum (0 for unsigned
// types, so every negative value gives 0); NaN gives 0; +inf and -inf saturate.
// Header-only, constexpr, no state: any library may include it without linking CoreMath.

#include <concepts>
#include <cstdint>
#include <limits>

// The one generic routine; the named helpers below are what callers normally use.
template <std::integral Int, std::floating_point Float> constexpr Int SaturateFloatTo(Float value)
{
    static_assert(!std::same_as<Int, bool>, "a float is not converted to bool by saturation");
    static_assert(std::numeric_limits<Int>::digits <= 64, "wider integers are not supported");
    static_assert(sizeof(Float) <= sizeof(double), "long double is not supported");
    // Every float converts to double exactly, so all comparisons happen in double.
    const double v = static_cast<double>(value);
    if (v != v)
        return 0;
    // 2^digits (exact in double): the first value whose truncation no longer fits.
    constexpr double k_UpperExclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (v >= k_UpperExclusive)
        return std::numeric_limits<Int>::max();
    if constexpr (std::numeric_limits<Int>::is_signed)
    {
        // -2^digits - 1 and below truncate below the minimum; for 64-bit types that bound rounds
        // to -2^63 itself, whose saturated answer equals its exact conversion.
        constexpr double k_LowerExclusive = -k_UpperExclusive - 1.0;
        if (v <= k_LowerExclusive)
            return std::numeric_limits<Int>::min();
    }
    else
    {
        // Anything at or below -1 truncates to a negative number; (-1, 0) truncates to 0.
        if (v <= -1.0)
            return 0;
    }
    return static_cast<Int>(v);
}

constexpr int32_t SaturateToInt32(float value)
{
    return SaturateFloatTo<int32_t>(value);
}
constexpr int32_t SaturateToInt32(double value)
{
    return SaturateFloatTo<int32_t>(value);
}
constexpr int64_t SaturateToInt64(float value)
{
    return SaturateFloatTo<int64_t>(value);
}
constexpr int64_t SaturateToInt64(double value)
{
    return SaturateFloatTo<int64_t>(value);
}
constexpr uint32_t SaturateToUInt32(float value)
{
    return SaturateFloatTo<uint32_t>(value);
}
constexpr uint32_t SaturateToUInt32(double value)
{
    return SaturateFloatTo<uint32_t>(value);
}
constexpr uint64_t SaturateToUInt64(float value)
{
    return SaturateFloatTo<uint64_t>(value);
}
constexpr uint64_t SaturateToUInt64(double value)
{
    return SaturateFloatTo<uint64_t>(value);
}
