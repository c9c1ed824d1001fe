#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/FrameRateReporter.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"
#include "EngineCode/CoreLibraries/CoreProfile/Tests/FrameClock.h"
#include "EngineCode/CoreLibraries/CoreProfile/Tests/LogCapture.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using CoreProfile::FrameRateReporter;
using CoreProfile::FrameRateTracker;
using profiletest::SteppedFrameClock;

constexpr int64_t k_Start = 1000000; // µs

std::string ReportText()
{
    return ReadErrorReportValue(GetErrorReportValueIndex("FPS_graph.txt"));
}

std::vector<std::string> ReportLines()
{
    std::vector<std::string> lines;
    const std::string text = ReportText();
    size_t begin = 0;
    for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

// With a period of 60 s and frames of 16,667 µs the report comes with the 3,600th frame
// (60,001,200 µs); the frame after it only takes its time stamp.
TEST(FrameRateReporterTest, ReportReachesTheLogAndTheCrashValueAfterThePeriod)
{
    SteppedFrameClock clock(k_Start);
    profiletest::LogCapture log;
    FrameRateReporter reporter("Engine", 60);
    const char* summary =
        "Engine: FPS: 60/60/60; frame time: 16.67/16.67/16.67 ms (best/avg/worst; 3600 samples)";
    int64_t now = k_Start;
    SteppedFrameClock::FrameAt(now); // time stamp only
    for (int frame = 1; frame < 3600; ++frame)
        SteppedFrameClock::FrameAt(now += 16667);
    EXPECT_EQ(reporter.GetCount(), 3599);
    EXPECT_EQ(log.CountContaining("FPS:"), 0u);
    SteppedFrameClock::FrameAt(now += 16667);
    EXPECT_EQ(log.CountContaining(summary), 1u);
    EXPECT_EQ(reporter.GetCount(), 0);

    const std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], summary);
    EXPECT_EQ(lines[1], "[  0.00,   0.03)     16.67 ms =====");
    EXPECT_EQ(lines[15], "[ 31.34,  50.00)     16.67 ms =====");
    EXPECT_EQ(lines[30], "[ 99.97, 100.00)     16.67 ms =====");

    SteppedFrameClock::FrameAt(now += 16667);
    EXPECT_EQ(reporter.GetCount(), 0);
    SteppedFrameClock::FrameAt(now += 16667);
    EXPECT_EQ(reporter.GetCount(), 1);
}

// When the log takes only IMPORTANT lines of the category, the summary goes alone.
TEST(FrameRateReporterTest, OnlyTheSummaryIsLoggedAtImportantLevel)
{
    SteppedFrameClock clock(k_Start);
    profiletest::LogCapture log;
    dbSetThresholdLevel(dbIMPORTANT);
    FrameRateReporter reporter("Engine", 1);
    for (int i = 0; i < 10; ++i)
        reporter.AddFrameTime(100000);
    EXPECT_EQ(log.CountContaining("Engine: FPS: 10/10/10; frame time: 100.00/100.00/100.00 ms (best/avg/worst; 10 samples)"),
              1u);
    EXPECT_EQ(log.CountContaining("[  0.00,"), 0u);
    EXPECT_EQ(log.CountContaining("samples)\r\n"), 0u);
}

struct BarCase
{
    int64_t frameTime;
    std::string firstLine;
};

// One character per 3.125 ms, at most 32, and ">" beyond 100 ms worth of characters.
TEST(FrameRateReporterTest, BarsAreCutAt32Characters)
{
    const std::string full(32, '=');
    const BarCase cases[] = {
        {16667, "[  0.00,   0.03)     16.67 ms ====="},
        {100000, "[  0.00,   0.03)    100.00 ms " + full},
        {100001, "[  0.00,   0.03)    100.00 ms " + full},
        {103125, "[  0.00,   0.03)    103.12 ms " + full + ">"},
    };
    for (const BarCase& c : cases)
    {
        FrameRateReporter reporter("Bars", 1);
        do
            reporter.AddFrameTime(c.frameTime);
        while (reporter.GetCount() != 0);
        const std::vector<std::string> lines = ReportLines();
        ASSERT_EQ(lines.size(), 31u) << c.frameTime;
        EXPECT_EQ(lines[1], c.firstLine) << c.frameTime;
    }
}

// Ranks m_Count × b_i walk one histogram: with 10 frames the lowest ranks are 0 (the shortest
// frame), the median rank 5 reaches the fifth frame, and the last rank the longest.
TEST(FrameRateReporterTest, PercentilesWalkTheSortedFrameTimes)
{
    FrameRateReporter reporter("Spread", 1);
    for (int64_t ms = 9; ms >= 1; --ms)
        reporter.AddFrameTime(ms * 1000);
    reporter.AddFrameTime(955000); // completes the period
    const std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "Spread: FPS: 1000/10/1; frame time: 1.00/100.00/955.00 ms (best/avg/worst; 10 samples)");
    EXPECT_NE(lines[1].find("      1.00 ms "), std::string::npos) << lines[1];
    EXPECT_NE(lines[15].find("      5.00 ms "), std::string::npos) << lines[15];
    EXPECT_EQ(lines[30], "[ 99.97, 100.00)    955.00 ms " + std::string(32, '=') + ">");
}

TEST(FrameRateReporterTest, PercentileBoundariesCrowdTowardsBothEnds)
{
    const std::pair<int32_t, double> cases[] = {{1, 0.000271}, {2, 0.000704}, {5, 0.004250}, {10, 0.048074},
                                                {14, 0.313374}, {15, 0.5}, {20, 0.951926}, {25, 0.995750},
                                                {29, 0.999729}, {30, 1.0}};
    for (const auto& [i, expected] : cases)
        EXPECT_NEAR(FrameRateReporter::GetPercentileBoundary(i), expected, 0.0000005) << i;
}

TEST(FrameRateTrackerTest, FiguresOfAnEmptyAndAMeasuredWindow)
{
    SteppedFrameClock clock(k_Start);
    FrameRateTracker tracker;
    // Nothing measured: the reset values read as 0 and -1 µs, and no frame rate.
    EXPECT_EQ(tracker.GetWorstFrameTime(), 0);
    EXPECT_EQ(tracker.GetBestFrameTime(), -1);
    EXPECT_EQ(tracker.GetBestFps(), 0u);
    EXPECT_EQ(tracker.GetWorstFps(), 0u);

    tracker.Start();
    SteppedFrameClock::FrameAt(k_Start);
    SteppedFrameClock::FrameAt(k_Start + 10000);
    SteppedFrameClock::FrameAt(k_Start + 40000);
    EXPECT_EQ(tracker.GetCount(), 2);
    EXPECT_EQ(tracker.GetElapsedTime(), 40000);
    EXPECT_EQ(tracker.GetBestFrameTime(), 10000);
    EXPECT_EQ(tracker.GetWorstFrameTime(), 30000);
    EXPECT_EQ(tracker.GetAverageFrameTime(), 20000);
    EXPECT_EQ(tracker.GetBestFps(), 100u);
    EXPECT_EQ(tracker.GetAverageFps(), 50u);
    EXPECT_EQ(tracker.GetWorstFps(), 33u);

    // Stop and Start again forget everything, including the last time stamp.
    tracker.Stop();
    SteppedFrameClock::FrameAt(k_Start + 50000);
    EXPECT_EQ(tracker.GetCount(), 2);
    tracker.Start();
    EXPECT_EQ(tracker.GetCount(), 0);
    SteppedFrameClock::FrameAt(k_Start + 60000);
    EXPECT_EQ(tracker.GetCount(), 0);
}

// One reporter at a time: a second one is reported; the shared data stays until the last
// reporter goes, so the survivor still reports.
TEST(FrameRateReporterTest, ASecondReporterIsReportedAndTheSurvivorKeepsWorking)
{
    testsupport::AssertSink asserts;
    auto first = std::make_unique<FrameRateReporter>("First", 1);
    FrameRateReporter second("Second", 1);
    EXPECT_TRUE(asserts.Contains("!m_Initialized"));
    first.reset();
    for (int i = 0; i < 4; ++i)
        second.AddFrameTime(250000);
    EXPECT_EQ(ReportLines().at(0), "Second: FPS: 4/4/4; frame time: 250.00/250.00/250.00 ms (best/avg/worst; 4 samples)");
    EXPECT_EQ(asserts.CountContaining("m_Initialized"), 1u);
}

TEST(FrameRateReporterTest, TheServiceIsTheUnnamedMinuteReporter)
{
    SteppedFrameClock clock(k_Start);
    ServiceManager::ServiceContext* context = ServiceManager::GetGlobalServiceContext();
    ASSERT_TRUE(ServiceManager::Initialize<FrameRateReporter>(context));
    FrameRateReporter* reporter = ServiceManager::GetInstance<FrameRateReporter>(context);
    ASSERT_NE(reporter, nullptr);
    EXPECT_STREQ(reporter->GetName(), "FrameRateReporter");
    EXPECT_EQ(reporter->GetPeriod(), 60000000);
    ServiceManager::Closedown<FrameRateReporter>(context);
    EXPECT_FALSE(FrameRateReporter::GetServiceHolder().m_Initialized);
}
} // namespace
