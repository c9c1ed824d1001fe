#pragma once
// The free clocks of the engine and the performance counter. Every function may be called from
// any thread and costs one system clock read (the calendar forms also a time-zone conversion).

#include <cstdint>
#include <ctime>

// Milliseconds since the system started, as an unsigned 32-bit count (it wraps after about 49.7
// days) widened to 64 bits. Monotonic.
uint64_t GetTimeMs();
// Whole seconds since 1970-01-01 UTC.
int64_t GetUnixTime();
// With `local` the current time since 1970; without, the current UTC calendar time read back as
// if it were local time (so the difference of the two is the local zone's offset).
int64_t GetCalendarTime(bool local);
// The broken-down calendar time of now, local or UTC.
std::tm GetCalendarTm(bool local);
// The day of the week of now: 0 Sunday to 6 Saturday.
int32_t GetDayOfWeek(bool local);
// Microseconds since the last UTC midnight: 0 to 86399999999, wrapping daily.
uint64_t GetCurrentTimeTicks();

// The performance counter: a monotonic count of GetPerformanceFrequency() ticks per second.
int64_t GetPerformanceCount();
// Reads the counter frequency once; further calls do nothing. The conversions below also work
// before it is called.
void InitPerformanceFrequency();
int64_t GetPerformanceFrequency();
// count * unit / frequency without overflow (unit 1000 for ms, 1000000 for µs); a negative
// count gives 0.
uint64_t PerformanceCountToUnits(int64_t count, uint64_t unit);

// Test seam: replaces the source of GetTimeMs (before its 32-bit cut) and of
// GetPerformanceCount so that tests can place the clocks exactly; null restores the system
// clocks. Not for use while other threads read the clocks.
namespace clocktesting
{
using TickSource = uint64_t (*)();
using CountSource = int64_t (*)();
void SetTickSource(TickSource source);
void SetCountSource(CountSource source);
} // namespace clocktesting
