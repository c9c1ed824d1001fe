#pragma once
// A duration or point in time as whole seconds plus microseconds, kept in normal form: the
// microseconds lie in 0..999999. A plain value (copied by value, no allocation, any thread).
//
// Normal form: a borrow that would take the seconds below zero makes the whole value zero, so
// arithmetic never yields a negative time; a carry beyond the largest int32 saturates at Max.

#include <cstdint>

class TimeValue
{
public:
    TimeValue() = default;
    // Normalises the pair.
    TimeValue(int32_t seconds, int32_t microseconds);

    // Brings the pair into normal form in place: borrows while the microseconds are negative
    // (both become 0 when the seconds would go negative), then carries whole seconds out of the
    // microseconds. Negative seconds that need no borrow are left as they are. A carry past the
    // largest int32 gives the largest value (INT32_MAX s, 999999 µs).
    static void Normalize(int32_t& seconds, int32_t& microseconds);

    // Time since the first call in the process, which returns zero. Monotonic; any thread.
    static TimeValue Now();
    static const TimeValue& Zero();
    // The largest value: "no limit".
    static const TimeValue& Max();

    // Field-wise, then normalised; a difference below zero is zero.
    TimeValue operator+(const TimeValue& other) const;
    TimeValue operator-(const TimeValue& other) const;
    TimeValue operator+=(const TimeValue& other);
    TimeValue operator-=(const TimeValue& other);
    bool operator>=(const TimeValue& other) const;

    int32_t GetSeconds() const { return m_Seconds; }
    int32_t GetMicroseconds() const { return m_Microseconds; }

private:
    int32_t m_Seconds = 0;
    int32_t m_Microseconds = 0;
};
