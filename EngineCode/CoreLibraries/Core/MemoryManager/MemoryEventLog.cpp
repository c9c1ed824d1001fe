#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"

#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <link.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

// The record writers and the profiling state machine. Records are formatted into stack buffers
// and collected in one static 1 MiB text buffer; nothing on the record path allocates through
// the memory manager. Addresses are written with 16 upper-case hex digits.

std::atomic<int32_t> g_MemoryProfilingState{static_cast<int32_t>(ProfilingState::Closed)};

namespace
{
char g_MemoryEventLogFileName[2024];
std::atomic<uint32_t> g_CaptureOptions{4};
} // namespace

int32_t ExchangeProfilingState(int32_t expected, int32_t desired)
{
    g_MemoryProfilingState.compare_exchange_strong(expected, desired);
    return expected;
}

const char* GetMemoryEventLogFileName() { return g_MemoryEventLogFileName; }

void SetFastCallstackCapture(bool fast)
{
    if (fast)
        g_CaptureOptions.fetch_or(4u);
    else
        g_CaptureOptions.fetch_and(~4u);
}

bool IsFastCallstackCapture() { return (g_CaptureOptions.load() & 4u) != 0; }

void PauseMemoryProfiling()
{
    MemoryEventLog::LogMessage("Profiling Paused");
    MemoryEventLog::LogModules();
    CoreMemoryManager::ClosedownProfileSystem(false);
}

bool ResumeMemoryProfiling() { return CoreMemoryManager::EnableMemoryLogging(true); }

namespace
{
constexpr uint32_t k_BufferSize = 1048576;
constexpr uint32_t k_MaxFrames = 140;
constexpr uint32_t k_FrameTableSize = 131072;

char g_aAllocBuf[k_BufferSize];
char* g_pAllocBuf = nullptr;
uint32_t g_LostBytes = 0;
bool g_DirectAppend = false;
IOFile* g_ProfileLog = nullptr;

uintptr_t g_FrameAddresses[k_FrameTableSize];
uint32_t g_FrameIds[k_FrameTableSize];
uint32_t g_FrameCount = 0;
uint32_t g_ModuleSnapshot = 0;

// The locks live for the whole process (records may be written during static destruction), in
// storage that is never freed.
Mutex& BufferLock()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Lock = new (s_Storage) Mutex();
    return *s_Lock;
}

Mutex& FrameTableLock()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Lock = new (s_Storage) Mutex();
    return *s_Lock;
}

// Set while this thread works for the log inside other layers (the file layer, the symbol
// lookup). A record their own allocations produce would land in the middle of a write-out and
// be lost with the buffer's reset, re-enter the write-out, or re-enter the symbol lookup under
// its lock: it is dropped instead.
thread_local bool t_InsideLogWork = false;

// Opens the log file for appending (name used as given, folder created).
bool OpenForAppend(IOFile& file) { return file.Open(g_MemoryEventLogFileName, e_IOWrite | e_IOLiteralPath); }

void FlushLocked()
{
    if (g_ProfileLog == nullptr || g_pAllocBuf == nullptr || g_pAllocBuf == g_aAllocBuf)
        return;
    t_InsideLogWork = true;
    g_ProfileLog->WriteStringRaw(g_aAllocBuf, false);
    t_InsideLogWork = false;
    g_LostBytes = 0;
    g_pAllocBuf = g_aAllocBuf;
    g_aAllocBuf[0] = '\0';
}

void Report(const char* text) { HandleAssert(text, __FILE__, __LINE__, e_AssertSilent); }

uint32_t Tag() { return GetCreationTag(); }
int32_t ThreadId() { return static_cast<int32_t>(GetCurrentThreadId()); }
uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

// One U line per loaded module.
struct ModuleWalk
{
    uint32_t m_Snapshot;
    uint32_t m_Count;
};

int WriteModuleLine(dl_phdr_info* info, size_t, void* context)
{
    ModuleWalk& walk = *static_cast<ModuleWalk*>(context);
    char path[1024];
    const char* fullPath = info->dlpi_name;
    if (fullPath == nullptr || fullPath[0] == '\0')
    {
        // The executable itself has no name in the loader's list.
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
        path[length > 0 ? length : 0] = '\0';
        fullPath = path;
    }
    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (int index = 0; index < info->dlpi_phnum; ++index)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        low = start < low ? start : low;
        high = start + header.p_memsz > high ? start + header.p_memsz : high;
    }
    if (high == 0)
        return 0;
    const char* slash = std::strrchr(fullPath, '/');
    const char* fileName = slash != nullptr ? slash + 1 : fullPath;
    MemoryEventLog::WriteModuleRecord(fileName, reinterpret_cast<const void*>(low), static_cast<int32_t>(high - low),
                                      static_cast<int32_t>(walk.m_Snapshot), fullPath);
    ++walk.m_Count;
    return 0;
}
} // namespace

namespace MemoryEventLog
{
void WriteAllocRecord(const void* address, const void* allocator, uint32_t size, int32_t kind, uint32_t tag,
                      int32_t threadId)
{
    char record[1536];
    const int length = std::snprintf(record, sizeof(record), "A(%016" PRIXPTR ",%016" PRIXPTR ",%d,%d,%d,%d) ",
                                     Address(address), Address(allocator), static_cast<int32_t>(size), kind,
                                     static_cast<int32_t>(tag), threadId);
    WriteEvent(record, record + length);
}

void WriteFreeRecord(const void* address, const void* allocator, int32_t kind, uint32_t tag, int32_t threadId)
{
    char record[1536];
    const int length =
        std::snprintf(record, sizeof(record), "F(%016" PRIXPTR ",%d,%d,%d,%016" PRIXPTR ") ", Address(address), kind,
                      static_cast<int32_t>(tag), threadId, Address(allocator));
    WriteEvent(record, record + length);
}

void WriteMessageRecord(const char* text, int32_t threadId)
{
    char line[4096];
    std::snprintf(line, sizeof(line), "M(%d) %s", threadId, text);
    WriteLine(line);
    LogModules();
}

void WriteModuleRecord(const char* fileName, const void* base, int32_t size, int32_t snapshot, const char* fullPath)
{
    char line[4096];
    std::snprintf(line, sizeof(line), "U(%s,%016" PRIXPTR ",%d,%d) %s", fileName, Address(base), size, snapshot,
                  fullPath);
    WriteLine(line);
}

void LogAlloc(const void* address, const void* allocator, uint32_t size, int32_t kind)
{
    if (!IsMemoryLoggingEnabled())
        return;
    WriteAllocRecord(address, allocator, size, kind, Tag(), ThreadId());
}

void LogFree(const void* address, const void* allocator, int32_t kind)
{
    if (!IsMemoryLoggingEnabled())
        return;
    WriteFreeRecord(address, allocator, kind, Tag(), ThreadId());
}

void LogChange(const void* allocator, const void* rangeStart, const void* rangeEnd, int32_t kind)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char record[1536];
    const int length = std::snprintf(record, sizeof(record),
                                     "C(%016" PRIXPTR ",%016" PRIXPTR ",%016" PRIXPTR ",%d,%d) ", Address(allocator),
                                     Address(rangeStart), Address(rangeEnd), kind, static_cast<int32_t>(Tag()));
    WriteEvent(record, record + length);
}

void LogDestroy(const void* allocator)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char record[1536];
    const int length = std::snprintf(record, sizeof(record), "D(%016" PRIXPTR ",%d,%d) ", Address(allocator),
                                     static_cast<int32_t>(Tag()), ThreadId());
    WriteEvent(record, record + length);
}

void LogBucketCreate(const CoreMemoryManager::MemoryBucket* bucket)
{
    if (!IsMemoryLoggingEnabled() || bucket == nullptr)
        return;
    char record[1536];
    const uint32_t bytes = bucket->GetBlockCount() * bucket->GetBlockSize() + 24;
    const int length = std::snprintf(record, sizeof(record), "B(%016" PRIXPTR ",0,%d,%d,%d) ", Address(bucket),
                                     static_cast<int32_t>(bytes), static_cast<int32_t>(bucket->GetBlockSize()),
                                     static_cast<int32_t>(Tag()));
    WriteEvent(record, record + length);
}

void LogBucketRelease(const CoreMemoryManager::MemoryBucket* bucket)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char record[1536];
    const int length = std::snprintf(record, sizeof(record), "R(%016" PRIXPTR ",%d,%d) ", Address(bucket),
                                     static_cast<int32_t>(Tag()), ThreadId());
    WriteEvent(record, record + length);
}

void LogGuardOverwrite(const void* block, uint32_t guard)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char record[1536];
    const int length = std::snprintf(record, sizeof(record), "O(%016" PRIXPTR ",%d) ", Address(block),
                                     static_cast<int32_t>(guard));
    WriteEvent(record, record + length);
}

void LogFreedBlockWrite(const void* block, uint32_t word, uint32_t previousWord)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char record[1536];
    const int length = std::snprintf(record, sizeof(record), "T(%016" PRIXPTR ",%d,%d) ", Address(block),
                                     static_cast<int32_t>(word), static_cast<int32_t>(previousWord));
    WriteEvent(record, record + length);
}

void LogThreadMark(const char* text)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char line[4096];
    if (text != nullptr)
        std::snprintf(line, sizeof(line), "G(%d) %s", ThreadId(), text);
    else
        std::snprintf(line, sizeof(line), "G(%d)", ThreadId());
    WriteLine(line);
}

void LogMessage(const char* text)
{
    if (!IsMemoryLoggingEnabled() || text == nullptr || text[0] == '\0' || std::strlen(text) >= 4000)
        return;
    WriteMessageRecord(text, ThreadId());
}

void LogModules()
{
    if (!IsMemoryLoggingEnabled())
        return;
    ModuleWalk walk{g_ModuleSnapshot, 0};
    dl_iterate_phdr(&WriteModuleLine, &walk);
    if (walk.m_Count != 0)
        ++g_ModuleSnapshot;
}

void LogThreadName(uint32_t threadId, const char* name)
{
    if (!IsMemoryLoggingEnabled())
        return;
    char line[4096];
    std::snprintf(line, sizeof(line), "N(%d) %s", static_cast<int32_t>(threadId), name != nullptr ? name : "");
    WriteLine(line);
}

// glibc offers no walk of the blocks in its arenas: there are no H records on this platform.
void LogProcessHeaps() {}

void WriteEvent(char* record, char* end)
{
    if (t_InsideLogWork)
        return;
    void* frames[k_MaxFrames];
    const uint32_t count = CaptureCallStack(frames, k_MaxFrames, IsFastCallstackCapture());
    for (uint32_t index = 0; index < count; ++index)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[index]);
        uint32_t id = 0;
        bool isNew = false;
        {
            ScopedLock lock(FrameTableLock());
            uint32_t low = 0;
            uint32_t high = g_FrameCount;
            while (low < high)
            {
                const uint32_t middle = low + (high - low) / 2;
                if (g_FrameAddresses[middle] < address)
                    low = middle + 1;
                else
                    high = middle;
            }
            if (low < g_FrameCount && g_FrameAddresses[low] == address)
            {
                id = g_FrameIds[low];
            }
            else
            {
                isNew = true;
                id = g_FrameCount;
                if (g_FrameCount < k_FrameTableSize)
                {
                    std::memmove(&g_FrameAddresses[low + 1], &g_FrameAddresses[low],
                                 (g_FrameCount - low) * sizeof(g_FrameAddresses[0]));
                    std::memmove(&g_FrameIds[low + 1], &g_FrameIds[low], (g_FrameCount - low) * sizeof(g_FrameIds[0]));
                    g_FrameAddresses[low] = address;
                    g_FrameIds[low] = id;
                    ++g_FrameCount;
                }
            }
        }
        end += std::sprintf(end, "%X:", id);
        if (isNew)
        {
            char line[4096];
            int length = std::snprintf(line, sizeof(line), "S(%X", id);
            t_InsideLogWork = true;
            const int32_t described = DescribeCodeAddress(frames[index], line + length,
                                                          static_cast<int32_t>(sizeof(line)) - length, e_CodeAddressFull);
            t_InsideLogWork = false;
            if (described < 0)
                std::snprintf(line + length, sizeof(line) - length, "[0x%016" PRIXPTR "] Symbol not found.", address);
            // "[0x...] text" becomes ",0x...) text".
            line[length] = ',';
            if (char* bracket = std::strchr(line + length, ']'))
                *bracket = ')';
            WriteLine(line);
        }
    }
    WriteLine(record);
}

void WriteLine(const char* line)
{
    if (t_InsideLogWork)
        return;
    ScopedLock lock(BufferLock());
    const size_t length = std::strlen(line);
    if (g_DirectAppend)
    {
        if (g_pAllocBuf != nullptr && g_pAllocBuf != g_aAllocBuf)
            Report("g_pAllocBuf == g_aAllocBuf || g_pAllocBuf == nullptr");
        t_InsideLogWork = true;
        {
            IOFile file; // destroyed inside the guard: its own frees are not recorded
            if (OpenForAppend(file))
            {
                file.Write(line, length);
                file.Write("\r\n", 2);
                file.Close();
            }
        }
        t_InsideLogWork = false;
        return;
    }
    if (g_pAllocBuf == nullptr)
    {
        g_pAllocBuf = g_aAllocBuf;
        g_aAllocBuf[0] = '\0';
    }
    if (length + 3 > static_cast<size_t>(g_aAllocBuf + k_BufferSize - g_pAllocBuf))
    {
        if (g_ProfileLog == nullptr)
        {
            g_LostBytes += static_cast<uint32_t>(length + 2);
            return;
        }
        FlushLocked();
        // A line longer than the whole buffer cannot be stored at all.
        if (length + 3 > k_BufferSize)
        {
            g_LostBytes += static_cast<uint32_t>(length + 2);
            return;
        }
    }
    std::memcpy(g_pAllocBuf, line, length);
    g_pAllocBuf += length;
    *g_pAllocBuf++ = '\r';
    *g_pAllocBuf++ = '\n';
    *g_pAllocBuf = '\0';
}

void Flush()
{
    ScopedLock lock(BufferLock());
    FlushLocked();
}

void CloseFile(bool keepWriting)
{
    ScopedLock lock(BufferLock());
    if (g_ProfileLog == nullptr)
        return;
    FlushLocked();
    t_InsideLogWork = true;
    delete g_ProfileLog;
    t_InsideLogWork = false;
    g_ProfileLog = nullptr;
    g_DirectAppend = keepWriting;
}

bool OpenFile(bool resetBuffer)
{
    {
        ScopedLock lock(BufferLock());
        if (g_ProfileLog != nullptr)
            return true;
        if (resetBuffer)
        {
            g_LostBytes = 0;
            g_pAllocBuf = g_aAllocBuf;
            g_aAllocBuf[0] = '\0';
            ScopedLock tableLock(FrameTableLock());
            g_FrameCount = 0;
        }
        const time_t now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        std::strftime(g_MemoryEventLogFileName, sizeof(g_MemoryEventLogFileName),
                      "ClientMemoryProfile %Y-%m-%d (%H%M).txt", &local);
        t_InsideLogWork = true;
        IOFile::Delete(g_MemoryEventLogFileName, e_IOLiteralPath);
        t_InsideLogWork = false;
    }
    IOFile* file = new IOFile();
    if (!OpenForAppend(*file))
    {
        delete file;
        return false;
    }
    uint32_t lost = 0;
    {
        ScopedLock lock(BufferLock());
        if (g_ProfileLog != nullptr)
        {
            Report("g_ProfileLog == nullptr\nMultiple threads simultaneously trying to initialize the memory event "
                   "log. Please coordinate initialization code.\n");
            t_InsideLogWork = true;
            delete g_ProfileLog;
            t_InsideLogWork = false;
        }
        g_ProfileLog = file;
        g_DirectAppend = false;
        lost = g_LostBytes;
    }
    if (lost != 0)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Buffer overflow, %u bytes lost", lost);
        WriteMessageRecord(text, ThreadId());
    }
    return true;
}

uint32_t GetFrameTableCount()
{
    ScopedLock lock(FrameTableLock());
    return g_FrameCount;
}

void DefinePlaceholderFrames(uint32_t count)
{
    ScopedLock lock(FrameTableLock());
    // Addresses 1..count sort below every code address and never occur in a captured stack.
    const uint32_t limit = count < k_FrameTableSize ? count : k_FrameTableSize;
    for (uint32_t index = 0; index < limit; ++index)
    {
        g_FrameAddresses[index] = index + 1;
        g_FrameIds[index] = index;
    }
    g_FrameCount = limit;
}
} // namespace MemoryEventLog

void FlushMemoryEventLog()
{
    if (IsMemoryLoggingEnabled())
        MemoryEventLog::Flush();
}

namespace
{
constexpr int32_t k_Closed = static_cast<int32_t>(ProfilingState::Closed);
constexpr int32_t k_BufferOpen = static_cast<int32_t>(ProfilingState::BufferOpen);
constexpr int32_t k_FileOpening = static_cast<int32_t>(ProfilingState::FileOpening);
constexpr int32_t k_FileOpen = static_cast<int32_t>(ProfilingState::FileOpen);
constexpr int32_t k_FileClosing = static_cast<int32_t>(ProfilingState::FileClosing);

// Enabling and closing run one at a time: the compare-and-exchange reports below remain as the
// check that nobody changes the state word behind this lock.
Mutex& ControlLock()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    static Mutex* s_Lock = new (s_Storage) Mutex();
    return *s_Lock;
}

void ReportConcurrent(const char* condition, const char* function)
{
    char text[512];
    std::snprintf(text, sizeof(text), "%s\nConcurrent calls to %s detected.\n", condition, function);
    Report(text);
}

void ReportInProgress(const char* condition, const char* function, int32_t state)
{
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "%s\n%s called while in the process of enabling/disabling profiling (state == %d). This indicates "
                  "that multiple threads are responsible for enabling/disabling memory profiling, which will result "
                  "in undefined behavior.\n",
                  condition, function, state);
    Report(text);
}
} // namespace

namespace CoreMemoryManager
{
bool EnableMemoryLogging(bool resetBuffer)
{
    static const char* const k_Function = "CoreMemoryManager::EnableMemoryLogging";
    ScopedLock control(ControlLock());
    int32_t prevState = ExchangeProfilingState(k_Closed, k_BufferOpen);
    if (prevState == k_FileOpen)
        return true;
    if (prevState != k_Closed && prevState != k_BufferOpen)
    {
        ReportInProgress("prevState == ProfilingState::Closed || prevState == ProfilingState::BufferOpen", k_Function,
                         prevState);
        return false;
    }
    prevState = ExchangeProfilingState(k_BufferOpen, k_FileOpening);
    if (prevState != k_BufferOpen)
    {
        ReportConcurrent("prevState == ProfilingState::BufferOpen", k_Function);
        return false;
    }
    if (!MemoryEventLog::OpenFile(resetBuffer))
    {
        if (ExchangeProfilingState(k_FileOpening, k_Closed) != k_FileOpening)
            ReportConcurrent("prevState == ProfilingState::FileOpening", k_Function);
        return false;
    }
    MemoryEventLog::LogModules();
    if (ExchangeProfilingState(k_FileOpening, k_FileOpen) != k_FileOpening)
    {
        ReportConcurrent("prevState == ProfilingState::FileOpening", k_Function);
        return false;
    }
    return true;
}

bool ClosedownProfileSystem(bool keepWriting)
{
    static const char* const k_Function = "CoreMemoryManager::ClosedownProfileSystem";
    ScopedLock control(ControlLock());
    const int32_t prevState = ExchangeProfilingState(k_FileOpen, k_FileClosing);
    if (prevState == k_Closed)
        return false;
    if (prevState == k_FileOpen)
    {
        MemoryEventLog::CloseFile(keepWriting);
        if (ExchangeProfilingState(k_FileClosing, keepWriting ? k_BufferOpen : k_Closed) != k_FileClosing)
        {
            ReportConcurrent("prevState == ProfilingState::FileClosing", k_Function);
            return false;
        }
        return true;
    }
    if (prevState == k_BufferOpen)
    {
        if (keepWriting)
            Report("!keepWriting\nCannot keep writing when file was not initially open. This feature is not "
                   "implemented.\n");
        if (ExchangeProfilingState(k_BufferOpen, k_Closed) != k_BufferOpen)
        {
            ReportConcurrent("prevState == ProfilingState::BufferOpen", k_Function);
            return false;
        }
        return true;
    }
    ReportInProgress("false", k_Function, prevState);
    return false;
}
} // namespace CoreMemoryManager
