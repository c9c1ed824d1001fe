#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Tests/BugReportTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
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

// The tests' quiet period between no-contact warning rounds (30 s in the client).
constexpr uint32_t k_QuietPeriodMs = 1000;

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
        watchdog::SetWarningQuietPeriod(k_QuietPeriodMs);
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("watchdog.log"));
    }
    void TearDown() override
    {
        watchdog::Shutdown();
        watchdog::SetThreadCallstackCapture(nullptr);
        watchdog::SetStuckReportSink(&watchdog::GetDefaultStuckReportSink());
        watchdog::SetEnabled(true);
        watchdog::SetWarningQuietPeriod(30000);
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
    // The alarm comes within the first quiet period, which holds the warning back.
    EXPECT_EQ(Logged("Stuck ("), 1u) << "the alarm line alone";
    EXPECT_EQ(Logged("Alarm! No contact for "), 1u);
}

// Read and written only through the atomic builtins, which are always inlined: a call
// (std::atomic::load is one in unoptimised sanitizer builds) could be interrupted before it sets
// up its frame, and a frame-pointer walk from there skips the spinning function the tests look for.
bool g_UnstickFlag = false;
void SetUnstick(bool value)
{
    __atomic_store_n(&g_UnstickFlag, value, __ATOMIC_RELAXED);
}

// Spins without calling anything, so that the interrupted frame chain leads through it.
__attribute__((noinline)) void SpinInsideWatchedWork()
{
    while (!__atomic_load_n(&g_UnstickFlag, __ATOMIC_RELAXED))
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
    SetUnstick(false);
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
    SetUnstick(true);
    stuck.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(m_Sink.m_ThreadId, stuckId.load());
    EXPECT_NE(m_Sink.m_Callstack.find("SpinInsideWatchedWork"), std::string::npos) << m_Sink.m_Callstack;
}

// The built-in report path end to end: the alarm's "ClientDeadlock" report reaches the server
// with the stuck thread's call stack, and the watcher says so on standard output.
TEST_F(WatchdogTest, DefaultSinkSendsClientDeadlockReportNamingTheStuckFunction)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds asynchronous signals until the target thread makes a call; "
                    "a spinning thread never receives the capture signal";
#endif
    watchdog::SetThreadCallstackCapture(nullptr);
    watchdog::SetStuckReportSink(&watchdog::GetDefaultStuckReportSink());
    const std::string out = m_Dir.File("request.bin");
    bugreporttest::LoopbackServer server(out, "--lifetime 30");
    ASSERT_NE(server.Port(), 0);
    SetBugReportServer(server.Address().c_str());
    SetUnstick(false);

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(watchdog::Start(10, 40, 120));
    std::thread stuck(
        []
        {
            watchdog::RegisterCurrentThread("Spinner");
            SpinInsideWatchedWork();
        });
    server.Wait(); // ends after the one request it takes
    SetUnstick(true);
    stuck.join();
    watchdog::Shutdown(); // joins the watcher: its lines are all out
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Sending automatic stuck report... \n  ...Done.\n");

    const std::string document = bugreporttest::RequestBody(testsupport::ReadWholeFile(out));
    ASSERT_FALSE(document.empty()) << "no report reached the server";
    EXPECT_EQ(bugreporttest::XmlLintErrors(document, m_Dir.Path()), "");
    EXPECT_EQ(bugreporttest::ElementText(document, "Type"), "ClientDeadlock");
    EXPECT_FALSE(bugreporttest::ElementText(document, "Email").has_value());
    const std::optional<std::string> id = bugreporttest::ElementText(document, "UniqueID");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos) << *id;
    const bugreporttest::Attachment callstack = bugreporttest::FindAttachment(document, "Callstack.txt");
    ASSERT_TRUE(callstack.found);
    EXPECT_NE(callstack.bytes.find("SpinInsideWatchedWork"), std::string::npos) << callstack.bytes;
    const bugreporttest::Attachment raw = bugreporttest::FindAttachment(document, "RawCallstack.txt");
    ASSERT_TRUE(raw.found);
    EXPECT_EQ(raw.bytes.find("\r\n"), 16u) << "16 hex digits a line: " << raw.bytes;
    const bugreporttest::Attachment dump = bugreporttest::FindAttachment(document, "MiniDump.dmp");
    ASSERT_TRUE(dump.found);
    EXPECT_EQ(dump.openTag, "<MiniDump.dmp mimeType=\"application/octetstream\">");
    EXPECT_EQ(dump.bytes.substr(0, 8), "PAVODMP1");
}

// What the built-in sink puts into the report, seen by the files callback (which then cancels,
// so nothing is uploaded).
std::string g_FilesDocument;
bool g_FilesCancel = false;

void RecordAndMaybeCancel(HTTPSubmit_c& report)
{
    EXPECT_FALSE(report.IsCancelled()) << "the flag is cleared before the callback";
    report.AddValue("FromFilesCallback", "%s", "yes");
    g_FilesDocument = bugreporttest::Document(report);
    report.SetCancelled(g_FilesCancel);
}

TEST_F(WatchdogTest, DefaultSinkBuildsTheReportAndHonoursTheCancelFlag)
{
    watchdog::StuckReportSink& sink = watchdog::GetDefaultStuckReportSink();
    const std::string longStack = std::string(9990, 'a') + "0123456789tail";
    uint8_t digest[16];
    for (uint8_t i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(i * 17);
    const watchdog::StuckReportContent content{"2024-01-02 03:04:05",  "Main", 42, longStack.c_str(),
                                               "00000000DEADBEEF\r\n", digest};
    SetBugReportFilesCallback(&RecordAndMaybeCancel);

    // Cancelled: Prepare says so and the report is dropped; without a dump file none is attached.
    g_FilesCancel = true;
    EXPECT_FALSE(sink.Prepare(content));
    EXPECT_FALSE(sink.Send()) << "nothing prepared, nothing sent";
    const std::string document = g_FilesDocument;
    EXPECT_EQ(bugreporttest::ElementText(document, "UniqueID"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(bugreporttest::ElementText(document, "Type"), "ClientDeadlock");
    EXPECT_FALSE(bugreporttest::ElementText(document, "Category").has_value()) << "no category element";
    EXPECT_FALSE(bugreporttest::ElementText(document, "Email").has_value());
    EXPECT_EQ(bugreporttest::ElementText(document, "FromFilesCallback"), "yes");
    EXPECT_FALSE(bugreporttest::FindAttachment(document, "MiniDump.dmp").found);
    // Longer than 10000 bytes: the head with the innermost frames is kept.
    const bugreporttest::Attachment cut = bugreporttest::FindAttachment(document, "Callstack-TRUNCATED-FROM-10004.txt");
    ASSERT_TRUE(cut.found) << document.substr(0, 2000);
    EXPECT_EQ(cut.bytes, longStack.substr(0, 10000));
    EXPECT_EQ(bugreporttest::FindAttachment(document, "RawCallstack.txt").bytes, "00000000DEADBEEF\r\n");

    // Kept, with the dump of the current state attached, and uploaded as it was built. The upload
    // runs on a detached thread: a child process makes it and ends with _exit, so that no end of
    // process races that thread's last steps.
    const std::string out = m_Dir.File("request.bin");
    const pid_t child = fork();
    if (child == 0)
    {
        g_FilesCancel = false;
        sink.WriteMiniDump();
        bugreporttest::LoopbackServer server(out, "--lifetime 30");
        SetBugReportServer(server.Address().c_str());
        const bool prepared = sink.Prepare(content);
        const bool started = sink.Send();
        server.Wait();
        _exit(prepared && started ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "prepared and the background upload started";
    const std::string uploaded = bugreporttest::RequestBody(testsupport::ReadWholeFile(out));
    EXPECT_EQ(bugreporttest::ElementText(uploaded, "FromFilesCallback"), "yes");
    EXPECT_EQ(bugreporttest::FindAttachment(uploaded, "MiniDump.dmp").openTag,
              "<MiniDump.dmp mimeType=\"application/octetstream\">");
    EXPECT_EQ(bugreporttest::FindAttachment(uploaded, "MiniDump.dmp").bytes.substr(0, 8), "PAVODMP1");
    SetBugReportFilesCallback(nullptr);
}

// A thread whose call stack cannot be captured (it does not answer the capture signal) fails the
// report, and the process ends with 12.
TEST_F(WatchdogTest, FailedRealCaptureEndsTheProcessWith12)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            watchdog::SetThreadCallstackCapture(nullptr);
            watchdog::Start(10, 40, 120);
            std::thread deaf(
                []
                {
                    sigset_t realTime;
                    sigemptyset(&realTime);
                    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
                        sigaddset(&realTime, signal);
                    pthread_sigmask(SIG_BLOCK, &realTime, nullptr);
                    watchdog::RegisterCurrentThread("Deaf");
                    for (;;)
                        std::this_thread::sleep_for(1s);
                });
            deaf.detach();
            std::this_thread::sleep_for(10s);
            _exit(0);
        },
        ::testing::ExitedWithCode(12), "");
}

TEST_F(WatchdogTest, ExemptOrPulsingThreadsRaiseNothing)
{
    // Limits far above the pulse interval: a loaded machine (sanitizers, parallel tests) may hold
    // the pulsing thread back for tens of milliseconds. The waiting thread stays exempt for twice
    // the warning limit.
    ASSERT_TRUE(watchdog::Start(10, 400, 1200));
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
        std::this_thread::sleep_for(800ms);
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
    std::this_thread::sleep_for(200ms); // many more rounds, all within the quiet period
    EXPECT_EQ(Logged("First ("), 1u);
    EXPECT_EQ(Logged("Second ("), 1u);
    EXPECT_EQ(m_Sink.Prepared(), 0);
}

TEST_F(WatchdogTest, NoWarningDuringTheFirstQuietPeriod)
{
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(watchdog::Start(10, 40, 100000));
    SilentThread silent("Silent", false);
    // Far beyond the warning limit, still inside the first quiet period (unless the machine held
    // this thread back for that long).
    std::this_thread::sleep_for(std::chrono::milliseconds(k_QuietPeriodMs / 2));
    const size_t early = Logged("No contact for");
    if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(k_QuietPeriodMs))
    {
        EXPECT_EQ(early, 0u);
    }
    EXPECT_TRUE(WaitFor([&] { return Logged("Silent (") == 1; }, 3000ms)) << "the warning comes once the period is over";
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
