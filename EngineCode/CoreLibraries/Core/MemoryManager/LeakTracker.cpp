#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/zrContainers.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace memoryleaktracker
{
namespace leaktracker_detail
{
// The switches are read by every allocation and free of the process without the lock.
std::atomic<bool> g_TrackAllocations{false};
std::atomic<bool> g_TrackFrees{false};
} // namespace leaktracker_detail

namespace
{
using RecordAllocator = StdContainerAllocator<std::pair<const void* const, LeakRecord>>;
using RecordMap = std::map<const void*, LeakRecord, std::less<const void*>, RecordAllocator>;
using SerialAllocator = StdContainerAllocator<std::pair<const uint32_t, LeakRecord>>;
using SerialMap = std::map<uint32_t, LeakRecord, std::less<uint32_t>, SerialAllocator>;

using leaktracker_detail::g_TrackAllocations;
using leaktracker_detail::g_TrackFrees;

// Lazily created statics (zeroed static storage, no dynamic initialiser): the lock first, then
// the map under it. The map goes at process exit; frees that come later find it gone and pass.
StaticPtr<Mutex> g_Lock;
StaticPtr<RecordMap> g_Records;
bool g_RecordsDestroyed;
// Set while the tracker works on the map: the map's own node allocations and frees come back
// through the front door on this thread and must pass untracked.
bool g_Busy;

// Raised with g_Busy: the map's nodes then come from the heap, never from a small-block pool, so
// the tracker's lock is never held while a pool lock is taken (a pool lock may be held while the
// tracker records a new bucket's storage).
class BusyScope
{
public:
    BusyScope() { g_Busy = true; }
    ~BusyScope() { g_Busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    CoreMemoryManager::InternalScope m_Internal;
};
uint32_t g_NextSerial;
std::atomic<FlushCacheHook> g_FlushCacheHook{nullptr};

// Phase marks: plain stores, read by the report.
std::atomic<uint32_t> g_PreviousLoadingScreenMark;
std::atomic<uint32_t> g_PreviousPlayMark;
std::atomic<uint32_t> g_LoadingScreenMark;
std::atomic<uint32_t> g_PlayMark;

// The first tracked call may come from any thread: the one-time construction is guarded (and
// allocates nothing). The lock is never destroyed, so frees at the very end still find it.
std::once_flag g_LockOnce;

Mutex& GetLock()
{
    std::call_once(g_LockOnce, [] { g_Lock.Construct(); });
    return g_Lock.Get();
}

void DestroyRecordsAtExit()
{
    ScopedLock lock(GetLock());
    BusyScope busy;
    g_Records.Destroy();
    g_RecordsDestroyed = true;
}

// The map, created on first use; null once it was destroyed at exit. Caller holds the lock.
RecordMap* GetRecords()
{
    if (g_RecordsDestroyed)
        return nullptr;
    if (!g_Records.m_Initialized)
    {
        g_Records.Construct();
        std::atexit(&DestroyRecordsAtExit);
    }
    return &g_Records.Get();
}

LeakRecord MakeRecord(const void* address, size_t size)
{
    LeakRecord record;
    record.m_Address = address;
    record.m_Size = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
    record.m_ThreadId = GetCurrentThreadId();
    const char* threadName = Thread::GetCurrentThreadName();
    std::snprintf(record.m_ThreadName, sizeof(record.m_ThreadName), "%s",
                  threadName != nullptr ? threadName : "<unknown thread>");
    record.m_Description = "";
    record.m_CreationTag = GetCreationTag();
    record.m_Serial = g_NextSerial++;
    const char* path = ScopeStackEntry::GetCurrentPath();
    record.m_ScopePath = path != nullptr ? path : "<unknown stack path>";
    return record;
}

// Stores a record for `p`, replacing one at the same address. Caller holds the lock and has
// set the busy flag.
void StoreRecord(void* p, size_t size)
{
    RecordMap* records = GetRecords();
    if (records == nullptr)
        return;
    LeakRecord record = MakeRecord(p, size);
    (*records)[p] = record;
}

void EraseRecord(const void* p)
{
    RecordMap* records = GetRecords();
    if (records != nullptr)
        records->erase(p);
}

bool IsListedPhase(const char* phase)
{
    return std::strcmp(phase, "during the previous level") == 0 ||
           std::strcmp(phase, "During the previous loading screen") == 0;
}
} // namespace

void OnAllocate(void* p, size_t size)
{
    if (p == nullptr)
        return;
    ScopedLock lock(GetLock());
    if (g_Busy)
        return;
    BusyScope busy;
    StoreRecord(p, size);
}

void OnFree(void* p)
{
    if (p == nullptr)
        return;
    ScopedLock lock(GetLock());
    if (g_Busy)
        return;
    BusyScope busy;
    EraseRecord(p);
}

void OnReallocate(void* oldPtr, void* newPtr, size_t newSize)
{
    ScopedLock lock(GetLock());
    if (g_Busy)
        return;
    BusyScope busy;
    if (oldPtr != nullptr)
        EraseRecord(oldPtr);
    if (newPtr != nullptr && IsRecordingAllocations())
        StoreRecord(newPtr, newSize);
}

void Enable(bool trackAllocations)
{
    g_TrackAllocations.store(trackAllocations, std::memory_order_relaxed);
    g_TrackFrees.store(true, std::memory_order_relaxed);
}

void Disable()
{
    g_TrackAllocations.store(false, std::memory_order_relaxed);
    g_TrackFrees.store(false, std::memory_order_relaxed);
}

void SetDescription(const void* address, const char* text)
{
    ScopedLock lock(GetLock());
    if (g_Busy)
        return;
    BusyScope busy;
    if (RecordMap* records = GetRecords())
    {
        auto it = records->find(address);
        if (it != records->end())
            it->second.m_Description = text != nullptr ? text : "";
    }
}

void MarkPhase(bool loadingScreen)
{
    std::atomic<uint32_t>& current = loadingScreen ? g_LoadingScreenMark : g_PlayMark;
    std::atomic<uint32_t>& previous = loadingScreen ? g_PreviousLoadingScreenMark : g_PreviousPlayMark;
    previous.store(current.load(std::memory_order_relaxed), std::memory_order_relaxed);
    current.store(GetCreationTag(), std::memory_order_relaxed);
}

PhaseMarks GetPhaseMarks()
{
    PhaseMarks marks;
    marks.m_PreviousLoadingScreen = g_PreviousLoadingScreenMark.load(std::memory_order_relaxed);
    marks.m_PreviousPlay = g_PreviousPlayMark.load(std::memory_order_relaxed);
    marks.m_LoadingScreen = g_LoadingScreenMark.load(std::memory_order_relaxed);
    marks.m_Play = g_PlayMark.load(std::memory_order_relaxed);
    return marks;
}

const char* GetPhaseText(uint32_t creationTag, const PhaseMarks& marks)
{
    if (creationTag >= marks.m_Play)
        return "while playing";
    if (creationTag >= marks.m_LoadingScreen)
        return "During the loading screen";
    if (creationTag >= marks.m_PreviousPlay)
        return "during the previous level";
    if (creationTag >= marks.m_PreviousLoadingScreen)
        return "During the previous loading screen";
    return "Even older than that";
}

void ReportUnfreed(bool clear, bool all)
{
    // The report's own allocations are not recorded.
    bool wasTrackingAllocations;
    {
        ScopedLock lock(GetLock());
        wasTrackingAllocations = g_TrackAllocations.exchange(false, std::memory_order_relaxed);
    }

    // Cached resources that nobody references would otherwise count as unfreed.
    if (FlushCacheHook hook = g_FlushCacheHook.load())
        hook(0);

    ScopedLock lock(GetLock());
    const PhaseMarks marks = GetPhaseMarks();

    // Copy under the busy flag: the copy's node allocations must not touch the map while it is
    // walked. Printing then works on the copy, so a free made by the log cannot disturb it.
    SerialMap listed;
    uint32_t recordCount = 0;
    {
        BusyScope busy;
        if (RecordMap* records = GetRecords())
        {
            recordCount = static_cast<uint32_t>(records->size());
            for (const auto& [address, record] : *records)
            {
                if (all || record.m_CreationTag <= marks.m_Play)
                    listed.emplace(record.m_Serial, record);
            }
        }
    }

    dbOutputDebugString("memoryleaktracker::ReportUnfreed: Found %u unfreed allocations", recordCount);
    for (const auto& [serial, record] : listed)
    {
        const char* phase = GetPhaseText(record.m_CreationTag, marks);
        if (!all && !IsListedPhase(phase))
            continue;
        // Addresses as the pointer's hexadecimal digits behind the "0x" of the line, the thread id
        // as a 32-bit word: the same text on every platform.
        dbOutputDebugString("0x%0*" PRIXPTR " - %s %u bytes (Thread: 0x%08" PRIX32 " '%s') at frame %u (%s) from %s",
                            static_cast<int>(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(record.m_Address),
                            record.m_Description, record.m_Size, record.m_ThreadId, record.m_ThreadName,
                            record.m_CreationTag, phase, record.m_ScopePath);
    }

    if (clear)
    {
        BusyScope busy;
        if (RecordMap* records = GetRecords())
            records->clear();
    }
    g_TrackAllocations.store(wasTrackingAllocations, std::memory_order_relaxed);
}

void SetFlushCacheHook(FlushCacheHook hook)
{
    g_FlushCacheHook.store(hook);
}

uint32_t GetRecordCount()
{
    ScopedLock lock(GetLock());
    RecordMap* records = g_Records.m_Initialized ? &g_Records.Get() : nullptr;
    return records != nullptr ? static_cast<uint32_t>(records->size()) : 0;
}

bool FindRecord(const void* address, LeakRecord& out)
{
    ScopedLock lock(GetLock());
    if (!g_Records.m_Initialized)
        return false;
    const RecordMap& records = g_Records.Get();
    auto it = records.find(address);
    if (it == records.end())
        return false;
    out = it->second;
    return true;
}
} // namespace memoryleaktracker
