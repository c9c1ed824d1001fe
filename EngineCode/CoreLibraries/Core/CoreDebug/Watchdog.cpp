#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace watchdog
{
namespace
{
struct ThreadRegistrar
{
    std::atomic<const char*> m_Name{nullptr}; // null: free slot
    std::atomic<int32_t> m_Waiting{0};        // exempt while above 0
    std::atomic<uint32_t> m_LastContact{0};   // ms since the time base
    std::atomic<uint32_t> m_ThreadId{0};
};

class WatcherThread;

// The one watchdog state. Static storage: a thread that pulses after Shutdown writes to a
// slot nobody reads instead of to freed memory.
struct WatchdogState
{
    ThreadRegistrar m_Slots[g_MaxThreadCount];
    WatcherThread* m_Watcher = nullptr;
    Mutex m_Lock;
    uint32_t m_CheckInterval = 0;
    uint32_t m_WarningLimit = 0;
    uint32_t m_AlarmLimit = 0;
    uint64_t m_TimeBaseUs = 0;
    // Bumped by every Start, so that a registration made under an earlier run is recognised as
    // stale instead of touching a slot that may belong to another thread now.
    std::atomic<uint32_t> m_Generation{0};
    std::atomic<bool> m_Initialised{false};
    std::atomic<bool> m_Enabled{true};
    std::atomic<bool> m_ResetContacts{false};
};

WatchdogState g_State;
// Time of the last no-contact warning round (ms since the time base). Starting at 0, it also
// holds the warnings back for the first quiet period after Start.
uint32_t g_LastWarningTime = 0;
std::atomic<uint32_t> g_WarningQuietPeriod{30000};

// The built-in capture: interrupt the thread, symbolise its frames and name them by digest.
uint32_t CaptureSilentThread(uint32_t threadId, char* text, uint32_t textSize, char* raw, uint32_t rawSize,
                             uint8_t* digest)
{
    void* frames[64];
    const uint32_t count = CaptureThreadCallStack(static_cast<pid_t>(threadId), frames, 64);
    if (count == 0)
        return 0;
    Callstack::Initialize();
    FormatCallstack(text, textSize, frames, count, false);
    FormatCallstack(raw, rawSize, frames, count, true);
    const MD5Digest named = CallstackDigest(frames, count);
    std::memcpy(digest, named.Data(), MD5Digest::k_Size);
    return count;
}

constexpr const char* k_MiniDumpName = "MiniDump.dmp";
constexpr uint32_t k_MiniDumpLimit = 921600;
constexpr uint32_t k_CallstackLimit = 10000;

// The "ClientDeadlock" bug report. Used by the watcher thread only, one alarm at a time.
class BugReportSink : public StuckReportSink
{
public:
    bool Prepare(const StuckReportContent& content) override
    {
        MD5Digest digest;
        std::memcpy(digest.Data(), content.m_Digest, MD5Digest::k_Size);
        HTTPSubmit_c* report = CreateAsyncBugReportFromDigest(digest, nullptr, "ClientDeadlock", nullptr);
        // A missing dump (written under a debugger, or not at all) leaves the report without it.
        report->AttachFile(k_MiniDumpName, k_MiniDumpLimit, "application/octetstream", false, nullptr);
        // The innermost frames come first: a cut stack keeps them.
        report->AttachText(content.m_Callstack, "Callstack.txt", false, k_CallstackLimit, nullptr);
        report->AttachText(content.m_RawCallstack, "RawCallstack.txt", false, k_CallstackLimit, nullptr);
        if (BugReportFilesCallback files = GetBugReportFilesCallback())
        {
            report->SetCancelled(false);
            files(*report);
            if (report->IsCancelled())
            {
                delete report;
                return false;
            }
        }
        m_Report = report;
        return true;
    }

    bool Send() override
    {
        HTTPSubmit_c* report = m_Report;
        m_Report = nullptr;
        // Asynchronous: the upload thread owns and deletes the report from here.
        return report != nullptr && report->Send() == e_BugReportSent;
    }

    void WriteMiniDump() override { WriteMiniDumpHere(); }

private:
    HTTPSubmit_c* m_Report = nullptr;
};

BugReportSink g_DefaultSink;

ThreadCallstackCapture g_Capture = &CaptureSilentThread;
StuckReportSink* g_Sink = &g_DefaultSink;

uint64_t NowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

uint32_t NowMs()
{
    return static_cast<uint32_t>((NowUs() - g_State.m_TimeBaseUs) / 1000u);
}
// The calling thread's registration: slot index and the run it was made in. Its destructor
// frees the slot when the thread ends.
struct ThreadRegistration
{
    int32_t m_Slot = -1;
    uint32_t m_Generation = 0;

    ThreadRegistrar* Get() const
    {
        if (m_Slot < 0 || m_Generation != g_State.m_Generation.load(std::memory_order_acquire))
            return nullptr;
        return &g_State.m_Slots[m_Slot];
    }

    void Release()
    {
        if (ThreadRegistrar* slot = Get(); slot != nullptr && g_State.m_Initialised.load(std::memory_order_acquire))
        {
            ScopedLock lock(g_State.m_Lock);
            slot->m_Name.store(nullptr, std::memory_order_release);
        }
        m_Slot = -1;
    }

    ~ThreadRegistration() { Release(); }
};

thread_local ThreadRegistration t_Registration;

void ResetAllContacts(uint32_t now)
{
    for (ThreadRegistrar& slot : g_State.m_Slots)
    {
        if (slot.m_Name.load(std::memory_order_acquire) != nullptr)
            slot.m_LastContact.store(now, std::memory_order_release);
    }
}

double Seconds(uint32_t milliseconds)
{
    return static_cast<double>(milliseconds) / 1000.0;
}

// The automatic stuck report for one slot; true when it was made (sent, or cancelled by the
// report-files callback).
bool SendStuckReport(const char* name, uint32_t threadId)
{
    char timeText[1024];
    const time_t wallClock = std::time(nullptr);
    tm local{};
    localtime_r(&wallClock, &local);
    std::strftime(timeText, sizeof(timeText), "%Y-%m-%d %H:%M:%S", &local);

    static char s_Callstack[32768];
    static char s_RawCallstack[1024];
    uint8_t digest[16] = {};
    s_Callstack[0] = '\0';
    s_RawCallstack[0] = '\0';
    const uint32_t frames = g_Capture != nullptr ? g_Capture(threadId, s_Callstack, sizeof(s_Callstack), s_RawCallstack,
                                                             sizeof(s_RawCallstack), digest)
                                                 : 0;
    if (frames == 0)
        return false;

    std::fflush(nullptr);
    if (g_Sink == nullptr)
        return false;
    if (!IsDebuggerAttached())
        g_Sink->WriteMiniDump();

    const StuckReportContent content{timeText, name, threadId, s_Callstack, s_RawCallstack, digest};
    if (!g_Sink->Prepare(content))
    {
        std::printf("Not sending automatic stuck report: Cancelled by Error_n::AddFilesToBugReport client.\n");
        return true;
    }
    std::printf("Sending automatic stuck report... \n");
    const bool sent = g_Sink->Send();
    std::printf(sent ? "  ...Done.\n" : " ...Failed!\n");
    std::fflush(stdout);
    return sent;
}

class WatcherThread : public Thread
{
public:
    bool m_Alarmed = false;

protected:
    uint32_t ThreadFn() override;

private:
    void Check(uint32_t now);
    void Alarm(ThreadRegistrar& slot, uint32_t silence);
};

uint32_t WatcherThread::ThreadFn()
{
    Thread::SetCurrentThreadName("Watchdog");
    uint32_t previous = NowMs();
    {
        ScopedLock lock(g_State.m_Lock);
        ResetAllContacts(previous);
    }
    while (!IsStopRequested())
    {
        if (Wait(g_State.m_CheckInterval) || IsStopRequested())
            break;
        const uint32_t now = NowMs();
        if (now - previous <= g_State.m_WarningLimit)
        {
            Check(now);
        }
        else
        {
            // The watcher itself did not run for longer than the warning limit (a suspended
            // machine, an overloaded one): nobody is to blame for the gap.
            dbPrintf(IsDebuggerAttached() ? dbINFO2 : dbCODEERROR, CodeName::WatchDog,
                     "Too long since last pulse check: %.3f seconds > %.3f seconds. Thread starvation!",
                     Seconds(now - previous), Seconds(g_State.m_WarningLimit));
            ScopedLock lock(g_State.m_Lock);
            ResetAllContacts(now);
        }
        previous = now;
    }
    return 0;
}

void WatcherThread::Check(uint32_t now)
{
    ScopedLock lock(g_State.m_Lock);
    if (!g_State.m_Enabled.load(std::memory_order_acquire))
        return;
    if (g_State.m_ResetContacts.exchange(false))
    {
        ResetAllContacts(now);
        return;
    }
    const bool quiet = g_LastWarningTime + g_WarningQuietPeriod.load(std::memory_order_relaxed) < now;
    for (ThreadRegistrar& slot : g_State.m_Slots)
    {
        const char* name = slot.m_Name.load(std::memory_order_acquire);
        if (name == nullptr || slot.m_Waiting.load(std::memory_order_acquire) > 0)
            continue;
        const uint32_t lastContact = slot.m_LastContact.load(std::memory_order_acquire);
        if (static_cast<int32_t>(now - lastContact) <= 0)
            continue;
        const uint32_t silence = now - lastContact;
        if (silence > g_State.m_WarningLimit && quiet)
        {
            if (dbShouldOutput(dbCODEWARNING, CodeName::WatchDog))
                dbPrintf(dbCODEWARNING, CodeName::WatchDog, "%s (%x): No contact for %.3f seconds ++ > %.3f seconds",
                         name, slot.m_ThreadId.load(), Seconds(silence), Seconds(g_State.m_WarningLimit));
            g_LastWarningTime = now;
        }
        if (silence > g_State.m_AlarmLimit)
            Alarm(slot, silence);
    }
}

void WatcherThread::Alarm(ThreadRegistrar& slot, uint32_t silence)
{
    const char* name = slot.m_Name.load(std::memory_order_acquire);
    const uint32_t threadId = slot.m_ThreadId.load();
    dbPrintf(dbCODEERROR, CodeName::WatchDog, "%s (%x): Alarm! No contact for %.3f seconds ++ > %.3f seconds", name,
             threadId, Seconds(silence), Seconds(g_State.m_AlarmLimit));
    if (!SendStuckReport(name, threadId))
        TerminateCurrentProcess(12);
    // One alarm per run: the watcher stops after this round.
    m_Alarmed = true;
    RequestStop();
}
} // namespace

bool Start(int32_t checkIntervalMs, int32_t warningLimitMs, int32_t alarmLimitMs)
{
    if (g_State.m_Initialised.load(std::memory_order_acquire))
    {
        // A second watcher over the same slots would report every stall twice.
        HandleAssert("g_dog == nullptr", __FILE__, __LINE__, e_AssertSilent);
        return false;
    }
    {
        ScopedLock lock(g_State.m_Lock);
        for (ThreadRegistrar& slot : g_State.m_Slots)
        {
            slot.m_Name.store(nullptr);
            slot.m_Waiting.store(0);
            slot.m_LastContact.store(0);
            slot.m_ThreadId.store(0);
        }
        g_State.m_CheckInterval = static_cast<uint32_t>(checkIntervalMs > 0 ? checkIntervalMs : 1);
        g_State.m_WarningLimit = static_cast<uint32_t>(warningLimitMs > 0 ? warningLimitMs : 0);
        g_State.m_AlarmLimit = static_cast<uint32_t>(alarmLimitMs > 0 ? alarmLimitMs : 0);
        g_State.m_TimeBaseUs = NowUs();
        g_LastWarningTime = 0;
        g_State.m_Generation.fetch_add(1, std::memory_order_acq_rel);
        g_State.m_Initialised.store(true, std::memory_order_release);
    }
    g_State.m_Watcher = new WatcherThread();
    return g_State.m_Watcher->Start(true);
}

void Shutdown()
{
    if (!g_State.m_Initialised.load(std::memory_order_acquire))
        return;
    WatcherThread* watcher = g_State.m_Watcher;
    if (watcher != nullptr)
        watcher->Stop();
    t_Registration.Release();
    g_State.m_Initialised.store(false, std::memory_order_release);
    g_State.m_Watcher = nullptr;
    delete watcher;
}

bool IsStarted()
{
    return g_State.m_Initialised.load(std::memory_order_acquire);
}

void RegisterCurrentThread(const char* name)
{
    if (!g_State.m_Initialised.load(std::memory_order_acquire))
        return;
    ScopedLock lock(g_State.m_Lock);
    t_Registration.Release();
    const uint32_t now = NowMs();
    for (int32_t index = 0; index < g_MaxThreadCount; ++index)
    {
        ThreadRegistrar& slot = g_State.m_Slots[index];
        if (slot.m_Name.load(std::memory_order_acquire) != nullptr)
            continue;
        slot.m_Waiting.store(0);
        slot.m_LastContact.store(now);
        slot.m_ThreadId.store(GetCurrentThreadId());
        slot.m_Name.store(name != nullptr ? name : "", std::memory_order_release);
        t_Registration.m_Slot = index;
        t_Registration.m_Generation = g_State.m_Generation.load(std::memory_order_acquire);
        return;
    }
    HandleAssert("false && \"Watchdog out of space, must increase g_MaxThreadCount.\"", __FILE__, __LINE__,
                 e_AssertSilent);
}

void UnregisterCurrentThread()
{
    if (g_State.m_Initialised.load(std::memory_order_acquire))
        t_Registration.Release();
}

void Pulse()
{
    if (!g_State.m_Initialised.load(std::memory_order_acquire))
        return;
    if (ThreadRegistrar* slot = t_Registration.Get())
        slot->m_LastContact.store(NowMs(), std::memory_order_release);
}

void SetWaiting(bool waiting)
{
    if (!g_State.m_Initialised.load(std::memory_order_acquire))
        return;
    ThreadRegistrar* slot = t_Registration.Get();
    if (slot == nullptr)
        return;
    if (waiting)
    {
        slot->m_Waiting.fetch_add(1, std::memory_order_acq_rel);
    }
    else
    {
        slot->m_LastContact.store(NowMs(), std::memory_order_release);
        slot->m_Waiting.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void SetEnabled(bool enabled)
{
    const bool was = g_State.m_Enabled.exchange(enabled, std::memory_order_acq_rel);
    if (enabled && !was)
        g_State.m_ResetContacts.store(true, std::memory_order_release);
}

bool IsEnabled()
{
    return g_State.m_Enabled.load(std::memory_order_acquire);
}

void SetThreadCallstackCapture(ThreadCallstackCapture capture)
{
    g_Capture = capture != nullptr ? capture : &CaptureSilentThread;
}

void SetWarningQuietPeriod(uint32_t milliseconds)
{
    g_WarningQuietPeriod.store(milliseconds, std::memory_order_relaxed);
}

void SetStuckReportSink(StuckReportSink* sink)
{
    g_Sink = sink;
}

StuckReportSink& GetDefaultStuckReportSink()
{
    return g_DefaultSink;
}
} // namespace watchdog

namespace
{
const char* const k_StatusFile = "status.bin";

const char* StatusText(int32_t code)
{
    switch (code)
    {
    case e_ClientStatusCrashed:
        return "Crashed";
    case e_ClientStatusBroken:
        return "Broken";
    case e_ClientStatusUnpatched:
        return "Unpatched";
    default:
        return nullptr;
    }
}
} // namespace

void WriteClientStatus(int32_t code)
{
    IOFile file;
    if (!file.Open(k_StatusFile, e_IOWrite | e_IOCreate | e_IOLiteralPath))
        return;
    if (const char* text = StatusText(code))
        file.Write(text, std::strlen(text));
    const char terminator = '\0';
    file.Write(&terminator, 1);
    file.Close();
}

int32_t ReadClientStatus()
{
    IOFile file;
    if (!file.Open(k_StatusFile, e_IORead | e_IOLiteralPath))
        return e_ClientStatusNone;
    // Longer than any status text: such a file holds something else.
    char text[16] = {};
    const uint64_t size = file.GetSize();
    if (size == 0 || size >= sizeof(text) || file.Read(text, size) != size)
        return e_ClientStatusNone;
    // The text ends at its zero byte (or at the end of a file that lost it).
    for (int32_t code : {e_ClientStatusCrashed, e_ClientStatusBroken, e_ClientStatusUnpatched})
    {
        if (std::strcmp(text, StatusText(code)) == 0)
            return code;
    }
    return e_ClientStatusNone;
}

void DeleteClientStatus()
{
    IOFile::Delete(k_StatusFile, e_IOLiteralPath);
}

const char* GetClientStatusFileName()
{
    return "Status.bin";
}
