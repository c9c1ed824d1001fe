#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"

#include <time.h>

#include <atomic>

namespace
{
// CLOCK_MONOTONIC counts nanoseconds: the counter's frequency is fixed.
constexpr int64_t k_CounterFrequency = 1000000000;
std::atomic<int64_t> g_PerformanceFrequency{0};
std::atomic<clocktesting::TickSource> g_TickSource{nullptr};
std::atomic<clocktesting::CountSource> g_CountSource{nullptr};

timespec ReadClock(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now;
}

std::tm BreakDown(time_t seconds, bool local)
{
    std::tm result{};
    if (local)
        localtime_r(&seconds, &result);
    else
        gmtime_r(&seconds, &result);
    return result;
}
} // namespace

uint64_t GetTimeMs()
{
    if (const clocktesting::TickSource source = g_TickSource.load(std::memory_order_relaxed))
        return static_cast<uint32_t>(source());
    const timespec now = ReadClock(CLOCK_MONOTONIC);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

int64_t GetUnixTime()
{
    return static_cast<int64_t>(::time(nullptr));
}

int64_t GetCalendarTime(bool local)
{
    // mktime reads the record as local time, including a UTC record (whose summer-time flag is 0).
    std::tm calendar = BreakDown(::time(nullptr), local);
    return static_cast<int64_t>(::mktime(&calendar));
}

std::tm GetCalendarTm(bool local)
{
    return BreakDown(::time(nullptr), local);
}

int32_t GetDayOfWeek(bool local)
{
    return BreakDown(::time(nullptr), local).tm_wday;
}

uint64_t GetCurrentTimeTicks()
{
    const timespec now = ReadClock(CLOCK_REALTIME);
    const uint64_t secondOfDay = static_cast<uint64_t>(now.tv_sec) % 86400u;
    return secondOfDay * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

int64_t GetPerformanceCount()
{
    if (const clocktesting::CountSource source = g_CountSource.load(std::memory_order_relaxed))
        return source();
    const timespec now = ReadClock(CLOCK_MONOTONIC);
    return static_cast<int64_t>(now.tv_sec) * k_CounterFrequency + now.tv_nsec;
}

void InitPerformanceFrequency()
{
    int64_t expected = 0;
    g_PerformanceFrequency.compare_exchange_strong(expected, k_CounterFrequency);
}

int64_t GetPerformanceFrequency()
{
    const int64_t frequency = g_PerformanceFrequency.load(std::memory_order_relaxed);
    if (frequency != 0)
        return frequency;
    InitPerformanceFrequency();
    return g_PerformanceFrequency.load(std::memory_order_relaxed);
}

uint64_t PerformanceCountToUnits(int64_t count, uint64_t unit)
{
    if (count <= 0)
        return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(count) * unit;
    return static_cast<uint64_t>(scaled / static_cast<uint64_t>(GetPerformanceFrequency()));
}

namespace clocktesting
{
void SetTickSource(TickSource source)
{
    g_TickSource.store(source);
}

void SetCountSource(CountSource source)
{
    g_CountSource.store(source);
}
} // namespace clocktesting
