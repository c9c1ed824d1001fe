#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"

namespace
{
constexpr uint32_t k_ExpressionSize = 8192;
constexpr uint32_t k_FileSize = 1024;
constexpr uint32_t k_MaxFrames = 256;
constexpr uint32_t k_ReportedSitesCapacity = 128;
// Return addresses within this many bytes of HandleAssert's entry are the handler's own frames.
constexpr uintptr_t k_HandlerCodeSize = 400;

struct AssertRecord
{
    char m_Expression[k_ExpressionSize];
    char m_File[k_FileSize];
    int32_t m_Line;
    uint32_t m_Flags;
    void* m_Frames[k_MaxFrames];
    uint32_t m_FrameCount;
    bool m_InAssert;
    StaticVector<void*, k_ReportedSitesCapacity> m_ReportedSites;
    Mutex m_Mutex;
};

// Built on the first failed check; static storage, so building it never allocates and may
// happen while the memory manager brings itself up.
StaticPtr<AssertRecord> g_Record;
std::once_flag g_RecordOnce;

std::atomic<AssertAnswerCallback> g_AnswerCallback{nullptr};
std::atomic<AssertObserver> g_Observer{nullptr};

AssertRecord& GetRecord()
{
    std::call_once(g_RecordOnce, [] { g_Record.Construct(); });
    return g_Record.Get();
}

const AssertRecord* PeekRecord()
{
    return g_Record.m_Initialized ? &g_Record.Get() : nullptr;
}

void CopyText(char* destination, uint32_t size, const char* text)
{
    const size_t length = std::strlen(text);
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(destination, text, copied);
    destination[copied] = '\0';
}

// A tracer (debugger) is attached when /proc/self/status names a non-zero TracerPid.
bool IsDebuggerAttached()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    const ssize_t length = ::read(fd, buffer, sizeof(buffer) - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    const char* field = std::strstr(buffer, "TracerPid:");
    if (field == nullptr)
        return false;
    return std::strtol(field + std::strlen("TracerPid:"), nullptr, 10) != 0;
}

// There is no debugger channel on this platform; lines meant for it go nowhere.
void OutputToDebugger(const char*) {}

// Stores the call stack without the handler's own frames, so that it starts at the return
// address into the function whose check failed.
void CaptureRecordStack(AssertRecord& record)
{
    void* frames[k_MaxFrames];
    const uint32_t count = CaptureCallStack(frames, k_MaxFrames, false);
    const uintptr_t handler = reinterpret_cast<uintptr_t>(&HandleAssert);
    uint32_t first = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        if (address >= handler && address < handler + k_HandlerCodeSize)
        {
            first = i + 1;
            break;
        }
    }
    record.m_FrameCount = count - first;
    std::memcpy(record.m_Frames, frames + first, record.m_FrameCount * sizeof(void*));
}

void WriteAssertReport(const AssertRecord& record)
{
    if (record.m_Flags & e_AssertNoBugReport)
        return;
    dbPrintf(dbCODEERROR, CodeName::Asserts, "Assertion failed. FILE: %s:%d %s", record.m_File, record.m_Line,
             record.m_Expression);
}

// The watchdog's status file: one zero byte tells it the process ended on purpose.
void WriteStatusFile()
{
    IOFile status;
    if (status.Open("status.bin", e_IOWrite | e_IOCreate | e_IOLiteralPath))
    {
        status.WriteByte(0);
        status.Close();
    }
}

[[noreturn]] void EndProcess()
{
    dbFlushAppenders();
    std::fflush(nullptr);
    ::_exit(1);
}

// Clears the in-assertion flag on every way out, restoring an outer handler's state when the
// handler was re-entered on this thread.
class InAssertScope
{
public:
    explicit InAssertScope(AssertRecord& record) : m_Record(record), m_Previous(record.m_InAssert)
    {
        m_Record.m_InAssert = true;
    }
    ~InAssertScope() { m_Record.m_InAssert = m_Previous; }
    InAssertScope(const InAssertScope&) = delete;
    InAssertScope& operator=(const InAssertScope&) = delete;

private:
    AssertRecord& m_Record;
    bool m_Previous;
};
} // namespace

__attribute__((noinline)) int32_t HandleAssert(const char* expression, const char* file, int32_t line, uint32_t flags)
{
    void* const callSite = __builtin_return_address(0);
    if (AssertObserver observer = g_Observer.load())
        observer(expression, file, line, flags);

    AssertRecord& record = GetRecord();
    ScopedLock lock(record.m_Mutex);
    InAssertScope inAssert(record);

    FlushMemoryEventLog();

    CopyText(record.m_Expression, k_ExpressionSize, expression ? expression : "");
    CopyText(record.m_File, k_FileSize, file ? file : "Unknown File");
    record.m_Line = line;
    record.m_Flags = flags;
    record.m_FrameCount = 0;

    if (!(flags & e_AssertIgnoreReportedSites))
    {
        for (uint32_t i = 0; i < record.m_ReportedSites.Size(); ++i)
        {
            if (record.m_ReportedSites[i] == callSite)
                return 1;
        }
        // Once the table is full, further sites are reported every time rather than lost.
        if (record.m_ReportedSites.Size() < k_ReportedSitesCapacity)
            record.m_ReportedSites.PushBack(callSite);
    }

    // Capture may allocate on a thread's first use, so it stays off the repeated-site path.
    CaptureRecordStack(record);

    int32_t answer = e_AssertAnswerContinue;
    if (!(flags & e_AssertSilent))
    {
        if (AssertAnswerCallback callback = g_AnswerCallback.load())
            answer = callback();
        else
            answer = IsDebuggerAttached() ? e_AssertAnswerDebug : e_AssertAnswerContinue;
    }

    if (answer == e_AssertAnswerContinue)
    {
        WriteAssertReport(record);
        return 1;
    }
    if (answer == e_AssertAnswerDebug)
    {
        OutputToDebugger("Assertion Failed: ");
        OutputToDebugger(record.m_Expression);
        OutputToDebugger("\r\n");
        if (flags & e_AssertReturnOnDebug)
            return 2;
        if (IsDebuggerAttached())
            std::raise(SIGTRAP);
        return 1;
    }
    if (answer == e_AssertAnswerQuit || (flags & e_AssertFatal))
    {
        WriteStatusFile();
        WriteAssertReport(record);
        EndProcess();
    }
    return 1;
}

void SetAssertAnswerCallback(AssertAnswerCallback callback)
{
    g_AnswerCallback.store(callback);
}

void SetAssertObserver(AssertObserver observer)
{
    g_Observer.store(observer);
}

const char* GetAssertExpression()
{
    const AssertRecord* record = PeekRecord();
    return record ? record->m_Expression : "";
}

const char* GetAssertFile()
{
    const AssertRecord* record = PeekRecord();
    return record ? record->m_File : "";
}

int32_t GetAssertLine()
{
    const AssertRecord* record = PeekRecord();
    return record ? record->m_Line : 0;
}

uint32_t GetAssertFlags()
{
    const AssertRecord* record = PeekRecord();
    return record ? record->m_Flags : 0;
}

bool IsInAssert()
{
    const AssertRecord* record = PeekRecord();
    return record != nullptr && record->m_InAssert;
}

void SuppressBugReport()
{
    if (g_Record.m_Initialized)
        g_Record.Get().m_Flags |= e_AssertNoBugReport;
}
