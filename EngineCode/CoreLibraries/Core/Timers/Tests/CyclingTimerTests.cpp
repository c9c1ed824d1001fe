#include "EngineCode/CoreLibraries/Core/Timers/CyclingTimer.h"

#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int64_t k_Ms = 1000;

class CyclingTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EventTimer::StopAll();
        SetClockMs(0);
    }
    void TearDown() override { EventTimer::StopAll(); }

    static void SetClockMs(int64_t ms) { DeltaTimer::GetInstance().SetTimeMs(ms); }
    static void FrameAt(int64_t ms)
    {
        SetClockMs(ms);
        EventTimer::ProcessAll();
    }
};

class Recorder : public SignalTarget
{
public:
    void OnValue(float value) { m_Values.push_back(value); }
    std::vector<float> m_Values;
};

struct PulseCase
{
    int64_t atMs;
    float expected;
};

class CyclingPulseTest : public CyclingTimerTest, public ::testing::WithParamInterface<PulseCase>
{
};

// Period 1 s from 0 to 1, begun at clock 0: a half sine per period.
TEST_P(CyclingPulseTest, ValueIsAHalfSinePerPeriod)
{
    CyclingTimer timer(1.0f, 0.0f, 1.0f);
    timer.Begin(false);
    EXPECT_NEAR(timer.GetValue(GetParam().atMs * k_Ms), GetParam().expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Phases, CyclingPulseTest,
                         ::testing::Values(PulseCase{0, 0.0f}, PulseCase{250, 0.70710678f}, PulseCase{500, 1.0f},
                                           PulseCase{750, 0.70710678f}, PulseCase{1000, 0.0f}, PulseCase{1500, 1.0f}));

TEST_F(CyclingTimerTest, RangeOffsetsTheWave)
{
    CyclingTimer timer(2.0f, 3.0f, 5.0f);
    timer.Begin(false);
    EXPECT_FLOAT_EQ(timer.GetValue(1000 * k_Ms), 5.0f);
    EXPECT_FLOAT_EQ(timer.GetValue(2000 * k_Ms), 3.0f);
    EXPECT_FLOAT_EQ(timer.GetCurrentValue(), 3.0f);
}

TEST_F(CyclingTimerTest, SynchronisedTimersPulseInStep)
{
    CyclingTimer first(0.7f, 0.0f, 1.0f), second(0.7f, 0.0f, 1.0f);
    Recorder a, b;
    first.GetValueSignal().Connect(&a, &Recorder::OnValue);
    second.GetValueSignal().Connect(&b, &Recorder::OnValue);
    SetClockMs(130);
    first.Begin(true);
    FrameAt(170);
    SetClockMs(410);
    second.Begin(true);
    a.m_Values.clear();
    for (int64_t ms = 450; ms < 2000; ms += 37)
        FrameAt(ms);
    EXPECT_EQ(a.m_Values, b.m_Values);
    EXPECT_FALSE(a.m_Values.empty());
}

TEST_F(CyclingTimerTest, WindDownFallsByOnePerPeriodThenStops)
{
    // Maximum 0.8 and period 2 s: the value is 0.8 at 1 s, when the wind-down begins.
    CyclingTimer timer(2.0f, 0.0f, 0.8f);
    Recorder recorder;
    timer.GetValueSignal().Connect(&recorder, &Recorder::OnValue);
    timer.Begin(false);
    FrameAt(1000);
    ASSERT_FLOAT_EQ(timer.GetCurrentValue(), 0.8f);
    timer.End(false);
    EXPECT_FALSE(timer.IsCycling());
    EXPECT_TRUE(timer.IsActive());
    FrameAt(2000);
    EXPECT_NEAR(recorder.m_Values.back(), 0.3f, 1e-6f);
    EXPECT_TRUE(timer.IsActive());
    FrameAt(2600);
    EXPECT_EQ(recorder.m_Values.back(), 0.0f);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.GetCurrentValue(), 0.0f);
    const size_t emitted = recorder.m_Values.size();
    FrameAt(3000);
    EXPECT_EQ(recorder.m_Values.size(), emitted);
}

TEST_F(CyclingTimerTest, EndImmediatelyEmitsTheMinimumAndStops)
{
    CyclingTimer timer(1.0f, 0.25f, 1.0f);
    Recorder recorder;
    timer.GetValueSignal().Connect(&recorder, &Recorder::OnValue);
    timer.Begin(false);
    FrameAt(300);
    timer.End(true);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_FALSE(timer.IsCycling());
    EXPECT_EQ(recorder.m_Values.back(), 0.25f);
    EXPECT_EQ(timer.GetValue(400 * k_Ms), 0.25f);
}

TEST_F(CyclingTimerTest, BeginWithoutAPositivePeriodDoesNothing)
{
    for (float period : {0.0f, -1.0f, 1e-7f})
    {
        CyclingTimer timer(period, 0.0f, 1.0f);
        timer.Begin(false);
        EXPECT_FALSE(timer.IsActive()) << period;
        EXPECT_FALSE(timer.IsCycling()) << period;
    }
}

TEST_F(CyclingTimerTest, BeginWhileTickingKeepsThePhase)
{
    CyclingTimer timer(1.0f, 0.0f, 1.0f);
    SetClockMs(100);
    timer.Begin(false);
    SetClockMs(600);
    timer.Begin(false);
    EXPECT_EQ(timer.GetStartTime(), 100 * k_Ms);
}

TEST_F(CyclingTimerTest, SetCycleKeepsTheCurrentPhase)
{
    CyclingTimer timer(1.0f, 0.0f, 1.0f);
    timer.Begin(false);
    timer.GetValue(250 * k_Ms); // phase 0.25
    timer.SetCycle(2.0f, 0.0f, 2.0f, false);
    EXPECT_EQ(timer.GetPeriod(), 2000 * k_Ms);
    EXPECT_FLOAT_EQ(timer.GetValue(250 * k_Ms), 2.0f * 0.70710678f);
    EXPECT_FLOAT_EQ(timer.GetPhase(), 0.25f);
}

TEST_F(CyclingTimerTest, IdleTimerGivesTheMinimum)
{
    CyclingTimer timer(1.0f, 0.5f, 1.0f);
    EXPECT_EQ(timer.GetValue(300 * k_Ms), 0.5f);
    timer.End(false);
    EXPECT_FALSE(timer.IsActive());
}
} // namespace
