#pragma once
// The memory event log: one text line per memory event of the process, written while memory
// profiling runs. Record writers may be called from any thread and from inside the memory
// manager while its locks are held; they never allocate through the memory manager. While
// profiling is Closed (the state at process start) every record writer returns after one relaxed
// atomic read of the state word.

#include <atomic>
#include <cstdint>

namespace CoreMemoryManager
{
class MemoryBucket;
}

// The profiling state word's values.
enum class ProfilingState : int32_t
{
    Closed = 0,      // no event is recorded
    BufferOpen = 1,  // events go to the buffer (or, in direct-append mode, straight to the file)
    FileOpening = 2, // the file is being opened; events go to the buffer
    FileOpen = 3,    // the file is open; the buffer is written out when it fills
    FileClosing = 4, // the file is being closed; events still go to the buffer
};

// The state word. Zero-initialised static storage: Closed before any constructor runs.
extern std::atomic<int32_t> g_MemoryProfilingState;

// True when the state is not Closed (one relaxed atomic read).
inline bool IsMemoryLoggingEnabled()
{
    return g_MemoryProfilingState.load(std::memory_order_relaxed) != static_cast<int32_t>(ProfilingState::Closed);
}

// Atomic compare-and-exchange on the state word; returns the previous state.
int32_t ExchangeProfilingState(int32_t expected, int32_t desired);

// Name of the current or last log file ("" before the first one).
const char* GetMemoryEventLogFileName();
void SetFastCallstackCapture(bool fast);
bool IsFastCallstackCapture();
void PauseMemoryProfiling();
bool ResumeMemoryProfiling();

// Record kinds of the A and F records.
enum MemoryEventKind : int32_t
{
    e_MemoryEventHeapBlock = 1,
    e_MemoryEventVirtualRange = 2,
    e_MemoryEventBucketBlock = 4,
};

// The allocator field value of blocks served by the process heap.
inline constexpr uintptr_t k_MemoryEventProcessHeap = 3;

namespace MemoryEventLog
{
// Record writers: each returns at once while logging is off.
void LogAlloc(const void* address, const void* allocator, uint32_t size, int32_t kind);
void LogFree(const void* address, const void* allocator, int32_t kind);
void LogChange(const void* allocator, const void* rangeStart, const void* rangeEnd, int32_t kind);
void LogDestroy(const void* allocator);
void LogBucketCreate(const CoreMemoryManager::MemoryBucket* bucket);
void LogBucketRelease(const CoreMemoryManager::MemoryBucket* bucket);
void LogGuardOverwrite(const void* block, uint32_t guard);
void LogFreedBlockWrite(const void* block, uint32_t word, uint32_t previousWord);
void LogThreadMark(const char* text);
// Null, empty and texts of 4,000 characters or more write nothing.
void LogMessage(const char* text);
void LogModules();
void LogThreadName(uint32_t threadId, const char* name);
void LogProcessHeaps();

// The record forms without the state test, every field given (used inside the log itself).
void WriteAllocRecord(const void* address, const void* allocator, uint32_t size, int32_t kind, uint32_t tag,
                      int32_t threadId);
void WriteFreeRecord(const void* address, const void* allocator, int32_t kind, uint32_t tag, int32_t threadId);
void WriteMessageRecord(const char* text, int32_t threadId);
void WriteModuleRecord(const char* fileName, const void* base, int32_t size, int32_t snapshot, const char* fullPath);

// Writes one record (text in `record`, ending at `end`; the buffer holds at least 1,536 bytes)
// followed by the frame ids of the caller's stack, after one S line per address not named yet.
void WriteEvent(char* record, char* end);

// Number of code addresses that have a frame id in the current file.
uint32_t GetFrameTableCount();
// Test seam: fills the frame table with `count` placeholder addresses that never occur in a
// stack, so that the table's limit can be reached without 131,072 distinct call sites.
void DefinePlaceholderFrames(uint32_t count);

// Appends one line (plus CR LF) to the buffer or, in direct-append mode, to the file.
void WriteLine(const char* line);
// Writes the buffer's text to the open file and empties the buffer.
void Flush();
// Writes out the buffer and closes the file; `keepWriting` switches later lines to direct append.
void CloseFile(bool keepWriting);
bool OpenFile(bool resetBuffer);
} // namespace MemoryEventLog

// Flushes the log only while logging is on (the assertion handler calls it first).
void FlushMemoryEventLog();

namespace CoreMemoryManager
{
// Switches logging on and opens a new log file; true when the file is open afterwards.
bool EnableMemoryLogging(bool resetBuffer);
// Writes out and closes the log file; false when logging was off.
bool ClosedownProfileSystem(bool keepWriting);
} // namespace CoreMemoryManager
