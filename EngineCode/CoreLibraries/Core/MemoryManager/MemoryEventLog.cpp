#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"

// The record writers and the profiling state machine. Until the log file writer exists, logging
// can never leave Closed, so every writer returns after its state test.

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

namespace MemoryEventLog
{
void LogAlloc(const void*, const void*, uint32_t, int32_t)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogFree(const void*, const void*, int32_t)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogChange(const void*, const void*, const void*, int32_t)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogDestroy(const void*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogBucketCreate(const CoreMemoryManager::MemoryBucket*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogBucketRelease(const CoreMemoryManager::MemoryBucket*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogGuardOverwrite(const void*, uint32_t)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogFreedBlockWrite(const void*, uint32_t, uint32_t)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogThreadMark(const char*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogMessage(const char*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogModules()
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogThreadName(uint32_t, const char*)
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void LogProcessHeaps()
{
    if (!IsMemoryLoggingEnabled())
        return;
}
void WriteLine(const char*) {}
void Flush() {}
void CloseFile(bool) {}
bool OpenFile(bool) { return false; }
} // namespace MemoryEventLog

void FlushMemoryEventLog()
{
    if (IsMemoryLoggingEnabled())
        MemoryEventLog::Flush();
}

namespace CoreMemoryManager
{
bool EnableMemoryLogging(bool) { return false; }

bool ClosedownProfileSystem(bool keepWriting)
{
    int32_t prev = ExchangeProfilingState(static_cast<int32_t>(ProfilingState::FileOpen),
                                          static_cast<int32_t>(ProfilingState::FileClosing));
    if (prev == static_cast<int32_t>(ProfilingState::Closed))
        return false;
    if (prev == static_cast<int32_t>(ProfilingState::FileOpen))
    {
        MemoryEventLog::CloseFile(keepWriting);
        int32_t desired = static_cast<int32_t>(keepWriting ? ProfilingState::BufferOpen : ProfilingState::Closed);
        return ExchangeProfilingState(static_cast<int32_t>(ProfilingState::FileClosing), desired) ==
               static_cast<int32_t>(ProfilingState::FileClosing);
    }
    if (prev == static_cast<int32_t>(ProfilingState::BufferOpen))
        return ExchangeProfilingState(prev, static_cast<int32_t>(ProfilingState::Closed)) == prev;
    return false;
}
} // namespace CoreMemoryManager
