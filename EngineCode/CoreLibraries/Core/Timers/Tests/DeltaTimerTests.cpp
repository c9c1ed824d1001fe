#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Scripted millisecond readings; once they are used up the clock moves on by 1 ms per read.
std::vector<uint64_t> g_Readings;
size_t g_Next = 0;
uint64_t g_Last = 0;
uint64_t ScriptedTick()
{
    g_Last = g_Next < g_Readings.size() ? g_Readings[g_Next++] : g_Last + 1;
    return g_Last;
}

class DeltaTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { DeltaTimer::SetMode(DeltaTimer::e_Normal, 0.0f); }
    void TearDown() override
    {
        clocktesting::SetTickSource(nullptr);
        DeltaTimer::SetMode(DeltaTimer::e_Normal, 0.0f);
    }
    // The clock reads `readings` in order from its construction on.
    static void Script(std::vector<uint64_t> readings)
    {
        g_Readings = std::move(readings);
        g_Next = 0;
        clocktesting::SetTickSource(&ScriptedTick);
    }
};
} // namespace

TEST_F(DeltaTimerTest, WallClockSteps)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        float value;
        std::vector<uint64_t> readings; // construction, then the update's reads
        int64_t deltaMs;
        float realDelta;
    };
    const std::vector<Case> cases = {
        {"normal", DeltaTimer::e_Normal, 0.0f, {100, 105}, 5, 0.005f},
        {"waits for the next millisecond", DeltaTimer::e_Normal, 0.0f, {100, 100, 100, 101}, 1, 0.001f},
        {"counter went back", DeltaTimer::e_Normal, 0.0f, {100, 40}, 1, 0.001f},
        {"counter wrapped", DeltaTimer::e_Normal, 0.0f, {0xFFFFFFF0ull, 0x100000005ull}, 1, 0.001f},
        {"scaled up", DeltaTimer::e_Scaled, 2.0f, {100, 110}, 20, 0.01f},
        {"scaled down truncates", DeltaTimer::e_Scaled, 0.5f, {100, 101}, 0, 0.001f},
    };
    for (const Case& c : cases)
    {
        DeltaTimer::SetMode(c.mode, c.value);
        Script(c.readings);
        DeltaTimer timer;
        EXPECT_EQ(timer.Update(), c.mode) << c.name;
        EXPECT_EQ(timer.GetDeltaMs(), c.deltaMs) << c.name;
        EXPECT_EQ(timer.GetTotalMs(), c.deltaMs) << c.name;
        EXPECT_DOUBLE_EQ(timer.GetTime(), static_cast<double>(c.deltaMs) * 0.001) << c.name;
        EXPECT_FLOAT_EQ(timer.GetDeltaTime(), static_cast<float>(c.deltaMs) * 0.001f) << c.name;
        EXPECT_FLOAT_EQ(timer.GetRealDeltaTime(), c.realDelta) << c.name;
        EXPECT_EQ(timer.GetFrameCount(), 1u) << c.name;
        EXPECT_EQ(g_Next, c.readings.size()) << c.name << ": every scripted reading is taken";
    }
}

TEST_F(DeltaTimerTest, FixedStepAndTimeSetting)
{
    Script({1000, 1003});
    DeltaTimer timer;
    timer.Update(); // wall clock: 3 ms
    EXPECT_FLOAT_EQ(timer.GetRealDeltaTime(), 0.003f);
    DeltaTimer::SetMode(DeltaTimer::e_FixedStep, 0.016f);
    float value = 0.0f;
    EXPECT_EQ(DeltaTimer::GetMode(&value), DeltaTimer::e_FixedStep);
    EXPECT_FLOAT_EQ(value, 0.016f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(timer.Update(), DeltaTimer::e_FixedStep);
    EXPECT_EQ(timer.GetTotalMs(), 3 + 3 * 16);
    EXPECT_EQ(timer.GetDeltaMs(), 16);
    EXPECT_FLOAT_EQ(timer.GetRealDeltaTime(), 0.003f) << "the real delta keeps its last wall-clock value";
    EXPECT_EQ(timer.GetFrameCount(), 4u);

    // Setting the time: the next wall-clock step measures from the setting.
    DeltaTimer::SetMode(DeltaTimer::e_Normal, 0.0f);
    Script({5000, 5007});
    timer.SetTimeMs(123456);
    EXPECT_EQ(timer.GetTotalMs(), 123456);
    EXPECT_DOUBLE_EQ(timer.GetTime(), 123.456);
    timer.Update();
    EXPECT_EQ(timer.GetTotalMs(), 123463);
    EXPECT_EQ(timer.GetTimeMicroseconds(), 123463000);
}

TEST_F(DeltaTimerTest, ExternalTime)
{
    Script({0});
    DeltaTimer timer;
    DeltaTimer::AddExternalTime(5.0f); // ignored outside the external mode
    DeltaTimer::SetMode(DeltaTimer::e_External, 0.0f);
    float value = -1.0f;
    EXPECT_EQ(DeltaTimer::GetMode(&value), DeltaTimer::e_External);
    EXPECT_EQ(value, 0.0f);

    EXPECT_EQ(timer.Update(), DeltaTimer::e_External);
    EXPECT_EQ(timer.GetRawDeltaTime(), 0.0f);
    EXPECT_FALSE(timer.GetExternalAdvanced());

    DeltaTimer::AddExternalTime(0.25f);
    DeltaTimer::SetMode(DeltaTimer::e_External, 0.0f); // again: keeps the accumulator
    DeltaTimer::GetMode(&value);
    EXPECT_EQ(value, 0.25f);
    timer.Update();
    EXPECT_TRUE(timer.GetExternalAdvanced());
    EXPECT_FLOAT_EQ(timer.GetRawDeltaTime(), 0.25f);
    EXPECT_DOUBLE_EQ(timer.GetTime(), 0.25);
    EXPECT_EQ(timer.GetTotalMs(), 250);
    EXPECT_EQ(timer.GetDeltaMs(), 250);

    timer.Update();
    EXPECT_FALSE(timer.GetExternalAdvanced());
    EXPECT_EQ(timer.GetRawDeltaTime(), 0.0f);

    // Time going back: the raw delta is negative, the clamped one is not.
    DeltaTimer::AddExternalTime(-0.125f);
    timer.Update();
    EXPECT_FLOAT_EQ(timer.GetRawDeltaTime(), -0.125f);
    EXPECT_EQ(timer.GetDeltaTime(), 0.0f);
    EXPECT_EQ(timer.GetTotalMs(), 125);

    // A fresh switch into the external mode starts the accumulator at 0 and the first step at 0.
    DeltaTimer::SetMode(DeltaTimer::e_Normal, 0.0f);
    timer.Update();
    DeltaTimer::SetMode(DeltaTimer::e_External, 0.0f);
    DeltaTimer::AddExternalTime(2.0f);
    timer.Update();
    EXPECT_EQ(timer.GetRawDeltaTime(), 0.0f) << "the first update in the mode only reads the accumulator";
}

TEST_F(DeltaTimerTest, SetModeValues)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("delta.log"));
    struct Case
    {
        int32_t mode;
        float value;
        int32_t expectedMode;
        float expectedValue;
        const char* logged; // the message, or null
    };
    const std::vector<Case> cases = {
        {1, 0.0005f, 0, 0.0f,
         "CODEERROR: DeltaTimer - SetMode (e_Scaled) was called with a value (0.000500) outside the valid range "
         "(1/1000 - 1000)\n"},
        {1, 1000.0f, 1, 1000.0f, nullptr},
        {1, 0.001f, 1, 0.001f, nullptr},
        {1, 1000.5f, 0, 0.0f,
         "CODEERROR: DeltaTimer - SetMode (e_Scaled) was called with a value (1000.500000) outside the valid range "
         "(1/1000 - 1000)\n"},
        {1, std::numeric_limits<float>::quiet_NaN(), 0, 0.0f,
         "CODEERROR: DeltaTimer - SetMode (e_Scaled) was called with a value (nan) outside the valid range "
         "(1/1000 - 1000)\n"},
        {2, 0.5f, 2, 0.5f, nullptr},
        {0, 7.0f, 0, 0.0f, nullptr},
        {9, 7.0f, 0, 0.0f, nullptr},
        {-1, 7.0f, 0, 0.0f, nullptr},
    };
    size_t logged = 0;
    for (const Case& c : cases)
    {
        DeltaTimer::SetMode(c.mode, c.value);
        float value = -1.0f;
        EXPECT_EQ(DeltaTimer::GetMode(&value), c.expectedMode) << c.mode << " " << c.value;
        EXPECT_EQ(value, c.expectedValue) << c.mode << " " << c.value;
        EXPECT_EQ(DeltaTimer::GetMode(nullptr), c.expectedMode);
        const std::string text = testsupport::ReadWholeFile(dir.File("delta.log"));
        if (c.logged)
        {
            EXPECT_NE(text.find(c.logged, logged), std::string::npos) << text;
        }
        else
        {
            EXPECT_EQ(text.size(), logged) << c.mode << " " << c.value;
        }
        logged = text.size();
    }
    dbShutdown();

    // A step that is not a number advances by nothing instead of an undefined amount.
    DeltaTimer timer;
    DeltaTimer::SetMode(DeltaTimer::e_FixedStep, std::numeric_limits<float>::quiet_NaN());
    timer.Update();
    EXPECT_EQ(timer.GetTotalMs(), 0);
}

TEST_F(DeltaTimerTest, RealClockAdvancesEveryUpdate)
{
    DeltaTimer& clock = DeltaTimer::GetInstance();
    EXPECT_EQ(&clock, &DeltaTimer::GetInstance());
    const uint32_t frames = clock.GetFrameCount();
    int64_t total = clock.GetTotalMs();
    for (int i = 0; i < 5; ++i)
    {
        clock.Update();
        EXPECT_GE(clock.GetDeltaMs(), 1) << "two updates within one millisecond still advance";
        EXPECT_EQ(clock.GetTotalMs(), total + clock.GetDeltaMs());
        total = clock.GetTotalMs();
    }
    EXPECT_EQ(clock.GetFrameCount(), frames + 5);
}
