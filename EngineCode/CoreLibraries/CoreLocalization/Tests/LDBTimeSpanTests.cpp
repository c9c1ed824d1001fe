#include "EngineCode/CoreLibraries/CoreLocalization/LDBTimeSpan.h"

#include "EngineCode/CoreLibraries/CoreLocalization/LDBAccess.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace ldbtest;

namespace
{
class LDBTimeTest : public LDBTest
{
protected:
    void SetUp() override
    {
        LDBTest::SetUp();
        setenv("TZ", "UTC", 1);
        tzset();
        std::vector<Text> patterns;
        for (const auto& p : std::vector<std::pair<const char*, const char*>>{
                 {"TimeFormatDays", "%u days"},
                 {"TimeFormatHours", "%u hours"},
                 {"TimeFormatMinutes", "%u minutes"},
                 {"TimeFormatSeconds", "%u seconds"},
                 {"TimeFormatDaysShort", "%ud"},
                 {"TimeFormatHoursShort", "%uh"},
                 {"TimeFormatMinutesShort", "%um"},
                 {"TimeFormatSecondsShort", "%us"},
                 {"DatetimeFormat", "%s %d %s %d %02d:%02d:%02d"},
                 {"DateFormat", "%d. %s %d"},
                 {"CustomDatetimeFormat", "%d %s %d, %d:%02d"},
             })
        {
            patterns.push_back({LDBHashKey(p.first), p.second});
        }
        ASSERT_EQ(Load(MakeCategory(100, 0, patterns)), 0);
        ASSERT_EQ(Load(MakeCategory(150, 0, {{0, "Sunday"}, {4, "Thursday"}})), 0);
        ASSERT_EQ(Load(MakeCategory(151, 0, {{0, "January"}, {6, "July"}})), 0);
    }
};

struct SpanCase
{
    uint32_t m_Seconds;
    uint32_t m_Style;
    const char* m_Expected;
};

const std::vector<SpanCase> k_SpanCases = {
    {90061, 0, "1 days 1 hours 1 minutes 1 seconds"},
    {90061, 1, "1d 1h 1m 1s"},
    {90061, 2, "2 days"},
    {90061, 3, "01:01:01:01"},
    {90061, 4, "25h 1m"},
    {90061, 5, "26h"},
    {90061, 6, "1d 1h"},
    {90061, 9, "1 days 1 hours 1 minutes 1 seconds"},
    {0, 0, ""},
    {0, 1, ""},
    {0, 4, "0s"},
    {0, 5, "0s"},
    {0, 6, ""},
    {59, 5, "59s"},
    {61, 5, "2m"},
    {61, 4, "1m 1s"},
    {3600, 4, "1h"},
    {3600, 6, "1h 0m"},
    {86400, 2, "1 days"},
    {86400, 6, "1d 0h"},
    {7, 6, "7s"},
    {3601, 1, "1h 1s"},
};
} // namespace

TEST_F(LDBTimeTest, TimeSpanStyles)
{
    for (const SpanCase& c : k_SpanCases)
    {
        EXPECT_EQ(LDBTimeSpanText(LDBTimeSpan(c.m_Seconds, c.m_Style)), c.m_Expected)
            << c.m_Seconds << " s, style " << c.m_Style;
    }
}

TEST_F(LDBTimeTest, SpanSplitsIntoUnits)
{
    const LDBTimeSpan span(90061, 4);
    EXPECT_EQ(span.m_Days, 1u);
    EXPECT_EQ(span.m_Hours, 1u);
    EXPECT_EQ(span.m_Minutes, 1u);
    EXPECT_EQ(span.m_Seconds, 1u);
    EXPECT_EQ(span.m_TotalSeconds, 90061u);
    EXPECT_EQ(span.m_Style, 4u);
}

TEST_F(LDBTimeTest, RoundedHoursFillTheHoursPatternTwice)
{
    ASSERT_EQ(Load(MakeCategory(100, 0, {{LDBHashKey("TimeFormatHours"), "%u-%u hours"}})), 0);
    EXPECT_EQ(LDBTimeSpanText(LDBTimeSpan(3600, 2)), "1-2 hours");
    EXPECT_EQ(LDBTimeSpanText(LDBTimeSpan(3660, 2)), "2-2 hours");
}

TEST_F(LDBTimeTest, DateTexts)
{
    // Thursday, 1 January 1970, 00:00:00 UTC, and 4 July 2024 13:05:09 UTC (also a Thursday).
    const int64_t july = 1720098309;
    const std::vector<std::tuple<int64_t, const char*, const char*>> cases = {
        {0, "%t", "Thursday 1 January 1970 00:00:00"},
        {july, "%t", "Thursday 4 July 2024 13:05:09"},
        {july, "%D", "4. July 2024"},
        {july, "%c", "4 July 2024, 13:05"},
        {july, "%d", "time_value<1720098309>"},
        {int64_t(0x7FFFFFFFFFFFFFFF), "%t", "<Illegal date>"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(LDBDateText(std::get<0>(c), std::get<1>(c)), std::get<2>(c)) << std::get<1>(c);
    }
}

TEST_F(LDBTimeTest, FormatFillsTimesIntoTheirPlaceholders)
{
    LDBformat twice("#1%s then #1%s");
    twice.AddTimeSpanArg(LDBTimeSpan(61, 4));
    EXPECT_EQ(twice.BuildString(), "1m 1s then 1m 1s");

    LDBformat date("%s at %D");
    date.AddArg("Meeting").AddDateArg(1720098309);
    EXPECT_EQ(date.BuildString(), "Meeting at 4. July 2024");

    LDBformat plain("stamp %d");
    plain.AddDateArg(42);
    EXPECT_EQ(plain.BuildString(), "stamp time_value<42>");
}
