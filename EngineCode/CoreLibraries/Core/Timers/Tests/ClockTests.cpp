#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/PerformanceTimer.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
int64_t g_FakeCount = 0;
int64_t FakeCount()
{
    return g_FakeCount;
}

// Places the performance counter by hand for the test's duration.
class FakeCounter
{
public:
    explicit FakeCounter(int64_t start)
    {
        g_FakeCount = start;
        clocktesting::SetCountSource(&FakeCount);
    }
    ~FakeCounter() { clocktesting::SetCountSource(nullptr); }
    void Set(int64_t count) { g_FakeCount = count; }
};

// Sets TZ for the test's duration.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* previous = std::getenv("TZ"))
            m_Previous = previous, m_HadPrevious = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_HadPrevious)
            ::setenv("TZ", m_Previous.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_Previous;
    bool m_HadPrevious = false;
};

constexpr int64_t k_Second = 1000000000; // counter ticks
} // namespace

TEST(ClockTest, WallClocks)
{
    const int64_t unixBefore = GetUnixTime();
    const uint64_t ticks = GetCurrentTimeTicks();
    const int64_t unixAfter = GetUnixTime();
    EXPECT_LT(ticks, 86400000000ull);
    // Counted from UTC midnight, not from 1970: the seconds of the day of the Unix time.
    const uint64_t second = ticks / 1000000;
    EXPECT_TRUE(second == static_cast<uint64_t>(unixBefore % 86400) ||
                second == static_cast<uint64_t>(unixAfter % 86400))
        << second << " vs " << unixBefore % 86400;

    const uint64_t ms1 = GetTimeMs();
    const uint64_t ms2 = GetTimeMs();
    EXPECT_LE(ms1, 0xFFFFFFFFull) << "a 32-bit count";
    EXPECT_TRUE(ms2 >= ms1 || ms1 - ms2 > 0x80000000ull) << "monotonic unless it wrapped";

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    EXPECT_EQ(GetDayOfWeek(false), utc.tm_wday);
    EXPECT_EQ(GetCalendarTm(false).tm_year, utc.tm_year);
}

TEST(ClockTest, CalendarTimeByZone)
{
    struct Case
    {
        const char* zone;
        int64_t utcMinusLocal; // GetCalendarTime(false) - GetCalendarTime(true)
    };
    const std::vector<Case> cases = {
        {"UTC0", 0},
        {"XST-3", -3 * 3600}, // three hours east of Greenwich
        {"YST+5", 5 * 3600},  // five hours west
    };
    for (const Case& c : cases)
    {
        ScopedTimeZone zone(c.zone);
        const int64_t local = GetCalendarTime(true);
        const int64_t utcAsLocal = GetCalendarTime(false);
        EXPECT_NEAR(static_cast<double>(local), static_cast<double>(GetUnixTime()), 1.0) << c.zone;
        EXPECT_NEAR(static_cast<double>(utcAsLocal - local), static_cast<double>(c.utcMinusLocal), 1.0) << c.zone;
        const std::time_t now = std::time(nullptr);
        std::tm expected{};
        localtime_r(&now, &expected);
        EXPECT_EQ(GetCalendarTm(true).tm_hour, expected.tm_hour) << c.zone;
    }
}

TEST(ClockTest, CountConversionsDoNotOverflow)
{
    struct Case
    {
        int64_t count;
        uint64_t unit;
        uint64_t expected;
    };
    const std::vector<Case> cases = {
        {k_Second, 1000, 1000},
        {k_Second + k_Second / 2, 1000000, 1500000},
        {999999, 1000, 0},                                             // truncates
        {6 * 3600 * k_Second, 1000000, 6ull * 3600 * 1000000},         // 6 hours in µs
        {INT64_MAX, 1000000, static_cast<uint64_t>(INT64_MAX / 1000)}, // about 292 years
        {-5, 1000, 0},
        {0, 1000, 0},
    };
    InitPerformanceFrequency();
    InitPerformanceFrequency();
    ASSERT_EQ(GetPerformanceFrequency(), k_Second);
    for (const Case& c : cases)
        EXPECT_EQ(PerformanceCountToUnits(c.count, c.unit), c.expected) << c.count << " * " << c.unit;
}

TEST(ClockTest, PerformanceTimer)
{
    FakeCounter counter(1000);
    PerformanceTimer timer;
    EXPECT_EQ(timer.GetElapsedMs(), 0) << "not stopped yet";
    EXPECT_EQ(timer.GetElapsedMicroseconds(), 0);
    counter.Set(1000 + 2500000); // 2.5 ms later
    EXPECT_EQ(timer.Stop(), 2);
    EXPECT_EQ(timer.GetElapsedMs(), 2);
    EXPECT_EQ(timer.GetElapsedMicroseconds(), 2500);
    counter.Set(1000 + 6 * 3600 * k_Second); // six hours: the µs product exceeds 64 bits
    EXPECT_EQ(timer.StopMicroseconds(), 6ll * 3600 * 1000000);
    EXPECT_EQ(timer.GetElapsedMs(), 6ll * 3600 * 1000);
    counter.Set(0);
    EXPECT_EQ(timer.Stop(), 0) << "a stop count of 0 means not stopped";
    EXPECT_EQ(timer.GetElapsedMicroseconds(), 0);
}

TEST(ClockTest, PeakSensor)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("peak.log"));
    struct Case
    {
        int64_t elapsedCount;
        uint64_t limitMicroseconds;
        bool detected;
        const char* line; // expected log text, or null
    };
    const std::vector<Case> cases = {
        {10000000, 10000, false, nullptr}, // exactly the limit
        {10000001, 10000, true, "CODEWARNING: PeakSensor - section used 10.00 ms should use less than 10.00 ms\n"},
        {12500000, 10000, true, "CODEWARNING: PeakSensor - section used 12.50 ms should use less than 10.00 ms\n"},
        {4000000, 5000, false, nullptr},
        {0, 0, false, nullptr},
        {1, 0, true, "CODEWARNING: PeakSensor - section used 0.00 ms should use less than 0.00 ms\n"},
    };
    FakeCounter counter(5000);
    size_t logged = 0;
    for (const Case& c : cases)
    {
        counter.Set(5000);
        PeakSensor sensor;
        counter.Set(5000 + c.elapsedCount);
        EXPECT_EQ(sensor.Detect("section", c.limitMicroseconds), c.detected) << c.elapsedCount;
        const std::string text = testsupport::ReadWholeFile(dir.File("peak.log"));
        if (c.line)
        {
            EXPECT_NE(text.find(c.line, logged), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(text.size(), logged) << "nothing logged for " << c.elapsedCount;
        }
        logged = text.size();
    }

    // A filtered category still reports the peak, without a line.
    dbSetCategoryLevel("PeakSensor", 0);
    counter.Set(5000);
    PeakSensor quiet;
    counter.Set(5000 + k_Second);
    EXPECT_TRUE(quiet.Detect("section", 10));
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("peak.log")).size(), logged);
    dbShutdown();
}
