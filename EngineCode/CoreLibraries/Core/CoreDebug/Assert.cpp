#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReportUpload.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>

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
std::atomic<CrashReplyCallback> g_CrashReplyCallback{nullptr};
std::atomic<BugReportFilesCallback> g_FilesCallback{nullptr};
std::atomic<BugReportFilesCallback> g_CrashFilesCallback{nullptr};
std::atomic<AssertObserver> g_Observer{nullptr};

constexpr uint32_t k_ReportTypeSize = 512;
constexpr uint32_t k_CommentSize = 65536;
constexpr uint32_t k_EmailSize = 1024;
constexpr uint32_t k_AttachmentLimit = 200000;
constexpr uint32_t k_MiniDumpLimit = 921600;

// The texts the dialogs fill; guarded by their own lock, since a dialog on one thread may fill
// them while a report on another reads them.
struct BugReportTexts
{
    std::mutex m_Lock;
    std::string m_Type;
    std::string m_Comment;
    std::string m_Email;
};

BugReportTexts& Texts()
{
    static BugReportTexts s_Texts;
    return s_Texts;
}

void StoreText(std::string BugReportTexts::*member, const char* text, uint32_t size)
{
    BugReportTexts& texts = Texts();
    std::lock_guard<std::mutex> lock(texts.m_Lock);
    (texts.*member).assign(text ? text : "", text ? strnlen(text, size - 1) : 0);
}

std::string LoadText(std::string BugReportTexts::*member)
{
    BugReportTexts& texts = Texts();
    std::lock_guard<std::mutex> lock(texts.m_Lock);
    return texts.*member;
}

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
// There is no debugger channel on this platform; lines meant for it go nowhere.
void OutputToDebugger(const char*) {}

// Stores the call stack without the handler's own frames, so that it starts at the return
// address into the function whose check failed.
void CaptureRecordStack(AssertRecord& record, void* callSite)
{
    void* frames[k_MaxFrames];
    const uint32_t count = CaptureCallStack(frames, k_MaxFrames, false);
    const uintptr_t handler = reinterpret_cast<uintptr_t>(&HandleAssert);
    uint32_t first = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        if (frames[i] == callSite)
        {
            first = i;
            break;
        }
        if (address >= handler && address < handler + k_HandlerCodeSize)
        {
            first = i + 1;
            break;
        }
    }
    record.m_FrameCount = count - first;
    std::memcpy(record.m_Frames, frames + first, record.m_FrameCount * sizeof(void*));
}

std::string MakeAssertLog(const AssertRecord& record)
{
    std::string text = "[File]\r\n";
    char line[k_FileSize + 32];
    std::snprintf(line, sizeof(line), "%s (%d)\r\n\r\n", record.m_File, record.m_Line);
    text += line;
    text += "[Details]\r\n";
    text += record.m_Expression;
    text += "\r\n\r\n";
    return text;
}

std::string MakeRawCallstack(const AssertRecord& record)
{
    std::string text;
    char line[32];
    for (uint32_t i = 0; i < record.m_FrameCount; ++i)
    {
        std::snprintf(line, sizeof(line), "%016llx\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(record.m_Frames[i])));
        text += line;
    }
    return text;
}

// A fatal report names no stack: it is not symbolised on the way out.
std::string MakeUniqueId(const AssertRecord& record)
{
    if (record.m_Flags & e_AssertFatal)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%x", 0xdeadbabeu);
        return text;
    }
    return CallstackDigest(record.m_Frames, record.m_FrameCount).ToHexString(false);
}

void WriteAssertReport(const AssertRecord& record)
{
    if (record.m_Flags & e_AssertNoBugReport)
        return;
    // Reports exist once the platform has started bug reporting. Programs that never do (tools,
    // tests) only log the failure; they never symbolise in here either, since symbol lookup takes
    // its own lock and allocates, and a check failing inside it would wait for itself.
    if (!IsBugReportingInitialized())
    {
        dbPrintf(dbCODEERROR, CodeName::Asserts, "Assertion failed. FILE: %s:%d %s", record.m_File, record.m_Line,
                 record.m_Expression);
        return;
    }
    const bool silent = (record.m_Flags & e_AssertSilent) != 0;
    const std::string assertLog = MakeAssertLog(record);
    const std::string rawCallstack = MakeRawCallstack(record);
    const std::string uniqueId = MakeUniqueId(record);
    const std::string email = LoadText(&BugReportTexts::m_Email);
    const std::string type = LoadText(&BugReportTexts::m_Type);

    HTTPSubmit_c* report = silent ? CreateAsyncBugReport(uniqueId.c_str(), email.c_str(), type.c_str(), nullptr)
                                  : CreateBugReport(uniqueId.c_str(), email.c_str(), type.c_str(), nullptr);
    if (dbShouldOutput(dbCODEERROR, CodeName::BugReport))
        dbPrintf(dbCODEERROR, CodeName::BugReport, "Generating bugreport %s. FILE: %s:%d %s", uniqueId.c_str(),
                 record.m_File, record.m_Line, record.m_Expression);
    report->AttachText(rawCallstack.c_str(), "RawCallstack.txt", true, k_AttachmentLimit, nullptr);
    report->AttachText(assertLog.c_str(), "Assert.log", true, k_AttachmentLimit, nullptr);
    if (IOFile::Exists("MiniDump.dmp", e_IOLiteralPath))
        report->AttachFile("MiniDump.dmp", k_MiniDumpLimit, "application/octetstream", false, "Minidump.dmp");
    report->AddValue("UserComment", "%s", LoadText(&BugReportTexts::m_Comment).c_str());
    if (silent)
    {
        report->AddValue("IsSilentAssert", "%s", "Yes");
        if (BugReportFilesCallback files = g_FilesCallback.load())
            files(*report);
        report->Send(); // starts the background upload, which owns the report from here
    }
    else
    {
        SubmitBugReportInteractive(report);
    }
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

namespace
{
// `callSite` is the return address into the function whose check failed: the key of the
// reported-sites table and the first frame of the stored stack.
__attribute__((noinline)) int32_t HandleAssertAt(const char* expression, const char* file, int32_t line, uint32_t flags,
                                                 void* callSite)
{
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
    CaptureRecordStack(record, callSite);

    // The state at the failure goes with the report as "MiniDump.dmp"; only programs that send
    // reports write one, and never under a debugger, which shows the state itself.
    if (!(flags & e_AssertNoBugReport) && IsBugReportingInitialized() && !IsDebuggerAttached())
        WriteMiniDumpHere();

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

} // namespace

__attribute__((noinline)) int32_t HandleAssert(const char* expression, const char* file, int32_t line, uint32_t flags)
{
    volatile int32_t result = HandleAssertAt(expression, file, line, flags, __builtin_return_address(0));
    return result;
}

void SetAssertAnswerCallback(AssertAnswerCallback callback)
{
    g_AnswerCallback.store(callback);
}

AssertAnswerCallback GetAssertAnswerCallback()
{
    return g_AnswerCallback.load();
}

void SetCrashReplyCallback(CrashReplyCallback callback)
{
    g_CrashReplyCallback.store(callback);
}

CrashReplyCallback GetCrashReplyCallback()
{
    return g_CrashReplyCallback.load();
}

void SetBugReportFilesCallback(BugReportFilesCallback callback)
{
    g_FilesCallback.store(callback);
}

BugReportFilesCallback GetBugReportFilesCallback()
{
    return g_FilesCallback.load();
}

void SetCrashReportFilesCallback(BugReportFilesCallback callback)
{
    g_CrashFilesCallback.store(callback);
}

BugReportFilesCallback GetCrashReportFilesCallback()
{
    return g_CrashFilesCallback.load();
}

void SetBugReportType(const char* text)
{
    StoreText(&BugReportTexts::m_Type, text, k_ReportTypeSize);
}

void SetBugReportComment(const char* text)
{
    StoreText(&BugReportTexts::m_Comment, text, k_CommentSize);
}

void SetBugReportEmail(const char* text)
{
    StoreText(&BugReportTexts::m_Email, text, k_EmailSize);
}

// The getters hand out a per-thread copy, so that a setter on another thread cannot pull the
// text from under the caller.
const char* GetBugReportType()
{
    thread_local std::string t_Copy;
    t_Copy = LoadText(&BugReportTexts::m_Type);
    return t_Copy.c_str();
}

const char* GetBugReportComment()
{
    thread_local std::string t_Copy;
    t_Copy = LoadText(&BugReportTexts::m_Comment);
    return t_Copy.c_str();
}

const char* GetBugReportEmail()
{
    thread_local std::string t_Copy;
    t_Copy = LoadText(&BugReportTexts::m_Email);
    return t_Copy.c_str();
}

namespace
{
// UTF-16 or UTF-32 text (as wchar_t holds) to UTF-8; unpaired surrogates become U+FFFD.
std::string WideToUtf8(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* at = text; *at != L'\0'; ++at)
    {
        uint32_t code = static_cast<uint32_t>(*at);
        if (sizeof(wchar_t) == 2 && code >= 0xD800 && code <= 0xDBFF && at[1] >= 0xDC00 && at[1] <= 0xDFFF)
        {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(at[1]) - 0xDC00);
            ++at;
        }
        else if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        {
            code = 0xFFFD;
        }
        if (code < 0x80)
        {
            out += static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}
} // namespace

__attribute__((noinline)) int32_t HandleAssertW(const wchar_t* expression, const wchar_t* file, int32_t line,
                                                uint32_t flags)
{
    const std::string expressionText = expression ? WideToUtf8(expression) : std::string();
    const std::string fileText = file ? WideToUtf8(file) : std::string();
    volatile int32_t result =
        HandleAssertAt(expression ? expressionText.c_str() : nullptr, file ? fileText.c_str() : nullptr, line, flags,
                       __builtin_return_address(0));
    return result;
}

void ReportLibraryException(const std::exception& exception)
{
    std::string text = "false\nboost::throw_exception: ";
    text += exception.what();
    text += "\n";
    HandleAssert(text.c_str(), "EngineCode/CoreLibraries/Core/CoreExceptions", 19, e_AssertSilent);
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
