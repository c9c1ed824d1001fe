#include "EngineCode/CoreLibraries/Core/Timers/InterpolateTimer.h"

#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
constexpr int64_t k_Ms = 1000;

void SetClockMs(int64_t ms)
{
    DeltaTimer::GetInstance().SetTimeMs(ms);
}

class InterpolateTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EventTimer::StopAll();
        SetClockMs(0);
    }
    void TearDown() override { EventTimer::StopAll(); }

    static void FrameAt(int64_t ms)
    {
        SetClockMs(ms);
        EventTimer::ProcessAll();
    }
};

struct CurveCase
{
    int32_t curve;
    int64_t atMs; // of a 2000 ms run from 0 to 10
    float expected;
};

class PassiveCurveTest : public InterpolateTimerTest, public ::testing::WithParamInterface<CurveCase>
{
};

TEST_P(PassiveCurveTest, ValueFollowsTheCurve)
{
    const CurveCase& c = GetParam();
    PassiveInterpolateTimer_c timer;
    timer.SetCurve(c.curve);
    SetClockMs(1000);
    EXPECT_EQ(timer.Start(2000 * k_Ms, 0.0f, 10.0f, false), 0.0f);
    EXPECT_NEAR(timer.GetValue((1000 + c.atMs) * k_Ms), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Curves, PassiveCurveTest,
                         ::testing::Values(CurveCase{0, -500, 0.0f}, CurveCase{0, 0, 0.0f}, CurveCase{0, 1000, 5.0f},
                                           CurveCase{0, 2000, 10.0f}, CurveCase{0, 9000, 10.0f},
                                           CurveCase{1, 1000, 2.9289322f}, CurveCase{1, 500, 0.7612047f},
                                           CurveCase{2, 1000, 7.0710678f}, CurveCase{2, 500, 3.8268343f},
                                           CurveCase{3, 1000, 5.0f}, CurveCase{3, 500, 1.4644661f},
                                           CurveCase{3, 1999, 10.0f}, CurveCase{7, 1000, 5.0f},
                                           CurveCase{-1, 500, 2.5f}));

TEST_F(InterpolateTimerTest, EaseInOutIsExactlyHalfWayAtHalfTime)
{
    PassiveInterpolateTimer_c timer;
    timer.SetCurve(PassiveInterpolateTimer_c::e_EaseInOut);
    timer.Start(2000 * k_Ms, 0.0f, 1.0f, false);
    EXPECT_EQ(timer.GetValue(1000 * k_Ms), 0.5f);
}

struct ContinueCase
{
    float from1, to1;    // first run, 2 s from clock 0
    int64_t restartAtMs; // clock time of the second start
    float from2, to2;    // second run, 2 s, continue set
    float expectedResult;
    int64_t expectedEndMs;
};

class PassiveContinueTest : public InterpolateTimerTest, public ::testing::WithParamInterface<ContinueCase>
{
};

TEST_P(PassiveContinueTest, ContinuingRunGoesOnFromTheCurrentValue)
{
    const ContinueCase& c = GetParam();
    PassiveInterpolateTimer_c timer;
    timer.Start(2000 * k_Ms, c.from1, c.to1, false);
    SetClockMs(c.restartAtMs);
    EXPECT_FLOAT_EQ(timer.Start(2000 * k_Ms, c.from2, c.to2, true), c.expectedResult);
    EXPECT_EQ(timer.GetEndTime(), c.expectedEndMs * k_Ms);
    EXPECT_EQ(timer.GetTargetValue(), c.to2);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, PassiveContinueTest,
    ::testing::Values(ContinueCase{0, 10, 1000, 0, 10, 5.0f, 2000},   // halfway: 1 s left
                      ContinueCase{0, 10, 500, 0, 10, 2.5f, 2000},    // a quarter done
                      ContinueCase{0, 10, 1000, 10, 0, 5.0f, 2000},   // reversed: still halfway
                      ContinueCase{0, 10, 1000, 20, 30, 5.0f, 3000},  // below the new range: share 0
                      ContinueCase{0, 10, 1000, -10, 0, 5.0f, 1000},  // above the new range: share 1
                      ContinueCase{0, 10, 1000, 4, 4, 5.0f, 3000},    // empty range: share 0
                      ContinueCase{0, 10, 2500, 0, 10, 0.0f, 4500})); // the run was over: fresh start

TEST_F(InterpolateTimerTest, RunningAndRemainingFollowTheClock)
{
    PassiveInterpolateTimer_c timer;
    SetClockMs(100);
    timer.Start(200 * k_Ms, 1.0f, 2.0f, false);
    const std::vector<std::pair<int64_t, bool>> cases = {{99, false}, {100, true}, {300, true}, {301, false}};
    for (const auto& [ms, running] : cases)
    {
        SetClockMs(ms);
        EXPECT_EQ(timer.IsRunning(), running) << ms;
        EXPECT_EQ(timer.GetRemaining(), (300 - ms) * k_Ms);
    }
}

TEST_F(InterpolateTimerTest, CopyKeepsTheRun)
{
    PassiveInterpolateTimer_c timer;
    timer.SetCurve(2);
    timer.Start(1000 * k_Ms, 3.0f, 4.0f, false);
    const PassiveInterpolateTimer_c copy(timer);
    EXPECT_EQ(copy.GetCurve(), 2);
    EXPECT_EQ(copy.GetValue(500 * k_Ms), timer.GetValue(500 * k_Ms));
    EXPECT_EQ(copy.GetEndTime(), timer.GetEndTime());
}

class ValueRecorder : public SignalTarget
{
public:
    void OnValue(float value, bool finished) { m_Values.emplace_back(value, finished); }
    std::vector<std::pair<float, bool>> m_Values;
};

using Emissions = std::vector<std::pair<float, bool>>;

struct ActiveCase
{
    int64_t duration;
    int64_t updateInterval;
    std::vector<int64_t> frames; // clock times of the frames after the start at 0
    Emissions expected;
};

class ActiveInterpolateTest : public InterpolateTimerTest, public ::testing::WithParamInterface<ActiveCase>
{
};

TEST_P(ActiveInterpolateTest, EmitsValuesUntilTheRunIsOver)
{
    const ActiveCase& c = GetParam();
    ActiveInterpolateTimer_c timer;
    ValueRecorder recorder;
    timer.GetValueSignal().Connect(&recorder, &ValueRecorder::OnValue);
    timer.SetUpdateInterval(c.updateInterval);
    timer.Start(c.duration, 0.0f, 10.0f, false);
    for (int64_t ms : c.frames)
        FrameAt(ms);
    EXPECT_EQ(recorder.m_Values, c.expected);
    EXPECT_FALSE(timer.IsTicking());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ActiveInterpolateTest,
    ::testing::Values(
        // No duration: the end value at once, no ticking.
        ActiveCase{0, 0, {10, 20}, Emissions{{10.0f, true}}}, ActiveCase{-5 * k_Ms, 0, {10}, Emissions{{10.0f, true}}},
        // Every frame; the run counts from its first tick (20 ms), so it ends at 120 ms.
        ActiveCase{100 * k_Ms,
                   0,
                   {20, 70, 120, 130, 140},
                   Emissions{{0.0f, false}, {0.0f, false}, {5.0f, false}, {10.0f, false}, {10.0f, true}}},
        // Ticking every 50 ms: ticks at 50 (rebase), 100, 150, 200.
        ActiveCase{100 * k_Ms,
                   50 * k_Ms,
                   {20, 50, 60, 100, 150, 200, 250},
                   Emissions{{0.0f, false}, {0.0f, false}, {5.0f, false}, {10.0f, false}, {10.0f, true}}}));

TEST_F(InterpolateTimerTest, ContinuingATickingRunDoesNotRebaseIt)
{
    ActiveInterpolateTimer_c timer;
    ValueRecorder recorder;
    timer.GetValueSignal().Connect(&recorder, &ValueRecorder::OnValue);
    timer.Start(1000 * k_Ms, 0.0f, 10.0f, false);
    FrameAt(0);   // rebases to 0
    FrameAt(500); // value 5
    EXPECT_EQ(timer.Start(1000 * k_Ms, 0.0f, 10.0f, true), 5.0f);
    EXPECT_EQ(timer.GetStartTime(), 0);
    FrameAt(750);
    EXPECT_FLOAT_EQ(recorder.m_Values.back().first, 7.5f);
}

TEST_F(InterpolateTimerTest, ActiveCopyTakesSlotsAndIntervalButNotTheTicking)
{
    ActiveInterpolateTimer_c timer;
    ValueRecorder recorder;
    timer.GetValueSignal().Connect(&recorder, &ValueRecorder::OnValue);
    timer.SetUpdateInterval(40 * k_Ms);
    timer.Start(1000 * k_Ms, 0.0f, 1.0f, false);
    ActiveInterpolateTimer_c copy(timer);
    EXPECT_EQ(copy.GetUpdateInterval(), 40 * k_Ms);
    EXPECT_FALSE(copy.IsTicking());
    timer.GetValueSignal().Disconnect(&recorder, &ValueRecorder::OnValue);
    recorder.m_Values.clear();
    copy.Start(0, 0.0f, 3.0f, false);
    EXPECT_EQ(recorder.m_Values, (Emissions{{3.0f, true}}));
}

TEST_F(InterpolateTimerTest, DestroyedActiveTimerLeavesTheSchedule)
{
    ValueRecorder recorder;
    {
        ActiveInterpolateTimer_c timer;
        timer.GetValueSignal().Connect(&recorder, &ValueRecorder::OnValue);
        timer.Start(1000 * k_Ms, 0.0f, 1.0f, false);
    }
    recorder.m_Values.clear();
    FrameAt(10);
    EXPECT_TRUE(recorder.m_Values.empty());
}
} // namespace
