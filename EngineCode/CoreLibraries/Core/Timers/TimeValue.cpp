#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"

#include <time.h>

#include <climits>

namespace
{
constexpr int32_t k_MicrosecondsPerSecond = 1000000;

// Sums and differences of two normal-form fields fit 64 bits; this brings them back to 32.
void NormalizeWide(int64_t seconds, int64_t microseconds, int32_t& outSeconds, int32_t& outMicroseconds)
{
    const auto clamp = [](int64_t value) -> int32_t
    { return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value)); };
    // A second's worth of microseconds moves into the seconds first so that both fit 32 bits;
    // the borrow rule of Normalize then decides the sign.
    seconds += microseconds / k_MicrosecondsPerSecond;
    microseconds %= k_MicrosecondsPerSecond;
    if (seconds > INT32_MAX)
    {
        outSeconds = INT32_MAX;
        outMicroseconds = k_MicrosecondsPerSecond - 1;
        return;
    }
    outSeconds = clamp(seconds);
    outMicroseconds = static_cast<int32_t>(microseconds);
    TimeValue::Normalize(outSeconds, outMicroseconds);
}
} // namespace

TimeValue::TimeValue(int32_t seconds, int32_t microseconds) : m_Seconds(seconds), m_Microseconds(microseconds)
{
    Normalize(m_Seconds, m_Microseconds);
}

void TimeValue::Normalize(int32_t& seconds, int32_t& microseconds)
{
    while (microseconds < 0)
    {
        microseconds += k_MicrosecondsPerSecond;
        // Seconds already below zero cannot borrow either (and must not wrap past INT32_MIN).
        if (seconds <= 0)
        {
            seconds = 0;
            microseconds = 0;
            return;
        }
        --seconds;
    }
    if (microseconds >= k_MicrosecondsPerSecond)
    {
        const int64_t carried = static_cast<int64_t>(seconds) + microseconds / k_MicrosecondsPerSecond;
        if (carried > INT32_MAX)
        {
            seconds = INT32_MAX;
            microseconds = k_MicrosecondsPerSecond - 1;
            return;
        }
        seconds = static_cast<int32_t>(carried);
        microseconds %= k_MicrosecondsPerSecond;
    }
}

TimeValue TimeValue::Now()
{
    const auto read = []
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<int64_t>(now.tv_sec) * k_MicrosecondsPerSecond + now.tv_nsec / 1000;
    };
    const int64_t now = read();
    // The first call's own reading is the reference, so it returns exactly zero.
    static const int64_t s_Reference = now;
    const int64_t elapsed = now - s_Reference;
    TimeValue result;
    NormalizeWide(0, elapsed, result.m_Seconds, result.m_Microseconds);
    return result;
}

const TimeValue& TimeValue::Zero()
{
    static const TimeValue s_Zero(0, 0);
    return s_Zero;
}

const TimeValue& TimeValue::Max()
{
    static const TimeValue s_Max(INT32_MAX, INT32_MAX);
    return s_Max;
}

TimeValue TimeValue::operator+(const TimeValue& other) const
{
    TimeValue result;
    NormalizeWide(static_cast<int64_t>(m_Seconds) + other.m_Seconds,
                  static_cast<int64_t>(m_Microseconds) + other.m_Microseconds, result.m_Seconds, result.m_Microseconds);
    return result;
}

TimeValue TimeValue::operator-(const TimeValue& other) const
{
    int64_t seconds = static_cast<int64_t>(m_Seconds) - other.m_Seconds;
    int64_t microseconds = static_cast<int64_t>(m_Microseconds) - other.m_Microseconds;
    // Whole seconds below zero: the difference lies before zero and is zero.
    if (seconds < 0 || (seconds == 0 && microseconds < 0))
        seconds = microseconds = 0;
    TimeValue result;
    NormalizeWide(seconds, microseconds, result.m_Seconds, result.m_Microseconds);
    return result;
}

TimeValue TimeValue::operator+=(const TimeValue& other)
{
    *this = *this + other;
    return *this;
}

TimeValue TimeValue::operator-=(const TimeValue& other)
{
    *this = *this - other;
    return *this;
}

bool TimeValue::operator>=(const TimeValue& other) const
{
    if (m_Seconds != other.m_Seconds)
        return m_Seconds >= other.m_Seconds;
    return m_Microseconds >= other.m_Microseconds;
}
