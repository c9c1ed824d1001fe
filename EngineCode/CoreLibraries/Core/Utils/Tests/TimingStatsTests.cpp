#include "EngineCode/CoreLibraries/Core/Utils/TimingStats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
std::vector<int64_t> Durations(const std::vector<TimingStats::Sample>& list)
{
    std::vector<int64_t> out;
    for (const TimingStats::Sample& s : list)
        out.push_back(s.m_Duration);
    return out;
}

TEST(TimingStatsTotals, FollowAcceptedSamplesOnly)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int64_t, int64_t>> samples; // start, duration
        uint32_t count;
        int64_t total;
        int64_t minimum;
        int64_t maximum;
    };
    const int64_t big = std::numeric_limits<int64_t>::max();
    const std::vector<Case> cases = {
        {"none", {}, 0, 0, 0, 0},
        {"zero duration is no sample", {{10, 0}}, 0, 0, 0, 0},
        {"zero start is no sample", {{0, 5}}, 0, 0, 0, 0},
        {"one", {{10, 7}}, 1, 7, 7, 7},
        {"several", {{10, 7}, {20, 3}, {30, 12}, {40, 0}}, 3, 22, 3, 12},
        {"total saturates", {{1, big}, {2, big}}, 2, big, big, big},
        {"negative start is a sample", {{-50, 4}}, 1, 4, 4, 4},
    };
    for (const Case& c : cases)
    {
        TimingStats stats;
        for (const auto& [start, duration] : c.samples)
            stats.AddSample(start, duration, "x");
        EXPECT_EQ(c.count, stats.GetCount()) << c.name;
        EXPECT_EQ(c.total, stats.GetTotal()) << c.name;
        EXPECT_EQ(c.minimum, stats.GetMinimum()) << c.name;
        EXPECT_EQ(c.maximum, stats.GetMaximum()) << c.name;
    }
}

TEST(TimingStatsWindow, CountsTheMostSamplesInsideTheWindow)
{
    struct Case
    {
        const char* name;
        int64_t length;
        std::vector<std::pair<int64_t, int64_t>> samples;
        uint32_t size;
        uint32_t peak;
    };
    const int64_t big = std::numeric_limits<int64_t>::max();
    const std::vector<Case> cases = {
        // Starts 0, 500 and 1600 shifted by 1000, because a sample starting at 0 is "no sample".
        {"third sample pushes both out", 1000, {{1000, 100}, {1500, 100}, {2600, 100}}, 1, 2},
        {"window off", 0, {{1000, 100}, {1500, 100}}, 0, 0},
        {"end exactly at oldest start + length drops it", 1000, {{1000, 100}, {1900, 100}}, 1, 1},
        {"end just before keeps it", 1000, {{1000, 100}, {1899, 100}}, 2, 2},
        {"a sample longer than the window drops itself", 100, {{1000, 100}}, 0, 0},
        {"many overlapping", 1000, {{1000, 10}, {1010, 10}, {1020, 10}, {1030, 10}}, 4, 4},
        {"start near the limit does not wrap", 1000, {{big - 10, 5}, {big - 5, 4}}, 2, 2},
    };
    for (const Case& c : cases)
    {
        TimingStats stats;
        stats.SetWindowLength(c.length);
        for (const auto& [start, duration] : c.samples)
            stats.AddSample(start, duration, "w");
        EXPECT_EQ(c.size, stats.GetWindowSize()) << c.name;
        EXPECT_EQ(c.peak, stats.GetWindowPeak()) << c.name;
    }
}

TEST(TimingStatsWindow, NewLengthEmptiesTheWindowButKeepsThePeak)
{
    TimingStats stats;
    stats.SetWindowLength(1000);
    stats.AddSample(1000, 10, "a");
    stats.AddSample(1010, 10, "b");
    stats.AddSample(1020, 10, "c");
    stats.SetWindowLength(50);
    EXPECT_EQ(0u, stats.GetWindowSize());
    EXPECT_EQ(3u, stats.GetWindowPeak());
    stats.AddSample(1030, 10, "d");
    EXPECT_EQ(1u, stats.GetWindowSize());
    EXPECT_EQ(3u, stats.GetWindowPeak());
}

TEST(TimingStatsLists, KeepTheExtremesSorted)
{
    struct Case
    {
        const char* name;
        uint32_t limit;
        std::vector<int64_t> durations;
        std::vector<int64_t> longest;
        std::vector<int64_t> shortest;
    };
    const std::vector<Case> cases = {
        {"limit 3", 3, {5, 1, 9, 7}, {9, 7, 5}, {1, 5, 7}},
        {"fewer than the limit", 3, {4, 2}, {4, 2}, {2, 4}},
        {"lists off", 0, {5, 1, 9}, {}, {}},
        {"ties", 2, {3, 3, 3}, {3, 3}, {3, 3}},
        {"zero duration ignored", 2, {0, 6, 0}, {6}, {6}},
    };
    for (const Case& c : cases)
    {
        TimingStats stats;
        stats.SetLongestListLimit(c.limit);
        stats.SetShortestListLimit(c.limit);
        int64_t start = 100;
        for (int64_t d : c.durations)
            stats.AddSample(start++, d, "s");
        EXPECT_EQ(c.longest, Durations(stats.GetLongestList())) << c.name;
        EXPECT_EQ(c.shortest, Durations(stats.GetShortestList())) << c.name;
    }
}

TEST(TimingStatsLists, LabelsTravelWithTheirSamples)
{
    TimingStats stats;
    stats.SetLongestListLimit(2);
    stats.AddSample(1, 5, "five");
    stats.AddSample(2, 9, "nine");
    stats.AddSample(3, 1, "one");
    ASSERT_EQ(2u, stats.GetLongestList().size());
    EXPECT_EQ(String("nine"), stats.GetLongestList()[0].m_Label);
    EXPECT_EQ(String("five"), stats.GetLongestList()[1].m_Label);
    EXPECT_EQ(2, stats.GetLongestList()[0].m_Start);
}

TEST(TimingStatsLists, ChangingTheLimitTrimsAndNeverRestores)
{
    struct Step
    {
        uint32_t limit;
        std::vector<int64_t> afterwards;
    };
    TimingStats stats;
    stats.SetLongestListLimit(3);
    stats.SetShortestListLimit(3);
    for (int64_t d : {5, 1, 9, 7})
        stats.AddSample(1000 + d, d, "s");

    const std::vector<Step> longest = {{3, {9, 7, 5}}, {1, {9}}, {3, {9}}, {0, {}}, {2, {}}};
    for (const Step& s : longest)
    {
        stats.SetLongestListLimit(s.limit);
        EXPECT_EQ(s.afterwards, Durations(stats.GetLongestList())) << "limit " << s.limit;
    }
    // The other list is untouched by all that.
    EXPECT_EQ((std::vector<int64_t>{1, 5, 7}), Durations(stats.GetShortestList()));
    stats.SetShortestListLimit(1);
    EXPECT_EQ((std::vector<int64_t>{1}), Durations(stats.GetShortestList()));

    // After raising the limit again, new samples fill the list up to it.
    stats.AddSample(2000, 4, "s");
    stats.AddSample(2001, 8, "s");
    EXPECT_EQ((std::vector<int64_t>{8, 4}), Durations(stats.GetLongestList()));
}
} // namespace
