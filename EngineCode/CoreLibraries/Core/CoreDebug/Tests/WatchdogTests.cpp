#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Records what the alarm hands over; the answers of Prepare and Send are chosen per test.
class RecordingSink : public watchdog::StuckReportSink
{
public:
    bool Prepare(const watchdog::StuckReportContent& content) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Prepared;
        m_ThreadName = content.m_ThreadName;
        m_ThreadId = content.m_ThreadId;
        m_Callstack = content.m_Callstack;
        return m_PrepareAnswer;
    }
    bool Send() override
    {
        ++m_Sent;
        return m_SendAnswer;
    }
    int Prepared()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Prepared;
    }

    std::mutex m_Lock;
    int m_Prepared = 0;
    std::atomic<int> m_Sent{0};
    std::string m_ThreadName;
    uint32_t m_ThreadId = 0;
    std::string m_Callstack;
    bool m_PrepareAnswer = true;
    bool m_SendAnswer = true;
};

std::atomic<uint32_t> g_CapturedThread{0};
uint32_t g_CaptureFrames = 1;

// Stands in for the cross-thread capture: remembers whom it was asked about.
uint32_t FakeCapture(uint32_t threadId, char* text, uint32_t textSize, char* raw, uint32_t rawSize, uint8_t* digest)
{
    g_CapturedThread = threadId;
    std::snprintf(text, textSize, "frames of %u", threadId);
    std::snprintf(raw, rawSize, "0000000000001234");
    std::memset(digest, 0xAB, 16);
    return g_CaptureFrames;
}

// A thread that registers under `name` and then stays silent (or waiting) until released.
class SilentThread
{
public:
    SilentThread(const char* name, bool markWaiting) : m_Name(name)
    {
        m_Thread = std::thread(
            [this, markWaiting]
            {
                watchdog::RegisterCurrentThread(m_Name);
                m_Id = GetCurrentThreadId();
                if (markWaiting)
                    watchdog::SetWaiting(true);
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Ready = true;
                m_Changed.notify_all();
                m_Changed.wait(lock, [this] { return m_Release; });
                if (markWaiting)
                    watchdog::SetWaiting(false);
            });
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Changed.wait(lock, [this] { return m_Ready; });
    }
    ~SilentThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Release = true;
        }
        m_Changed.notify_all();
        m_Thread.join();
    }
    uint32_t Id() const { return m_Id; }

private:
    const char* m_Name;
    std::thread m_Thread;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Ready = false;
    bool m_Release = false;
    std::atomic<uint32_t> m_Id{0};
};

template <typename Predicate> bool WaitFor(Predicate predicate, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (predicate())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return predicate();
}

class WatchdogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_CapturedThread = 0;
        g_CaptureFrames = 1;
        watchdog::SetEnabled(true);
        watchdog::SetThreadCallstackCapture(&FakeCapture);
        watchdog::SetStuckReportSink(&m_Sink);
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("watchdog.log"));
    }
    void TearDown() override
    {
        watchdog::Shutdown();
        watchdog::SetThreadCallstackCapture(nullptr);
        watchdog::SetStuckReportSink(nullptr);
        watchdog::SetEnabled(true);
        dbShutdown();
    }
    size_t Logged(const std::string& text) const
    {
        const std::string log = testsupport::ReadWholeFile(m_Dir.File("watchdog.log"));
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
    RecordingSink m_Sink;
};

TEST_F(WatchdogTest, SilentThreadRaisesOneReportNamingIt)
{
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    SilentThread stuck("Stuck", false);
    ASSERT_TRUE(WaitFor([&] { return m_Sink.m_Sent.load() > 0; }, 3000ms));
    std::this_thread::sleep_for(300ms); // the watcher stops after its alarm: no second report
    EXPECT_EQ(m_Sink.Prepared(), 1);
    EXPECT_EQ(m_Sink.m_Sent.load(), 1);
    EXPECT_EQ(m_Sink.m_ThreadName, "Stuck");
    EXPECT_EQ(m_Sink.m_ThreadId, stuck.Id());
    EXPECT_EQ(g_CapturedThread.load(), stuck.Id());
    EXPECT_EQ(Logged("Stuck ("), 2u) << "one warning and one alarm line";
    EXPECT_EQ(Logged("Alarm! No contact for "), 1u);
}

std::atomic<bool> g_Unstick{false};

// Spins without calling anything, so that the interrupted frame chain leads through it.
__attribute__((noinline)) void SpinInsideWatchedWork()
{
    while (!g_Unstick.load(std::memory_order_relaxed))
        asm volatile("" ::: "memory");
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
}

TEST_F(WatchdogTest, RealCaptureNamesTheStuckFunction)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds asynchronous signals until the target thread makes a call; "
                    "a spinning thread never receives the capture signal";
#endif
    watchdog::SetThreadCallstackCapture(nullptr);
    g_Unstick = false;
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    std::atomic<uint32_t> stuckId{0};
    std::thread stuck(
        [&]
        {
            watchdog::RegisterCurrentThread("Spinner");
            stuckId = GetCurrentThreadId();
            SpinInsideWatchedWork();
        });
    const bool reported = WaitFor([&] { return m_Sink.m_Sent.load() > 0; }, 3000ms);
    g_Unstick = true;
    stuck.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(m_Sink.m_ThreadId, stuckId.load());
    EXPECT_NE(m_Sink.m_Callstack.find("SpinInsideWatchedWork"), std::string::npos) << m_Sink.m_Callstack;
}

TEST_F(WatchdogTest, ExemptOrPulsingThreadsRaiseNothing)
{
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    {
        SilentThread waiting("Waiting", true);
        std::atomic<bool> stop{false};
        std::thread pulsing(
            [&]
            {
                watchdog::RegisterCurrentThread("Pulsing");
                while (!stop)
                {
                    watchdog::Pulse();
                    std::this_thread::sleep_for(5ms);
                }
            });
        std::this_thread::sleep_for(400ms);
        stop = true;
        pulsing.join();
    }
    // After its wait the first thread's silence started again at 0; it has ended since.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(m_Sink.Prepared(), 0);
    EXPECT_EQ(Logged("No contact for"), 0u);
}

TEST_F(WatchdogTest, WaitEndRestartsSilenceAtZero)
{
    ASSERT_TRUE(watchdog::Start(10, 1000, 300));
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            watchdog::RegisterCurrentThread("Loader");
            watchdog::SetWaiting(true);
            std::this_thread::sleep_for(400ms);
            watchdog::SetWaiting(false);
            std::this_thread::sleep_for(150ms); // well under the alarm limit after the wait
            watchdog::UnregisterCurrentThread();
            done = true;
        });
    worker.join();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_Sink.Prepared(), 0);
}

TEST_F(WatchdogTest, OffSwitchSilencesAndRestartsTheClocks)
{
    watchdog::SetEnabled(false);
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    SilentThread stuck("Paused", false);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(m_Sink.Prepared(), 0);
    watchdog::SetEnabled(true);
    std::this_thread::sleep_for(60ms); // below the alarm limit counted from the switch
    EXPECT_EQ(m_Sink.Prepared(), 0);
    EXPECT_TRUE(WaitFor([&] { return m_Sink.Prepared() == 1; }, 3000ms)) << "back on, the silence counts again";
}

TEST_F(WatchdogTest, TwoSilentThreadsWarnInOneRoundOnly)
{
    // Switched on after both registered, their silence starts at the same instant.
    watchdog::SetEnabled(false);
    ASSERT_TRUE(watchdog::Start(10, 40, 100000));
    SilentThread first("First", false);
    SilentThread second("Second", false);
    watchdog::SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return Logged("No contact for") >= 2; }, 3000ms));
    std::this_thread::sleep_for(200ms); // many more rounds, all within the 30 s quiet period
    EXPECT_EQ(Logged("First ("), 1u);
    EXPECT_EQ(Logged("Second ("), 1u);
    EXPECT_EQ(m_Sink.Prepared(), 0);
}

TEST_F(WatchdogTest, StartTwiceIsReportedAndRefused)
{
    testsupport::AssertSink asserts;
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    EXPECT_FALSE(watchdog::Start(10, 40, 120));
    EXPECT_EQ(asserts.CountContaining("g_dog == nullptr"), 1u);
}

TEST_F(WatchdogTest, FullTableIsReportedAndEndedThreadsFreeTheirSlots)
{
    testsupport::AssertSink asserts;
    ASSERT_TRUE(watchdog::Start(1000, 100000, 100000));
    std::vector<std::unique_ptr<SilentThread>> threads;
    for (int index = 0; index < watchdog::g_MaxThreadCount; ++index)
        threads.push_back(std::make_unique<SilentThread>("Filler", false));
    EXPECT_EQ(asserts.Count(), 0u);
    threads.push_back(std::make_unique<SilentThread>("OneTooMany", false));
    EXPECT_EQ(asserts.CountContaining("Watchdog out of space, must increase g_MaxThreadCount."), 1u);
    threads.pop_back();
    threads.erase(threads.begin()); // its slot is freed as the thread ends
    threads.push_back(std::make_unique<SilentThread>("Replacement", false));
    EXPECT_EQ(asserts.Count(), 1u);
}

// How each way the report can go ends the process: reports that cannot be made exit with 12.
struct AlarmOutcomeCase
{
    const char* name;
    uint32_t frames;
    bool installSink;
    bool prepareAnswer;
    bool sendAnswer;
    int exitCode;
};

class WatchdogAlarmOutcome : public WatchdogTest, public ::testing::WithParamInterface<AlarmOutcomeCase>
{
};

TEST_P(WatchdogAlarmOutcome, ExitCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const AlarmOutcomeCase& c = GetParam();
    EXPECT_EXIT(
        {
            g_CaptureFrames = c.frames;
            m_Sink.m_PrepareAnswer = c.prepareAnswer;
            m_Sink.m_SendAnswer = c.sendAnswer;
            watchdog::SetStuckReportSink(c.installSink ? &m_Sink : nullptr);
            watchdog::Start(10, 40, 120);
            SilentThread stuck("Stuck", false);
            WaitFor([&] { return m_Sink.Prepared() > 0; }, 3000ms);
            std::this_thread::sleep_for(100ms);
            // Joins the watcher, whose thread has ended after the alarm.
            watchdog::Shutdown();
            _exit(0);
        },
        ::testing::ExitedWithCode(c.exitCode), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchdogAlarmOutcome,
                         ::testing::Values(AlarmOutcomeCase{"Sent", 1, true, true, true, 0},
                                           AlarmOutcomeCase{"CancelledByFilesCallback", 1, true, false, true, 0},
                                           AlarmOutcomeCase{"UploadFailed", 1, true, true, false, 12},
                                           AlarmOutcomeCase{"NothingCaptured", 0, true, true, true, 12},
                                           AlarmOutcomeCase{"NoReportPath", 1, false, true, true, 12}),
                         [](const ::testing::TestParamInfo<AlarmOutcomeCase>& info) { return info.param.name; });

// The status file's bytes for each code, and what reading foreign contents gives.
struct StatusCase
{
    const char* name;
    int32_t code;
    std::string bytes;
    int32_t readBack;
};

class ClientStatusFile : public ::testing::TestWithParam<StatusCase>
{
protected:
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

TEST_P(ClientStatusFile, WriteAndRead)
{
    const StatusCase& c = GetParam();
    WriteClientStatus(c.code);
    EXPECT_EQ(testsupport::ReadWholeFile(m_Dir.File("status.bin")), c.bytes);
    EXPECT_EQ(ReadClientStatus(), c.readBack);
    DeleteClientStatus();
    EXPECT_EQ(ReadClientStatus(), 0) << "missing file";
}

INSTANTIATE_TEST_SUITE_P(Codes, ClientStatusFile,
                         ::testing::Values(StatusCase{"Nothing", 0, std::string(1, '\0'), 0},
                                           StatusCase{"Crashed", 2, std::string("Crashed") + '\0', 2},
                                           StatusCase{"Broken", 3, std::string("Broken") + '\0', 3},
                                           StatusCase{"Unpatched", 4, std::string("Unpatched") + '\0', 4},
                                           StatusCase{"UnknownCode", 7, std::string(1, '\0'), 0}),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(ClientStatusFileForeign, OtherContentsReadAsNothing)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd{dir.Path()};
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {std::string("crashed") + '\0', 0},
        {std::string("CrashedX") + '\0', 0},
        {std::string("Broken"), 3},
        {std::string("Cra") + '\0' + "shed", 0},
        {std::string("Unpatched") + '\0' + "tail", 4},
    };
    for (const auto& [bytes, expected] : cases)
    {
        FILE* file = std::fopen("status.bin", "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        EXPECT_EQ(ReadClientStatus(), expected) << bytes;
    }
    EXPECT_STREQ(GetClientStatusFileName(), "Status.bin");
}
} // namespace
