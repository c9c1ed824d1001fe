#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/CoreLibraries/CoreProfile/Tests/LogCapture.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// Each thread steps its own performance counter, so that zone times are exact on any thread.
thread_local int64_t t_Now = 1000;
int64_t SteppedCount()
{
    return t_Now;
}

// Every test starts with an empty instance list and the stepped counter.
class AnalyzerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PerformanceAnalyzer::DeleteAllAnalyzers();
        clocktesting::SetCountSource(&SteppedCount);
        t_Now = 1000;
    }
    void TearDown() override
    {
        PerformanceAnalyzer::DeleteAllAnalyzers();
        clocktesting::SetCountSource(nullptr);
    }

    // An analyzer of the calling thread with profiling switched on (its first, empty frame done).
    static PerformanceAnalyzer* EnabledAnalyzer(uint32_t frames = 8, uint32_t eventsPerFrame = 1400)
    {
        PerformanceAnalyzer* analyzer = PerformanceAnalyzer::ResetThreadAnalyzer(3, frames, eventsPerFrame);
        analyzer->SetEnabled(true);
        analyzer->ProcessFrame();
        return analyzer;
    }

    testsupport::AssertSink m_Asserts;
};

struct ZoneStep
{
    int zone; // index into the test's zone ids
    int32_t category;
    bool enter;
    int64_t at;
};

struct ExpectedStats
{
    int zone; // -1: the category pseudo zone, -2: the frame marker
    int32_t category;
    int64_t time;
    uint32_t count;
    int64_t childTime;
};

struct StatsCase
{
    const char* name;
    std::vector<ZoneStep> steps;
    int64_t processAt;
    std::vector<ExpectedStats> expected;
};

void PrintTo(const StatsCase& c, std::ostream* os)
{
    *os << c.name;
}

class AnalyzerStatsTest : public AnalyzerTest, public ::testing::WithParamInterface<StatsCase>
{
};

// The frame starts at 1000 (the marker zone entered by the previous processing) and ends at
// processAt; times are in counter ticks.
TEST_P(AnalyzerStatsTest, FrameStatisticsMatchHandComputedValues)
{
    const StatsCase& c = GetParam();
    const uint32_t zones[] = {PerformanceAnalyzer::GetFunctionId("AnalyzerTest.A"),
                              PerformanceAnalyzer::GetFunctionId("AnalyzerTest.B")};
    PerformanceAnalyzer* analyzer = EnabledAnalyzer();
    for (const ZoneStep& step : c.steps)
    {
        t_Now = step.at;
        if (step.enter)
            analyzer->EnterZone(zones[step.zone], step.category);
        else
            analyzer->LeaveZone(zones[step.zone], step.category);
    }
    t_Now = c.processAt;
    analyzer->ProcessFrame();

    ScopedLock lock(analyzer->GetLock());
    const uint32_t frame = analyzer->GetPreviousFrame();
    for (const ExpectedStats& e : c.expected)
    {
        const uint32_t id = e.zone == -1 ? analyzer->GetCategoryId()
                            : e.zone == -2 ? analyzer->GetFrameStartId()
                                           : zones[e.zone];
        const PerformanceAnalyzer::FunctionStats& stats = analyzer->GetFunctionStats(frame, id, e.category);
        SCOPED_TRACE(::testing::Message() << "zone " << e.zone << " category " << e.category);
        EXPECT_EQ(stats.time, e.time);
        EXPECT_EQ(stats.count, e.count);
        EXPECT_EQ(stats.childTime, e.childTime);
        EXPECT_EQ(stats.depth, 0);
        EXPECT_EQ(stats.currentChildTime, 0);
    }
    const PerformanceAnalyzer::FunctionStats& process =
        analyzer->GetFunctionStats(frame, analyzer->GetProcessFrameId(), 12);
    EXPECT_EQ(process.count, 1u);
    EXPECT_EQ(process.time, 0);
    EXPECT_EQ(m_Asserts.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzerStatsTest,
    ::testing::Values(
        // A (category 300) holds B (category 5): A's self time goes to category 44 (300's low
        // byte), B's to 5, and the marker's own time to 11.
        StatsCase{"ParentAndChild",
                  {{0, 300, true, 1100}, {1, 5, true, 1110}, {1, 5, false, 1130}, {0, 300, false, 1200}},
                  1250,
                  {{0, 300, 100, 1, 20},
                   {0, 44, 100, 1, 20},
                   {1, 5, 20, 1, 0},
                   {-1, 44, 80, 1, 0},
                   {-1, 5, 20, 1, 0},
                   {-2, 11, 250, 1, 100},
                   {-1, 11, 150, 1, 0}}},
        // Entered twice and left twice: the time counts once, at the outer leave; the inner call
        // is the outer one's child, and the category gets the whole time once.
        StatsCase{"Recursion",
                  {{0, 7, true, 1000}, {0, 7, true, 1010}, {0, 7, false, 1020}, {0, 7, false, 1030}},
                  1030,
                  {{0, 7, 30, 2, 10}, {-1, 7, 30, 2, 0}}},
        // Two calls of B under one A: children add up, and A's current child time is cleared
        // when A ends.
        StatsCase{"TwoChildren",
                  {{0, 1, true, 1000},
                   {1, 1, true, 1010},
                   {1, 1, false, 1015},
                   {1, 1, true, 1020},
                   {1, 1, false, 1030},
                   {0, 1, false, 1040}},
                  1040,
                  {{0, 1, 40, 1, 15}, {1, 1, 15, 2, 0}, {-1, 1, 40, 3, 0}}}),
    [](const ::testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

TEST_F(AnalyzerTest, ZonesCostNothingAndRecordNothingWhileOff)
{
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::ResetThreadAnalyzer(3, 4, 64);
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Off");
    // No ring exists yet: the calls must not touch it.
    analyzer->EnterZone(id, 1);
    analyzer->LeaveZone(id, 1);
    analyzer->SetEnabled(true); // only a request until the owner processes a frame
    analyzer->EnterZone(id, 1);
    EXPECT_FALSE(analyzer->IsEnabled());
    analyzer->ProcessFrame();
    EXPECT_TRUE(analyzer->IsEnabled());
    EXPECT_EQ(analyzer->GetFrameCount(), 1u);
    // The enabling pass processes a frame that holds only the marker zone.
    const PerformanceAnalyzer::FrameEvents first = analyzer->GetFrameEvents(analyzer->GetPreviousFrame());
    ASSERT_EQ(first.Count(), 2u);
    EXPECT_EQ(first.At(0).m_funcID, analyzer->GetFrameStartId());
    EXPECT_EQ(first.At(0).partner, 1u);
    EXPECT_EQ(first.At(1).partner, 0u);
    EXPECT_EQ(m_Asserts.Count(), 0u);
}

TEST_F(AnalyzerTest, SwitchingOffDropsTheFrameInProgressAndOnStartsWithTheMarker)
{
    PerformanceAnalyzer* analyzer = EnabledAnalyzer();
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Dropped");
    analyzer->EnterZone(id, 1);
    analyzer->LeaveZone(id, 1);
    analyzer->SetEnabled(false);
    analyzer->ProcessFrame();
    EXPECT_FALSE(analyzer->IsEnabled());
    EXPECT_EQ(analyzer->GetFrameCount(), 1u);
    EXPECT_EQ(analyzer->GetFrameEvents(analyzer->GetCurrentFrame()).Count(), 0u);

    analyzer->SetEnabled(true);
    analyzer->ProcessFrame();
    const PerformanceAnalyzer::FrameEvents frame = analyzer->GetFrameEvents(analyzer->GetPreviousFrame());
    ASSERT_EQ(frame.Count(), 2u);
    EXPECT_EQ(frame.At(0).m_funcID, analyzer->GetFrameStartId());
    EXPECT_EQ(frame.At(0).kind, PerformanceAnalyzer::e_Enter);
    EXPECT_EQ(frame.At(1).kind, PerformanceAnalyzer::e_Leave);
    ScopedLock lock(analyzer->GetLock());
    EXPECT_EQ(analyzer->GetFunctionStats(analyzer->GetPreviousFrame(), id, 1).count, 0u);
}

TEST_F(AnalyzerTest, AReusedSlotStartsItsStatisticsAfresh)
{
    PerformanceAnalyzer* analyzer = EnabledAnalyzer(2, 1400);
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Reused");
    // Frames 1 (slot 1) and 2 (slot 0 again): three calls, then one.
    for (int calls : {3, 1})
    {
        for (int i = 0; i < calls; ++i)
        {
            analyzer->EnterZone(id, 2);
            t_Now += 10;
            analyzer->LeaveZone(id, 2);
        }
        analyzer->ProcessFrame();
    }
    ScopedLock lock(analyzer->GetLock());
    const PerformanceAnalyzer::FunctionStats& stats = analyzer->GetFunctionStats(analyzer->GetPreviousFrame(), id, 2);
    EXPECT_EQ(analyzer->GetPreviousFrame(), 0u);
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.time, 10);
    EXPECT_EQ(analyzer->GetFramesRecorded(), 2u);
}

// A leave that does not match the innermost open zone is reported and skipped; the stack is
// never popped empty, and the zones around it still come out right.
TEST_F(AnalyzerTest, UnbalancedLeavesAreReportedAndSkipped)
{
    PerformanceAnalyzer* analyzer = EnabledAnalyzer();
    const uint32_t a = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.A");
    const uint32_t b = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.B");
    // The frame marker is open: leave B first under it (wrong function), then A properly.
    analyzer->LeaveZone(b, 3);
    t_Now = 1100;
    analyzer->EnterZone(a, 3);
    analyzer->LeaveZone(a, 4); // wrong category
    t_Now = 1150;
    analyzer->LeaveZone(a, 3);
    t_Now = 1200;
    analyzer->ProcessFrame();
    // Next frame: the marker is left, then a stray leave meets an empty stack.
    analyzer->LeaveZone(analyzer->GetFrameStartId(), 11);
    analyzer->LeaveZone(a, 3);
    analyzer->ProcessFrame();

    EXPECT_EQ(m_Asserts.CountContaining("events[m_stack.Back()].m_funcID == events[i].m_funcID"), 1u);
    EXPECT_EQ(m_Asserts.CountContaining("events[m_stack.Back()].m_catID == events[i].m_catID"), 1u);
    EXPECT_GE(m_Asserts.CountContaining("m_nSize"), 1u);
    ScopedLock lock(analyzer->GetLock());
    const uint32_t first = (analyzer->GetPreviousFrame() + analyzer->GetFrameCapacity() - 1) % analyzer->GetFrameCapacity();
    const PerformanceAnalyzer::FunctionStats& stats = analyzer->GetFunctionStats(first, a, 3);
    EXPECT_EQ(stats.count, 1u);
    EXPECT_EQ(stats.time, 50);
    EXPECT_EQ(analyzer->GetFunctionStats(first, analyzer->GetFrameStartId(), 11).time, 200);
}

// Each thread records into its own analyzer with its own clock; the statistics of one thread
// never see the zones of another, and another thread reads them under the analyzer's lock.
TEST_F(AnalyzerTest, ThreadsKeepSeparateStatistics)
{
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Shared");
    auto work = [id](int calls, int64_t length, PerformanceAnalyzer** out)
    {
        t_Now = 1000;
        PerformanceAnalyzer* analyzer = EnabledAnalyzer();
        for (int i = 0; i < calls; ++i)
        {
            analyzer->EnterZone(id, 9);
            t_Now += length;
            analyzer->LeaveZone(id, 9);
        }
        analyzer->ProcessFrame();
        *out = analyzer;
    };
    PerformanceAnalyzer* first = nullptr;
    PerformanceAnalyzer* second = nullptr;
    std::thread one(work, 3, 7, &first);
    std::thread two(work, 5, 11, &second);
    one.join();
    two.join();
    ASSERT_NE(first, second);
    for (auto [analyzer, count, time] : {std::tuple{first, 3u, 21}, std::tuple{second, 5u, 55}})
    {
        ScopedLock lock(analyzer->GetLock());
        const uint32_t frame = analyzer->GetPreviousFrame();
        EXPECT_EQ(analyzer->GetFunctionStats(frame, id, 9).count, count);
        EXPECT_EQ(analyzer->GetFunctionStats(frame, id, 9).time, time);
        EXPECT_EQ(analyzer->GetFunctionStats(frame, analyzer->GetCategoryId(), 9).time, time);
    }
    std::vector<PerformanceAnalyzer*> all;
    PerformanceAnalyzer::GetAllAnalyzers(all);
    EXPECT_EQ(all.size(), 2u);
}

struct IntactCase
{
    uint32_t frames;
    uint32_t eventsPerFrame;
    uint32_t eventsPerRecordedFrame;
    uint32_t expectedRecorded;
};

void PrintTo(const IntactCase& c, std::ostream* os)
{
    *os << c.frames << "x" << c.eventsPerFrame << " with frames of " << c.eventsPerRecordedFrame;
}

class AnalyzerIntactFramesTest : public AnalyzerTest, public ::testing::WithParamInterface<IntactCase>
{
};

// Frames larger than planned overwrite the oldest frames of the ring: only the newest frames
// whose events (with the frame now recording) fit in the ring count as recorded.
TEST_P(AnalyzerIntactFramesTest, CountsTheFramesWhoseEventsAreStillInTheRing)
{
    const IntactCase& c = GetParam();
    PerformanceAnalyzer* analyzer = EnabledAnalyzer(c.frames, c.eventsPerFrame);
    // Zones of the marker's own category keep the statistics within their pool.
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Filler");
    auto fill = [&]
    {
        // The marker zone contributes one enter and one leave per frame.
        for (uint32_t i = 0; i + 2 < c.eventsPerRecordedFrame; i += 2)
        {
            analyzer->EnterZone(id, 11);
            analyzer->LeaveZone(id, 11);
        }
    };
    for (uint32_t frame = 0; frame < c.frames + 1; ++frame)
    {
        fill();
        analyzer->ProcessFrame();
    }
    fill();
    ScopedLock lock(analyzer->GetLock());
    analyzer->UpdateIntactFrames();
    EXPECT_EQ(analyzer->GetFramesRecorded(), c.expectedRecorded);
    EXPECT_EQ(m_Asserts.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rings, AnalyzerIntactFramesTest,
                         ::testing::Values(IntactCase{8, 64, 80, 5}, IntactCase{8, 64, 64, 8},
                                           IntactCase{512, 4096, 5000, 418}));

TEST_F(AnalyzerTest, UpdateIntactFramesWaitsUntilTheRingHasWrapped)
{
    PerformanceAnalyzer* analyzer = EnabledAnalyzer(8, 64);
    analyzer->ProcessFrame();
    ScopedLock lock(analyzer->GetLock());
    analyzer->UpdateIntactFrames();
    EXPECT_EQ(analyzer->GetFramesRecorded(), 2u);
    EXPECT_EQ(analyzer->GetOldestIntactFrame(), 0u);
}

TEST_F(AnalyzerTest, FrameEventsBeforeTheRingExistIsReported)
{
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
    EXPECT_EQ(analyzer->GetFrameEvents(0).Count(), 0u);
    EXPECT_TRUE(m_Asserts.Contains("m_Frames"));
}

// The lookup's nodes come from a pool of (events per frame / 14) × frames records: one more is
// reported, and the zone goes uncounted instead of into a missing node.
TEST_F(AnalyzerTest, AnExhaustedStatisticsPoolIsReported)
{
    PerformanceAnalyzer* analyzer = EnabledAnalyzer(1, 28); // room for 2 records
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Crowded");
    analyzer->EnterZone(id, 1);
    analyzer->LeaveZone(id, 1);
    analyzer->ProcessFrame();
    EXPECT_TRUE(m_Asserts.Contains("Container is out of memory."));
}

TEST_F(AnalyzerTest, TooBusyAFrameIsLoggedOncePerNewMaximum)
{
    profiletest::LogCapture log;
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Busy");
    // A fresh thread: the largest frame seen is kept per thread.
    std::thread(
        [&]
        {
            PerformanceAnalyzer* analyzer = EnabledAnalyzer(2, 40000);
            // 65,536 events with the marker are not reported; 65,538 are, once.
            for (uint32_t pairs : {32767u, 32768u, 32768u})
            {
                for (uint32_t i = 0; i < pairs; ++i)
                {
                    analyzer->EnterZone(id, 6);
                    analyzer->LeaveZone(id, 6);
                }
                analyzer->ProcessFrame();
            }
        })
        .join();
    EXPECT_EQ(log.CountContaining("Too many events (65538)"), 1u);
    const std::string detail = "Too many events (65536) for category 6, function " + std::to_string(id);
    EXPECT_EQ(log.CountContaining(detail), 1u);
    EXPECT_EQ(log.CountContaining("Too many events"), 2u);
}

TEST_F(AnalyzerTest, TheMainThreadComesFirstAndTheRenderThreadSecond)
{
    PerformanceAnalyzer* main = PerformanceAnalyzer::ResetThreadAnalyzer(0, 4, 64);
    EXPECT_EQ(main->GetIndex(), 0);
    PerformanceAnalyzer* other = nullptr;
    PerformanceAnalyzer* job = nullptr;
    PerformanceAnalyzer* render = nullptr;
    std::thread([&] { other = PerformanceAnalyzer::GetThreadAnalyzer(); }).join();
    std::thread([&] { job = PerformanceAnalyzer::ResetThreadAnalyzer(2, 4, 64); }).join();
    std::thread([&] { render = PerformanceAnalyzer::ResetThreadAnalyzer(1, 4, 64); }).join();
    std::vector<PerformanceAnalyzer*> all;
    PerformanceAnalyzer::GetAllAnalyzers(all);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], main);
    EXPECT_EQ(all[1], render);
    EXPECT_EQ(all[2], job);
    EXPECT_EQ(all[3], other);
    EXPECT_EQ(render->GetIndex(), 1);
    EXPECT_EQ(other->GetIndex(), 3);
    EXPECT_EQ(PerformanceAnalyzer::GetLatestAnalyzerPosition(3), 3);
    EXPECT_EQ(PerformanceAnalyzer::GetLatestAnalyzerPosition(1), 1);
    EXPECT_EQ(PerformanceAnalyzer::GetLatestAnalyzerPosition(2), -1);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "1_thread_%x", render->GetThreadId());
    EXPECT_EQ(render->GetName(), expected);

    // A second main-thread analyzer while others exist is reported.
    PerformanceAnalyzer::ResetThreadAnalyzer(0, 4, 64);
    EXPECT_TRUE(m_Asserts.Contains("g_Instances->empty()"));
}

TEST_F(AnalyzerTest, ThreadNamesReachTheAnalyzer)
{
    PerformanceAnalyzer::RegisterThreadName("EngineThread");
    EXPECT_EQ(PerformanceAnalyzer::GetThreadAnalyzer()->GetName(), "EngineThread");
}

// Ended threads are collected at most every 100 s, never at positions 0 and 1, and only once
// their last frame lies 10 s back.
TEST_F(AnalyzerTest, CollectEndedAnalyzersRemovesOnlyLongEndedThreads)
{
    constexpr int64_t k_Ms = 1000000; // ticks per millisecond
    std::vector<PerformanceAnalyzer*> all;
    t_Now = 1000000 * k_Ms;
    PerformanceAnalyzer::CollectEndedAnalyzers(); // starts the 100 s (or runs on an empty list)
    PerformanceAnalyzer::ResetThreadAnalyzer(0, 4, 64);
    // Positions 1 to 3 belong to threads that end: 1 long ago, 2 long ago, 3 just before the pass.
    for (int64_t lastFrame : {1000000 * k_Ms, 1000000 * k_Ms, 1095000 * k_Ms})
    {
        std::thread(
            [lastFrame]
            {
                t_Now = lastFrame;
                PerformanceAnalyzer::GetThreadAnalyzer()->ProcessFrame();
            })
            .join();
    }
    PerformanceAnalyzer::GetAllAnalyzers(all);
    ASSERT_EQ(all.size(), 4u);
    PerformanceAnalyzer* recent = all[3];

    profiletest::LogCapture log;
    t_Now = 1050000 * k_Ms; // within 100 s of the last pass: nothing happens
    PerformanceAnalyzer::CollectEndedAnalyzers();
    EXPECT_EQ(log.CountContaining("Analizer"), 0u);

    t_Now = 1100000 * k_Ms;
    PerformanceAnalyzer::CollectEndedAnalyzers();
    PerformanceAnalyzer::GetAllAnalyzers(all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], recent);
    // Written after each examined entry once one was deleted (the deleted one and the one that
    // moved into its place); the log folds the repeated line into one.
    EXPECT_EQ(log.CountContaining("Analizer delete count: 1"), 1u);
    EXPECT_EQ(log.CountContaining("Analizer Memory Usage: 0 KB with 4 analizers active"), 1u);

    t_Now = 1200000 * k_Ms;
    PerformanceAnalyzer::CollectEndedAnalyzers();
    PerformanceAnalyzer::GetAllAnalyzers(all);
    EXPECT_EQ(all.size(), 2u);
    // The pass never deletes the calling thread's own analyzer.
    EXPECT_EQ(all[0], PerformanceAnalyzer::GetThreadAnalyzer());
}

TEST_F(AnalyzerTest, RingMemoryIsCountedWhileTheRingLives)
{
    const uint32_t before = PerformanceAnalyzer::GetEventRingBytes();
    EnabledAnalyzer(4, 64);
    EXPECT_EQ(PerformanceAnalyzer::GetEventRingBytes(), before + 4 * 64 * 16 + 4 * 20);
    PerformanceAnalyzer::DeleteAllAnalyzers();
    EXPECT_EQ(PerformanceAnalyzer::GetEventRingBytes(), before);

    const uint32_t count = PerformanceAnalyzer::GetAllocationCount();
    const uint32_t bytes = PerformanceAnalyzer::GetAllocatedBytes();
    PerformanceAnalyzer::CountAllocation(100);
    PerformanceAnalyzer::CountAllocation(28);
    PerformanceAnalyzer::CountRelease(100);
    EXPECT_EQ(PerformanceAnalyzer::GetAllocationCount(), count + 1);
    EXPECT_EQ(PerformanceAnalyzer::GetAllocatedBytes(), bytes + 28);
}

struct TicksCase
{
    int64_t ticks;
    const char* text;
};

TEST(AnalyzerFormatTicks, WritesEachUnitThatIsNotZero)
{
    const TicksCase cases[] = {
        {0, "0"},
        {3600000000000, "1h "},
        {1500000000, "1s 500.00ms"},
        {61002000000, "1m 1s 2.00ms"},
        {1000000, "1000.00us"},
        {1500, "1.50us"},
        {10, "0.01us"},
        {5, "5c"},
        {3723000000000, "1h 2m 3s "},
    };
    for (const TicksCase& c : cases)
        EXPECT_EQ(PerformanceAnalyzer::FormatTicks(c.ticks), c.text) << c.ticks;
    EXPECT_DOUBLE_EQ(PerformanceAnalyzer::TicksToMilliseconds(1000000, 3000000), 2.0);
    EXPECT_DOUBLE_EQ(PerformanceAnalyzer::TicksToMicroseconds(0, 2500), 2.5);
}
} // namespace

TEST(PerformanceAnalyzerTest, EachThreadHasItsOwnAnalyzer)
{
    PerformanceAnalyzer* mine = PerformanceAnalyzer::GetThreadAnalyzer();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(PerformanceAnalyzer::GetThreadAnalyzer(), mine);
    PerformanceAnalyzer* other = nullptr;
    std::thread([&] { other = PerformanceAnalyzer::GetThreadAnalyzer(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(PerformanceAnalyzerTest, FunctionIdsAreStableByTextNotByAddress)
{
    const uint32_t a = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneA");
    const uint32_t b = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneB");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // The same text from another buffer and another thread is the same zone.
    const std::string copy = "AnalyzerTest.ZoneA";
    uint32_t fromThread = 0;
    std::thread([&] { fromThread = PerformanceAnalyzer::GetFunctionId(copy.c_str()); }).join();
    EXPECT_EQ(fromThread, a);
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneB"), b);
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId(nullptr), 0u);
}

TEST(PerformanceAnalyzerTest, ConcurrentFirstRegistrationsAgree)
{
    constexpr int k_Threads = 8;
    std::vector<uint32_t> ids(k_Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < k_Threads; ++i)
        threads.emplace_back([&ids, i] { ids[i] = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Raced"); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t id : ids)
        EXPECT_EQ(id, ids[0]);
    EXPECT_NE(ids[0], 0u);
}

TEST(PerformanceAnalyzerTest, TheTableGrowsWithDenseIdsAndKeepsEarlierOnes)
{
    const uint32_t first = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.First");
    // Names must outlive the table, so they are kept for the whole test process. More names
    // than the initial capacity of the name array, so that it has to grow.
    static std::vector<std::string> names;
    constexpr uint32_t k_Count = 600;
    names.reserve(k_Count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < k_Count; ++i)
    {
        names.push_back("AnalyzerTest.Fill" + std::to_string(i));
        const uint32_t id = PerformanceAnalyzer::GetFunctionId(names.back().c_str());
        if (previous != 0)
        {
            ASSERT_EQ(id, previous + 1) << names.back();
        }
        previous = id;
    }
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId("AnalyzerTest.First"), first);
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(first), "AnalyzerTest.First");
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(previous), "AnalyzerTest.Fill599");
}
