#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A thread whose body is given by the test.
class FunctionThread : public Thread
{
public:
    explicit FunctionThread(std::function<uint32_t(FunctionThread&)> body) : m_Body(std::move(body)) {}
    ~FunctionThread() override { Stop(); }

protected:
    uint32_t ThreadFn() override { return m_Body(*this); }

private:
    std::function<uint32_t(FunctionThread&)> m_Body;
};

// The usual body: runs rounds until asked to stop, sleeping on the wake event in between.
uint32_t LoopUntilStopped(FunctionThread& self, std::atomic<int>& rounds, uint32_t waitMs)
{
    while (!self.IsStopRequested())
    {
        ++rounds;
        self.Wait(waitMs);
    }
    return 5;
}

void WaitUntil(const std::function<bool()>& condition)
{
    const auto start = Clock::now();
    while (!condition() && ElapsedMs(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

TEST(ThreadTest, NeverStartedThread)
{
    FunctionThread thread([](FunctionThread&) { return 0u; });
    thread.RequestStop();
    EXPECT_EQ(thread.GetFlags(), 0u) << "a stop request needs a started thread";
    EXPECT_EQ(thread.Stop(), -1);
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

TEST(ThreadTest, StopReturnsTheBodysResultAsExitCode)
{
    const struct
    {
        uint32_t result;
        int32_t exitCode;
    } cases[] = {{0u, 0}, {7u, 7}, {0xFFFFFFFEu, -2}, {0x7FFFFFFFu, 0x7FFFFFFF}};
    for (const auto& c : cases)
    {
        FunctionThread thread([&c](FunctionThread&) { return c.result; });
        ASSERT_TRUE(thread.Start(false));
        EXPECT_EQ(thread.Stop(), c.exitCode);
        EXPECT_EQ(thread.GetFlags(), 0u) << "running and stop bits are clear after the body";
        EXPECT_EQ(thread.Stop(), -1) << "the handle is gone after a stop";
    }
}

TEST(ThreadTest, StartTwiceIsRefusedUntilStopped)
{
    std::atomic<int> runs{0};
    std::atomic<int> rounds{0};
    FunctionThread thread(
        [&](FunctionThread& self)
        {
            ++runs;
            return LoopUntilStopped(self, rounds, 10000);
        });
    ASSERT_TRUE(thread.Start(true));
    EXPECT_FALSE(thread.Start(true));
    EXPECT_EQ(thread.Stop(), 5);
    ASSERT_TRUE(thread.Start(false)) << "a stopped thread may start again";
    EXPECT_EQ(thread.Stop(), 5);
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadTest, ARestartedBodyDoesNotInheritAnOldStopRequest)
{
    std::atomic<int> runs{0};
    std::atomic<int> stoppedAtEntry{0};
    FunctionThread thread(
        [&](FunctionThread& self)
        {
            if (self.IsStopRequested())
                ++stoppedAtEntry;
            ++runs;
            return 0u;
        });
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE(thread.Start(false));
        // The body ends by itself before the owner asks it to stop.
        WaitUntil([&] { return runs.load() == round + 1 && !thread.IsRunning(); });
        EXPECT_EQ(thread.Stop(), 0);
        EXPECT_FALSE(thread.IsStopRequested()) << "round " << round;
    }
    EXPECT_EQ(stoppedAtEntry.load(), 0);
}

TEST(ThreadTest, StopWakesABodyWaitingOnItsWakeEvent)
{
    std::atomic<int> rounds{0};
    FunctionThread thread([&](FunctionThread& self) { return LoopUntilStopped(self, rounds, 60000); });
    ASSERT_TRUE(thread.Start(true));
    EXPECT_EQ(thread.GetFlags() & (Thread::e_Running | Thread::e_HasWakeEvent),
              static_cast<uint32_t>(Thread::e_Running | Thread::e_HasWakeEvent));
    WaitUntil([&] { return rounds.load() > 0; });
    const auto start = Clock::now();
    EXPECT_EQ(thread.Stop(), 5);
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_EQ(thread.GetFlags(), 0u);
    EXPECT_FALSE(thread.IsCreated()) << "the wake event is closed by Stop";
}

TEST(ThreadTest, RequestStopWakesWithoutWaitingThenStopJoins)
{
    std::atomic<int> rounds{0};
    std::atomic<bool> release{false};
    FunctionThread thread(
        [&](FunctionThread& self)
        {
            const uint32_t code = LoopUntilStopped(self, rounds, 60000);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return code;
        });
    ASSERT_TRUE(thread.Start(true));
    WaitUntil([&] { return rounds.load() > 0; });
    const auto start = Clock::now();
    thread.RequestStop();
    EXPECT_LT(ElapsedMs(start), 1000) << "RequestStop does not wait for the body";
    EXPECT_TRUE(thread.IsStopRequested());
    EXPECT_EQ(thread.GetFlags() & Thread::e_HasWakeEvent, 0u);
    EXPECT_FALSE(thread.Wait(60000)) << "a closed wake event answers at once";
    release = true;
    EXPECT_EQ(thread.Stop(), 5);
    EXPECT_EQ(thread.GetFlags(), 0u);
}

TEST(ThreadTest, RegistryEntryLivesWhileTheBodyRuns)
{
    std::atomic<int> stage{0};
    std::string before;
    FunctionThread thread(
        [&](FunctionThread& self)
        {
            before = Thread::GetThreadName(GetCurrentThreadId());
            Thread::SetCurrentThreadName("Registry Probe Thread");
            stage = 1;
            while (!self.IsStopRequested())
                self.Wait(60000);
            return 0u;
        });
    ASSERT_TRUE(thread.Start(true));
    WaitUntil([&] { return stage.load() == 1; });
    const uint32_t id = thread.GetThreadId();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(before, "unnamed") << "the entry exists before the body names the thread";
    EXPECT_STREQ(Thread::GetThreadName(id), "Registry Probe Thread");
    const std::string comm = testsupport::ReadWholeFile("/proc/self/task/" + std::to_string(id) + "/comm");
    EXPECT_EQ(comm, "Registry Probe \n") << "the OS keeps 15 bytes";
    thread.Stop();
    EXPECT_STREQ(Thread::GetThreadName(id), "<unnamed thread>") << "the entry goes when the body returns";
}

namespace
{
std::atomic<bool> g_DetachedRelease{false};
std::atomic<bool> g_DetachedFinished{false};
std::atomic<uint32_t> g_DetachedId{0};

// Touches nothing of its object: the test destroys the object while the body runs.
class DetachedBodyThread : public Thread
{
protected:
    uint32_t ThreadFn() override
    {
        Thread::SetCurrentThreadName("Orphan");
        g_DetachedId = GetCurrentThreadId();
        while (!g_DetachedRelease.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_DetachedFinished = true;
        return 0;
    }
};
} // namespace

TEST(ThreadTest, DestroyingARunningThreadIsReportedAndTheObjectIsLeftAlone)
{
    testsupport::AssertSink sink;
    auto* thread = new DetachedBodyThread();
    ASSERT_TRUE(thread->Start(false));
    WaitUntil([] { return g_DetachedId.load() != 0; });
    delete thread;
    ASSERT_EQ(sink.Count(), 1u);
    const std::string expression = sink.Reports()[0].expression;
    EXPECT_EQ(expression.rfind("false\nThread 0x", 0), 0u) << expression;
    EXPECT_NE(expression.find(" (Orphan) is still running on destruction of Thread object. This will cause memory "
                              "corruption.\n"),
              std::string::npos)
        << expression;
    // The body ends after its object is gone; the thread entry must not write into the freed
    // object (the address sanitizer would stop here) and takes the registry entry away.
    g_DetachedRelease = true;
    WaitUntil([] { return g_DetachedFinished.load(); });
    WaitUntil([] { return std::string(Thread::GetThreadName(g_DetachedId.load())) == "<unnamed thread>"; });
    EXPECT_STREQ(Thread::GetThreadName(g_DetachedId.load()), "<unnamed thread>");
    EXPECT_EQ(sink.Count(), 1u);
}

namespace
{
class MasterThreadWarningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("thread.log"));
    }
    void TearDown() override
    {
        Thread::SetMasterThread(false);
        dbShutdown();
    }
    std::string Logged() const { return testsupport::ReadWholeFile(m_Dir.File("thread.log")); }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(MasterThreadWarningTest, SleepAndYieldWarnOnlyOnMasterThreads)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* warning;
    };
    const Case cases[] = {
        {"SleepMs(0)", [] { Thread::SleepMs(0); },
         "CODEWARNING: Main - Thread::SleepMs(0) is called on a master thread.\n"},
        {"SleepMs(3)", [] { Thread::SleepMs(3); },
         "CODEWARNING: Main - Thread::SleepMs(3) is called on a master thread.\n"},
        {"Yield", [] { Thread::Yield(); }, "CODEWARNING: Main - Thread::Yield() is called on a master thread.\n"},
    };
    EXPECT_FALSE(Thread::IsMasterThread()) << "threads are not master threads by default";
    for (const Case& c : cases)
    {
        Thread::SetMasterThread(false);
        c.call();
        EXPECT_EQ(Logged(), "") << c.name << " on an ordinary thread";

        Thread::SetMasterThread(true);
        const auto start = Clock::now();
        c.call();
        EXPECT_LT(ElapsedMs(start), 1000) << c.name << " still sleeps only as asked";
        const std::string logged = Logged();
        EXPECT_NE(logged.find(c.warning), std::string::npos) << c.name << ": " << logged;
        dbShutdown();
        dbInit(0x2, false);
        dbSetEnabled(true);
        std::remove(m_Dir.File("thread.log").c_str());
        ASSERT_TRUE(dbSetLogFile("thread.log"));
    }
    // The flag belongs to the thread that set it.
    Thread::SetMasterThread(true);
    bool otherIsMaster = true;
    std::thread([&] { otherIsMaster = Thread::IsMasterThread(); }).join();
    EXPECT_FALSE(otherIsMaster);
}

TEST(ThreadTest, SleepMsSleepsAtLeastTheGivenTime)
{
    const auto start = Clock::now();
    Thread::SleepMs(25);
    EXPECT_GE(ElapsedMs(start), 24);
}

TEST(ThreadTest, SetCurrentThreadNameIfUnnamedKeepsAnExistingName)
{
    std::string first;
    std::string second;
    std::thread(
        [&]
        {
            Thread::SetCurrentThreadNameIfUnnamed("First Name");
            first = Thread::GetCurrentThreadName();
            Thread::SetCurrentThreadNameIfUnnamed("Second Name");
            second = Thread::GetCurrentThreadName();
        })
        .join();
    EXPECT_EQ(first, "First Name");
    EXPECT_EQ(second, "First Name");
}

TEST(ThreadTest, ThreadLocalSlotValues)
{
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
    int value = 0;
    EXPECT_TRUE(SetThreadLocalValue(static_cast<uint32_t>(key), &value));
    EXPECT_EQ(pthread_getspecific(key), &value);
    void* otherValue = &value;
    std::thread([&] { otherValue = pthread_getspecific(key); }).join();
    EXPECT_EQ(otherValue, nullptr) << "the slot is per thread";
    pthread_key_delete(key);
    EXPECT_FALSE(SetThreadLocalValue(static_cast<uint32_t>(key) + 1000u, &value)) << "an unknown slot is refused";
}

TEST(ThreadDeathTest, TerminateCurrentProcessEndsWithTheCode)
{
    EXPECT_EXIT(TerminateCurrentProcess(12), ::testing::ExitedWithCode(12), "");
}
