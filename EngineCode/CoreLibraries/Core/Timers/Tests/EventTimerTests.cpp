#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A named timer that appends its name to a shared log when it fires and may run an action.
class LoggingTimer : public SignalTarget
{
public:
    LoggingTimer(std::string name, std::vector<std::string>& log, Variant userData = Variant())
        : m_Timer(userData), m_Name(std::move(name)), m_Log(log)
    {
        m_Timer.GetSignal().Connect(this, &LoggingTimer::OnFire);
    }

    void OnFire(EventTimer* timer, const Variant& userData)
    {
        EXPECT_EQ(timer, &m_Timer);
        m_LastUserData = userData;
        m_ActiveDuringCallback = timer->IsActive();
        m_Log.push_back(m_Name);
        if (m_Action)
            m_Action();
    }

    EventTimer m_Timer;
    std::string m_Name;
    std::vector<std::string>& m_Log;
    std::function<void()> m_Action;
    Variant m_LastUserData;
    bool m_ActiveDuringCallback = true;
};

class EventTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EventTimer::StopAll();
        SetClockMs(0);
    }
    void TearDown() override { EventTimer::StopAll(); }

    static void SetClockMs(int64_t ms) { DeltaTimer::GetInstance().SetTimeMs(ms); }
    static void PassAt(int64_t ms)
    {
        SetClockMs(ms);
        EventTimer::ProcessAll();
    }

    std::vector<std::string> m_Log;
};

constexpr int64_t k_Ms = 1000;

struct CatchUpCase
{
    int64_t firstPassMs;
    size_t expectedFires;
    int64_t expectedNextDueMs;
};

class EventTimerCatchUpTest : public EventTimerTest, public ::testing::WithParamInterface<CatchUpCase>
{
};

// A repeating 100 ms timer started at 0: late by less than one period it keeps its grid, one to
// four periods late it fires a second time in the same pass, five or more it skips ahead.
TEST_P(EventTimerCatchUpTest, RepeatingTimerCatchesUpFromItsPreviousDueTime)
{
    const CatchUpCase& c = GetParam();
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.Start(100 * k_Ms, false);
    PassAt(c.firstPassMs);
    EXPECT_EQ(m_Log.size(), c.expectedFires);
    EXPECT_TRUE(timer.m_Timer.IsActive());
    EXPECT_EQ(timer.m_Timer.GetRemaining(), (c.expectedNextDueMs - c.firstPassMs) * k_Ms);
}

INSTANTIATE_TEST_SUITE_P(Passes, EventTimerCatchUpTest,
                         ::testing::Values(CatchUpCase{99, 0, 100}, CatchUpCase{100, 1, 200}, CatchUpCase{150, 1, 200},
                                           CatchUpCase{250, 2, 300}, CatchUpCase{350, 2, 400}, CatchUpCase{599, 2, 600},
                                           CatchUpCase{600, 1, 700}, CatchUpCase{1150, 1, 1250}));

TEST_F(EventTimerTest, RepeatingTimerKeepsItsGridOverManyFrames)
{
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.Start(100 * k_Ms, false);
    // Frames of 30 ms: firing late by up to 29 ms must not shift later due times.
    for (int64_t ms = 30; ms <= 990; ms += 30)
        PassAt(ms);
    EXPECT_EQ(m_Log.size(), 9u);
    EXPECT_EQ(timer.m_Timer.GetRemaining(), (1000 - 990) * k_Ms);
}

TEST_F(EventTimerTest, StartWithoutPositiveIntervalLeavesTheTimerIdle)
{
    for (int64_t interval : {int64_t(0), int64_t(-1), INT64_MIN})
    {
        LoggingTimer timer("t", m_Log);
        timer.m_Timer.StartEveryFrame(false);
        timer.m_Timer.Start(interval, false);
        EXPECT_FALSE(timer.m_Timer.IsActive()) << interval;
        EXPECT_EQ(timer.m_Timer.GetRemaining(), 0);
        PassAt(10);
    }
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(EventTimerTest, HugeIntervalNeverWrapsIntoThePast)
{
    SetClockMs(5);
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.Start(INT64_MAX, false);
    PassAt(10);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_GT(timer.m_Timer.GetRemaining(), 0);
}

TEST_F(EventTimerTest, SingleShotTimedTimerFiresOnceAndGoesIdle)
{
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.Start(50 * k_Ms, true);
    PassAt(40);
    EXPECT_TRUE(m_Log.empty());
    PassAt(500);
    PassAt(1000);
    EXPECT_EQ(m_Log.size(), 1u);
    EXPECT_FALSE(timer.m_ActiveDuringCallback);
    EXPECT_FALSE(timer.m_Timer.IsActive());
}

TEST_F(EventTimerTest, OrderEveryFrameFirstThenTimedByDueTimeThenStartOrder)
{
    LoggingTimer late("late", m_Log), sameA("sameA", m_Log), sameB("sameB", m_Log), frameA("frameA", m_Log),
        frameB("frameB", m_Log), early("early", m_Log);
    late.m_Timer.Start(30 * k_Ms, true);
    sameA.m_Timer.Start(20 * k_Ms, true);
    sameB.m_Timer.Start(20 * k_Ms, true);
    frameA.m_Timer.StartEveryFrame(true);
    early.m_Timer.Start(10 * k_Ms, true);
    frameB.m_Timer.StartEveryFrame(true);
    PassAt(100);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"frameA", "frameB", "early", "sameA", "sameB", "late"}));
}

TEST_F(EventTimerTest, SingleShotEveryFrameTimerIsIdleInItsCallbackAndMayRestart)
{
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.StartEveryFrame(true);
    PassAt(1);
    PassAt(2);
    EXPECT_EQ(m_Log.size(), 1u);
    EXPECT_FALSE(timer.m_ActiveDuringCallback);

    timer.m_Action = [&] { timer.m_Timer.StartEveryFrame(true); };
    timer.m_Timer.StartEveryFrame(true);
    PassAt(3);
    PassAt(4);
    EXPECT_EQ(m_Log.size(), 3u);
    EXPECT_TRUE(timer.m_Timer.IsActive());
}

TEST_F(EventTimerTest, StoppingTheNextEveryFrameTimerInsideACallbackSkipsIt)
{
    LoggingTimer a("a", m_Log), b("b", m_Log), c("c", m_Log);
    a.m_Timer.StartEveryFrame(false);
    b.m_Timer.StartEveryFrame(false);
    c.m_Timer.StartEveryFrame(false);
    a.m_Action = [&] { b.m_Timer.Stop(); };
    PassAt(1);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "c"}));
}

TEST_F(EventTimerTest, DestroyingTheNextEveryFrameTimerInsideACallbackSkipsIt)
{
    auto b = std::make_unique<LoggingTimer>("b", m_Log);
    LoggingTimer a("a", m_Log), c("c", m_Log);
    a.m_Timer.StartEveryFrame(false);
    b->m_Timer.StartEveryFrame(false);
    c.m_Timer.StartEveryFrame(false);
    a.m_Action = [&] { b.reset(); };
    PassAt(1);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "c"}));
}

TEST_F(EventTimerTest, TimerDestroyedByItsOwnCallbackIsNotTouchedAgain)
{
    auto self = std::make_unique<LoggingTimer>("self", m_Log);
    LoggingTimer after("after", m_Log);
    self->m_Timer.Start(10 * k_Ms, false);
    after.m_Timer.Start(10 * k_Ms, false);
    self->m_Action = [&] { self.reset(); };
    PassAt(10);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"self", "after"}));
    PassAt(20);
    EXPECT_EQ(m_Log.size(), 3u);
}

TEST_F(EventTimerTest, TimersAppendedDuringTheWalkFireInTheSamePass)
{
    LoggingTimer a("a", m_Log), z("z", m_Log), b("b", m_Log);
    a.m_Timer.StartEveryFrame(true);
    z.m_Timer.StartEveryFrame(true);
    a.m_Action = [&] { b.m_Timer.StartEveryFrame(true); };
    PassAt(1);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "z", "b"}));
}

TEST_F(EventTimerTest, TimersRestartingThemselvesFireOncePerPass)
{
    LoggingTimer a("a", m_Log), b("b", m_Log);
    a.m_Timer.StartEveryFrame(true);
    b.m_Timer.StartEveryFrame(true);
    a.m_Action = [&] { a.m_Timer.StartEveryFrame(true); };
    b.m_Action = [&] { b.m_Timer.StartEveryFrame(true); };
    // Each re-enters behind the other; the pass must still end, each having fired once.
    PassAt(1);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "b"}));
    m_Log.clear();
    PassAt(2);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(a.m_Timer.IsActive() && b.m_Timer.IsActive());
}

TEST_F(EventTimerTest, StartEveryFrameOnAListedTimerKeepsItsPlace)
{
    LoggingTimer a("a", m_Log), b("b", m_Log);
    a.m_Timer.StartEveryFrame(false);
    b.m_Timer.StartEveryFrame(false);
    a.m_Timer.StartEveryFrame(true);
    PassAt(1);
    PassAt(2);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(EventTimerTest, RepeatingTimerStoppedByItsCallbackLeavesTheSchedule)
{
    LoggingTimer timer("t", m_Log);
    timer.m_Action = [&] { timer.m_Timer.Stop(); };
    timer.m_Timer.Start(100 * k_Ms, false);
    // 250 ms late would fire twice; the stop inside the first call removes the re-armed entry.
    PassAt(250);
    PassAt(1000);
    EXPECT_EQ(m_Log.size(), 1u);
    EXPECT_FALSE(timer.m_Timer.IsActive());
}

TEST_F(EventTimerTest, RestartMovesATimerBetweenTheTwoSchedules)
{
    LoggingTimer timer("t", m_Log);
    timer.m_Timer.StartEveryFrame(false);
    timer.m_Timer.Start(100 * k_Ms, false);
    EXPECT_EQ(timer.m_Timer.GetInterval(), 100 * k_Ms);
    PassAt(50);
    EXPECT_TRUE(m_Log.empty());
    timer.m_Timer.StartEveryFrame(false);
    PassAt(200);
    EXPECT_EQ(m_Log.size(), 1u);
    EXPECT_EQ(timer.m_Timer.GetRemaining(), 0);
}

TEST_F(EventTimerTest, SlotsOfEveryArityReceiveTheTimerAndUserData)
{
    struct Receiver : SignalTarget
    {
        void None() { ++calls; }
        void First(EventTimer* t) { timers.push_back(t); }
        void Both(EventTimer* t, const Variant& v)
        {
            timers.push_back(t);
            values.push_back(v.GetInt32());
        }
        int calls = 0;
        std::vector<EventTimer*> timers;
        std::vector<int32_t> values;
    } receiver;
    EventTimer timer(Variant(int32_t(42)));
    timer.GetSignal().Connect(&receiver, &Receiver::None);
    timer.GetSignal().Connect(&receiver, &Receiver::First);
    timer.GetSignal().Connect(&receiver, &Receiver::Both);
    timer.StartEveryFrame(true);
    PassAt(1);
    EXPECT_EQ(receiver.calls, 1);
    EXPECT_EQ(receiver.timers, (std::vector<EventTimer*>{&timer, &timer}));
    EXPECT_EQ(receiver.values, (std::vector<int32_t>{42}));
}

TEST_F(EventTimerTest, PreProcessSignalRunsBeforeAnyTimer)
{
    struct Listener : SignalTarget
    {
        explicit Listener(std::vector<std::string>& log) : m_Log(log) {}
        void OnPass() { m_Log.push_back("pre"); }
        std::vector<std::string>& m_Log;
    } listener(m_Log);
    EventTimer::GetPreProcessSignal().Connect(&listener, &Listener::OnPass);
    LoggingTimer frame("frame", m_Log), timed("timed", m_Log);
    frame.m_Timer.StartEveryFrame(true);
    timed.m_Timer.Start(1, true);
    PassAt(1);
    EventTimer::GetPreProcessSignal().Disconnect(&listener, &Listener::OnPass);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"pre", "frame", "timed"}));
}

TEST_F(EventTimerTest, StopAllIdlesEveryTimer)
{
    LoggingTimer a("a", m_Log), b("b", m_Log), c("c", m_Log);
    a.m_Timer.StartEveryFrame(false);
    b.m_Timer.Start(5 * k_Ms, false);
    c.m_Timer.Start(5 * k_Ms, false);
    EventTimer::StopAll();
    EXPECT_FALSE(a.m_Timer.IsActive() || b.m_Timer.IsActive() || c.m_Timer.IsActive());
    PassAt(100);
    EXPECT_TRUE(m_Log.empty());
}

TEST_F(EventTimerTest, UseFromAnotherThreadIsReportedAndTheCallGoesOn)
{
    EventTimer::CheckThread(); // the test thread owns the schedule from here on
    testsupport::AssertSink sink;
    EventTimer timer;
    std::thread other([&] { timer.Start(10 * k_Ms, true); });
    other.join();
    ASSERT_EQ(sink.Count(), 2u); // the stop inside Start and the start itself
    const testsupport::AssertReport report = sink.Reports()[0];
    EXPECT_EQ(report.file, "EngineCode/CoreLibraries/Core/Timers/EventTimer");
    EXPECT_EQ(report.line, 32);
    EXPECT_EQ(report.expression.rfind("(accessorThread == Thread::GetCurrentThreadID())\nEventTimer accessed from "
                                      "different threads! Initial thread ID = ",
                                      0),
              0u);
    EXPECT_TRUE(timer.IsActive());
    sink.Clear();
    timer.Stop();
    EXPECT_EQ(sink.Count(), 0u);
}
} // namespace
