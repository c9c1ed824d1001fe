#include "PavoCode/client/vtprofile/FrameStallBreaker.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> g_DebuggerAttached{false};
std::atomic<int32_t> g_Breaks{0};

bool FakeAttached()
{
    return g_DebuggerAttached.load();
}

void FakeBreak()
{
    ++g_Breaks;
}

// Waits (up to 5 s) until `condition` holds.
template <typename Condition> bool Eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A breaker on a test clock that only moves when the test says so.
class FrameStallBreakerTest : public ::testing::Test
{
protected:
    FrameStallBreakerTest()
    {
        g_DebuggerAttached = false;
        g_Breaks = 0;
        m_Breaker.SetClock([this] { return m_Now.load(); });
        m_Breaker.SetDebuggerHooks({&FakeAttached, &FakeBreak});
    }

    // The thread has begun its `count`-th wait for a frame.
    void WaitForWait(uint64_t count)
    {
        ASSERT_TRUE(Eventually([&] { return m_Breaker.GetFrameWaitCount() >= count; })) << count;
    }
    void Advance(uint64_t milliseconds)
    {
        m_Now += milliseconds;
        m_Breaker.ClockAdvanced();
    }
    // One frame of `milliseconds` that starts while the thread waits for its `wait`-th frame.
    void Frame(uint64_t milliseconds, uint64_t wait)
    {
        WaitForWait(wait);
        m_Breaker.SignalFrameStart();
        WaitForWait(wait + 1);
        Advance(milliseconds);
    }

    testsupport::AssertSink m_Asserts;
    std::atomic<uint64_t> m_Now{1000};
    FrameStallBreaker m_Breaker;
};

struct StallCase
{
    const char* m_Name;
    bool m_Debugger;
    bool m_BreakEnabled;
    uint64_t m_FrameMs;
    int32_t m_Breaks;
    bool m_ArmedAfter;
};

class FrameStallCases : public FrameStallBreakerTest, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(FrameStallCases, LongFrameBreaksOnceAndDisarms)
{
    const StallCase& c = GetParam();
    g_DebuggerAttached = c.m_Debugger;
    m_Breaker.SetBreakEnabled(c.m_BreakEnabled);
    m_Breaker.SetArmed(true);
    m_Breaker.Start();
    Frame(c.m_FrameMs, 1);
    if (c.m_ArmedAfter)
    {
        // A frame that did not stall lets the thread wait for the next one; so does a stall with
        // breaking off.
        if (c.m_FrameMs > FrameStallBreaker::k_DefaultMinFrameLengthMs)
            WaitForWait(3);
        else
            Frame(0, 2);
        EXPECT_TRUE(m_Breaker.IsArmed());
    }
    else
    {
        ASSERT_TRUE(Eventually([&] { return !m_Breaker.IsArmed(); }));
    }
    m_Breaker.Stop();
    EXPECT_FALSE(m_Breaker.IsRunning());
    EXPECT_EQ(g_Breaks.load(), c.m_Breaks);
    EXPECT_TRUE(m_Asserts.Contains("This is not implemented in Ostrin"));
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameStallCases,
                         ::testing::Values(StallCase{"StallUnderDebugger", true, true, 150, 1, false},
                                           StallCase{"StallWithoutDebugger", false, true, 150, 0, false},
                                           StallCase{"StallWithBreakingOff", true, false, 150, 0, true},
                                           StallCase{"ShortFrame", true, true, 50, 0, true},
                                           StallCase{"ExactlyTheMinimumStalls", true, true, 100, 1, false}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.m_Name; });

TEST_F(FrameStallBreakerTest, AfterABreakTheNextStallIsCaughtOnlyWhenArmedAgain)
{
    g_DebuggerAttached = true;
    m_Breaker.SetArmed(true);
    m_Breaker.Start();
    Frame(150, 1);
    ASSERT_TRUE(Eventually([&] { return !m_Breaker.IsArmed(); }));
    const uint64_t waits = m_Breaker.GetFrameWaitCount();
    // Disarmed: long frames go unnoticed and the thread does not wait for frames at all.
    m_Breaker.SignalFrameStart();
    Advance(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_Breaker.GetFrameWaitCount(), waits);
    EXPECT_EQ(g_Breaks.load(), 1);
    // Armed again: the pending frame start is taken, then the next stall breaks.
    m_Breaker.SetArmed(true);
    WaitForWait(waits + 2);
    Advance(150);
    ASSERT_TRUE(Eventually([&] { return !m_Breaker.IsArmed(); }));
    EXPECT_EQ(g_Breaks.load(), 2);
    m_Breaker.Stop();
}

TEST_F(FrameStallBreakerTest, StopsThroughItsFlagWhileWaitingInEitherState)
{
    // Disarmed: waiting for the arming.
    m_Breaker.Start();
    EXPECT_TRUE(m_Breaker.IsRunning());
    m_Breaker.Stop();
    EXPECT_FALSE(m_Breaker.IsRunning());
    // Armed: waiting for a frame on a clock that never moves.
    m_Breaker.SetArmed(true);
    m_Breaker.Start();
    WaitForWait(1);
    m_Breaker.Stop();
    EXPECT_FALSE(m_Breaker.IsRunning());
    EXPECT_EQ(g_Breaks.load(), 0);
    // Stopping again, and signalling without a thread, do nothing; it starts again.
    m_Breaker.Stop();
    m_Breaker.SignalFrameStart();
    m_Breaker.Start();
    EXPECT_TRUE(m_Breaker.IsRunning());
}

TEST(FrameStallBreakerSystemClock, RealFramesOfTheMinimumLengthDoNotStall)
{
    testsupport::AssertSink asserts;
    g_Breaks = 0;
    g_DebuggerAttached = true;
    FrameStallBreaker breaker;
    breaker.SetDebuggerHooks({&FakeAttached, &FakeBreak});
    breaker.SetMinFrameLength(2000);
    breaker.SetArmed(true);
    breaker.Start();
    for (int frame = 0; frame < 5; ++frame)
    {
        breaker.SignalFrameStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    breaker.Stop();
    EXPECT_TRUE(breaker.IsArmed());
    EXPECT_EQ(g_Breaks.load(), 0);
    // A stall on the real clock.
    breaker.SetMinFrameLength(20);
    breaker.Start();
    ASSERT_TRUE(Eventually([&] { return !breaker.IsArmed(); }));
    breaker.Stop();
    EXPECT_EQ(g_Breaks.load(), 1);
}

TEST(VTuneCommandTest, ArgumentsSetTheBreakerAndTheRepliesSayHow)
{
    struct Case
    {
        std::vector<std::string> m_Arguments;
        bool m_Running;
        std::vector<std::string> m_Replies;
    };
    // One breaker through the sequence, as a developer would type the commands.
    const std::vector<Case> cases = {
        {{}, false, {"VTune off.", "Vexa breaking on.", "VTune min frame length: 100"}},
        {{"on", "40", "off"}, true, {"VTune on.", "Vexa breaking off.", "VTune min frame length: 40"}},
        {{"arm"}, true, {"VTune on.", "Vexa breaking on.", "VTune min frame length: 40"}},
        {{"x", "0"}, true, {"VTune on.", "Vexa breaking on.", "VTune min frame length: 40"}},
        {{"x", "-5"}, true, {"VTune on.", "Vexa breaking on.", "VTune min frame length: 40"}},
        {{"x", "250ms", "on"}, true, {"VTune on.", "Vexa breaking on.", "VTune min frame length: 250"}},
        {{"off"}, false, {"VTune off.", "Vexa breaking on.", "VTune min frame length: 250"}},
        {{"other"}, false, {"VTune on.", "Vexa breaking on.", "VTune min frame length: 250"}},
    };
    testsupport::AssertSink asserts;
    FrameStallBreaker breaker;
    breaker.SetDebuggerHooks({&FakeAttached, &FakeBreak});
    for (const Case& c : cases)
    {
        std::string name;
        for (const std::string& argument : c.m_Arguments)
            name += argument + " ";
        SCOPED_TRACE(name);
        EXPECT_EQ(linuxplatform::VTuneChatCommand(breaker, c.m_Arguments), c.m_Replies);
        EXPECT_EQ(breaker.IsRunning(), c.m_Running);
    }
    breaker.Stop();
}
} // namespace
