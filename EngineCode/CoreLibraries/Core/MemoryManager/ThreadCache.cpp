// Per-thread caches of free small blocks, the central lists of whole batches between them, and
// the per-thread statistics of the front door (see ThreadCache.h for the rules).
#include "EngineCode/CoreLibraries/Core/MemoryManager/ThreadCache.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/BlockFill.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace CoreMemoryManager
{
namespace
{
constexpr uint32_t k_Classes = k_SmallBlockClassCount;
// Whole batches a class's central list holds before further batches go back to the buckets.
constexpr uint32_t k_CentralBatches = 8;

enum ThreadMode : uint8_t
{
    e_NoCacheYet = 0, // zero-initialised thread storage: the first request registers the thread
    e_Cached = 1,
    e_Ended = 2, // the thread's cache was flushed at its end (or could not be set up)
};

struct ClassCache
{
    uint32_t m_Count;
    void* m_Blocks[k_ThreadCacheCapacity];
};

// One per thread, in thread storage that needs no constructor nor destructor: the thread's end is
// handled by the pthread key destructor, which allocates nothing through the front door.
struct ThreadState
{
    ThreadState* m_Next;
    ThreadState* m_Prev;
    uint8_t m_Mode;
    bool m_HoldsBlocks; // some class cache is not empty
    // Written by the owner only, read by the summing readers.
    std::atomic<uint32_t> m_Allocations;
    std::atomic<uint32_t> m_Frees;
    std::atomic<int32_t> m_LiveDelta[k_Classes];
    ClassCache m_Caches[k_Classes];
};

thread_local ThreadState tl_State;
thread_local uint32_t tl_LastAllocationSize;

// Per class, on a line of its own: the published live count (changed at refills and flushes)
// and the peak.
struct alignas(64) ClassStatistics
{
    std::atomic<int64_t> m_Live;
    std::atomic<uint32_t> m_Peak;
};
ClassStatistics g_ClassStatistics[k_Classes];

struct alignas(64) CentralList
{
    std::atomic<bool> m_Busy;
    uint32_t m_Count;
    void* m_Batches[k_CentralBatches][k_ThreadCacheBatch];
};
CentralList g_Central[k_Classes];

// Registry of the threads that have a cache, for the summing readers.
std::atomic<bool> g_RegistryBusy;
ThreadState* g_Registry;
std::atomic<uint32_t> g_EndedAllocations; // folded in by ended threads, plus uncached threads' counts
std::atomic<uint32_t> g_EndedFrees;
pthread_key_t g_ThreadEndKey;
std::atomic<bool> g_ThreadEndKeyExists;

class SpinGuard
{
public:
    explicit SpinGuard(std::atomic<bool>& busy) : m_Busy(busy)
    {
        while (m_Busy.exchange(true, std::memory_order_acquire))
            while (m_Busy.load(std::memory_order_relaxed))
                sched_yield();
    }
    ~SpinGuard() { m_Busy.store(false, std::memory_order_release); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    std::atomic<bool>& m_Busy;
};

void Bump(std::atomic<uint32_t>& counter) { counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

__attribute__((always_inline)) inline bool IsRecording()
{
    return IsMemoryLoggingEnabled() || memoryleaktracker::IsRecordingAllocations() ||
           memoryleaktracker::IsRecordingFrees();
}

uint32_t* GuardOf(void* block, uint32_t sizeClass)
{
    return static_cast<uint32_t*>(block) + GetSmallBlockWords(sizeClass);
}

__attribute__((noinline)) void RaisePeak(uint32_t sizeClass, int64_t live)
{
    std::atomic<uint32_t>& peak = g_ClassStatistics[sizeClass].m_Peak;
    uint32_t seen = peak.load(std::memory_order_relaxed);
    while (live > int64_t(seen) && !peak.compare_exchange_weak(seen, uint32_t(live), std::memory_order_relaxed))
    {
    }
}

void Publish(ThreadState& state, uint32_t sizeClass)
{
    const int32_t delta = state.m_LiveDelta[sizeClass].load(std::memory_order_relaxed);
    if (delta == 0)
        return;
    g_ClassStatistics[sizeClass].m_Live.fetch_add(delta, std::memory_order_relaxed);
    state.m_LiveDelta[sizeClass].store(0, std::memory_order_relaxed);
}

void FlushClass(ThreadState& state, uint32_t sizeClass)
{
    ClassCache& cache = state.m_Caches[sizeClass];
    if (cache.m_Count != 0)
        detail::ReturnSmallBlocks(sizeClass, cache.m_Blocks, cache.m_Count);
    cache.m_Count = 0;
    Publish(state, sizeClass);
}

__attribute__((noinline, cold)) void FlushAll(ThreadState& state)
{
    if (!state.m_HoldsBlocks)
        return;
    for (uint32_t k = 0; k < k_Classes; ++k)
        FlushClass(state, k);
    state.m_HoldsBlocks = false;
}

__attribute__((noinline, cold)) void Register(ThreadState& state)
{
    if (!g_ThreadEndKeyExists.load(std::memory_order_acquire) || pthread_setspecific(g_ThreadEndKey, &state) != 0)
    {
        state.m_Mode = e_Ended;
        return;
    }
    SpinGuard guard(g_RegistryBusy);
    state.m_Prev = nullptr;
    state.m_Next = g_Registry;
    if (g_Registry != nullptr)
        g_Registry->m_Prev = &state;
    g_Registry = &state;
    state.m_Mode = e_Cached;
}

// The pthread key destructor: the thread ends. Its cache goes back to the buckets (while they
// exist), its counts and deltas into the globals, and it leaves the registry.
void OnThreadEnd(void* value)
{
    ThreadState& state = *static_cast<ThreadState*>(value);
    if (IsInitialized() && SmallBlockPoolsExist())
        FlushAll(state);
    SpinGuard guard(g_RegistryBusy);
    g_EndedAllocations.fetch_add(state.m_Allocations.load(std::memory_order_relaxed), std::memory_order_relaxed);
    g_EndedFrees.fetch_add(state.m_Frees.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (uint32_t k = 0; k < k_Classes; ++k)
    {
        g_ClassStatistics[k].m_Live.fetch_add(state.m_LiveDelta[k].load(std::memory_order_relaxed),
                                              std::memory_order_relaxed);
        state.m_LiveDelta[k].store(0, std::memory_order_relaxed);
        state.m_Caches[k].m_Count = 0;
    }
    state.m_Allocations.store(0, std::memory_order_relaxed);
    state.m_Frees.store(0, std::memory_order_relaxed);
    if (state.m_Prev != nullptr)
        state.m_Prev->m_Next = state.m_Next;
    else
        g_Registry = state.m_Next;
    if (state.m_Next != nullptr)
        state.m_Next->m_Prev = state.m_Prev;
    state.m_Next = state.m_Prev = nullptr;
    state.m_HoldsBlocks = false;
    state.m_Mode = e_Ended;
}

// The calling thread's state when it may use its cache now; null otherwise (after flushing what
// it holds when recording started).
__attribute__((always_inline)) inline ThreadState* UsableCache()
{
    ThreadState& state = tl_State;
    if (__builtin_expect(state.m_Mode != e_Cached, 0))
        return nullptr;
    if (__builtin_expect(IsRecording(), 0))
    {
        FlushAll(state);
        return nullptr;
    }
    return &state;
}

__attribute__((noinline)) bool Refill(ThreadState& state, uint32_t sizeClass)
{
    Publish(state, sizeClass);
    ClassCache& cache = state.m_Caches[sizeClass];
    CentralList& central = g_Central[sizeClass];
    {
        SpinGuard guard(central.m_Busy);
        if (central.m_Count != 0)
        {
            --central.m_Count;
            std::memcpy(cache.m_Blocks, central.m_Batches[central.m_Count], sizeof(central.m_Batches[0]));
            cache.m_Count = k_ThreadCacheBatch;
            state.m_HoldsBlocks = true;
            return true;
        }
    }
    void* taken[k_ThreadCacheBatch];
    const uint32_t count = detail::TakeSmallBlocks(sizeClass, taken, k_ThreadCacheBatch);
    // The bucket's first free block ends on top, so the order of the free list is kept.
    for (uint32_t i = 0; i < count; ++i)
        cache.m_Blocks[count - 1 - i] = taken[i];
    cache.m_Count = count;
    if (count != 0)
        state.m_HoldsBlocks = true;
    return count != 0;
}

// A full cache hands its oldest batch on: to the central list, or to the buckets when that is full.
__attribute__((noinline)) void Overflow(ThreadState& state, uint32_t sizeClass)
{
    Publish(state, sizeClass);
    ClassCache& cache = state.m_Caches[sizeClass];
    CentralList& central = g_Central[sizeClass];
    bool handed = false;
    {
        SpinGuard guard(central.m_Busy);
        if (central.m_Count < k_CentralBatches)
        {
            std::memcpy(central.m_Batches[central.m_Count], cache.m_Blocks, sizeof(central.m_Batches[0]));
            ++central.m_Count;
            handed = true;
        }
    }
    if (!handed)
        detail::ReturnSmallBlocks(sizeClass, cache.m_Blocks, k_ThreadCacheBatch);
    cache.m_Count -= k_ThreadCacheBatch;
    std::memmove(cache.m_Blocks, cache.m_Blocks + k_ThreadCacheBatch, cache.m_Count * sizeof(void*));
}

// A free or cached block's guard or words found wrong: reported with the bucket's details.
__attribute__((noinline, cold)) void ReportCachedGuard(void* block, uint32_t guard)
{
    if (MemoryBucket* bucket = FindBucket(block))
    {
        ScopedLock lock(bucket->GetOwner()->GetLock());
        bucket->ReportFreeGuardOverwrite(guard);
    }
}
} // namespace

void FlushThreadCache()
{
    ThreadState& state = tl_State;
    if (state.m_Mode == e_Cached && IsInitialized() && SmallBlockPoolsExist())
        FlushAll(state);
}

namespace detail
{
void InitializeThreadCaches()
{
    if (!g_ThreadEndKeyExists.load(std::memory_order_acquire) && pthread_key_create(&g_ThreadEndKey, &OnThreadEnd) == 0)
        g_ThreadEndKeyExists.store(true, std::memory_order_release);
}

void CountAllocation(uint32_t size)
{
    tl_LastAllocationSize = size;
    ThreadState& state = tl_State;
    if (__builtin_expect(state.m_Mode == e_NoCacheYet, 0))
        Register(state);
    if (__builtin_expect(state.m_Mode == e_Cached, 1))
        Bump(state.m_Allocations);
    else
        g_EndedAllocations.fetch_add(1, std::memory_order_relaxed);
}

void CountFree()
{
    ThreadState& state = tl_State;
    if (__builtin_expect(state.m_Mode == e_NoCacheYet, 0))
        Register(state);
    if (__builtin_expect(state.m_Mode == e_Cached, 1))
        Bump(state.m_Frees);
    else
        g_EndedFrees.fetch_add(1, std::memory_order_relaxed);
}

uint32_t SumAllocationCounts()
{
    SpinGuard guard(g_RegistryBusy);
    uint32_t sum = g_EndedAllocations.load(std::memory_order_relaxed);
    for (ThreadState* s = g_Registry; s != nullptr; s = s->m_Next)
        sum += s->m_Allocations.load(std::memory_order_relaxed);
    return sum;
}

uint32_t SumFreeCounts()
{
    SpinGuard guard(g_RegistryBusy);
    uint32_t sum = g_EndedFrees.load(std::memory_order_relaxed);
    for (ThreadState* s = g_Registry; s != nullptr; s = s->m_Next)
        sum += s->m_Frees.load(std::memory_order_relaxed);
    return sum;
}

uint32_t LastAllocationSizeOfThread() { return tl_LastAllocationSize; }

bool CacheAllocate(uint32_t sizeClass, void*& block)
{
    ThreadState* state = UsableCache();
    if (state == nullptr)
        return false;
    ClassCache& cache = state->m_Caches[sizeClass];
    block = nullptr;
    if (__builtin_expect(cache.m_Count == 0, 0) && !Refill(*state, sizeClass))
        return true; // no block to be had (reported): the heap serves
    void* top = cache.m_Blocks[cache.m_Count - 1];
    std::atomic_ref<uint32_t> guard(*GuardOf(top, sizeClass));
    const uint32_t mark = guard.load(std::memory_order_relaxed);
    if (__builtin_expect(mark != MEMORYBUCKET_CachedBlockMark, 0))
    {
        ReportCachedGuard(top, mark);
        return true; // left in place; the heap serves
    }
    const uint32_t* words = static_cast<const uint32_t*>(top);
    const uint32_t wordCount = GetSmallBlockWords(sizeClass);
    const uint32_t differing = FindWordNotEqual(words, wordCount, MEMORYBUCKET_CachedFill);
    if (__builtin_expect(differing < wordCount, 0))
    {
        MemoryBucket::ReportFreedBlockWrite(top, words[differing],
                                            differing == 0 ? MEMORYBUCKET_CachedFill : words[differing - 1]);
        return true; // left in place; the heap serves
    }
    guard.store(MEMORYBUCKET_UsedBlockMark, std::memory_order_release);
    --cache.m_Count;
    const int32_t delta = state->m_LiveDelta[sizeClass].load(std::memory_order_relaxed) + 1;
    state->m_LiveDelta[sizeClass].store(delta, std::memory_order_relaxed);
    const int64_t live = g_ClassStatistics[sizeClass].m_Live.load(std::memory_order_relaxed) + delta;
    if (live > int64_t(g_ClassStatistics[sizeClass].m_Peak.load(std::memory_order_relaxed)))
        RaisePeak(sizeClass, live);
    block = top;
    return true;
}

bool CacheFree(uint32_t sizeClass, MemoryBucket* bucket, uint32_t index, void* block)
{
    ThreadState* state = UsableCache();
    if (state == nullptr)
        return false;
    std::atomic_ref<uint32_t> guard(*GuardOf(block, sizeClass));
    uint32_t mark = MEMORYBUCKET_UsedBlockMark;
    bool overwriteReported = false;
    while (__builtin_expect(!guard.compare_exchange_strong(mark, MEMORYBUCKET_CachedBlockMark, std::memory_order_acq_rel), 0))
    {
        // Lost to another free, or the block was free already: nothing changes.
        if (mark == MEMORYBUCKET_FreeBlockMark || mark == MEMORYBUCKET_CachedBlockMark)
        {
            ScopedLock lock(bucket->GetOwner()->GetLock());
            bucket->ReportAlreadyFreed(index, mark);
            return true;
        }
        // An overwritten guard is reported and the block is freed all the same.
        if (!overwriteReported)
        {
            ScopedLock lock(bucket->GetOwner()->GetLock());
            bucket->ReportGuardOverwrite(block, index, mark);
            overwriteReported = true;
        }
    }
    FillWords(static_cast<uint32_t*>(block), GetSmallBlockWords(sizeClass), MEMORYBUCKET_CachedFill);
    ClassCache& cache = state->m_Caches[sizeClass];
    cache.m_Blocks[cache.m_Count++] = block;
    state->m_HoldsBlocks = true;
    state->m_LiveDelta[sizeClass].store(state->m_LiveDelta[sizeClass].load(std::memory_order_relaxed) - 1,
                                        std::memory_order_relaxed);
    if (__builtin_expect(cache.m_Count == k_ThreadCacheCapacity, 0))
        Overflow(*state, sizeClass);
    return true;
}

uint32_t SumLiveCount(uint32_t sizeClass)
{
    if (sizeClass >= k_Classes)
        return 0;
    SpinGuard guard(g_RegistryBusy);
    int64_t live = g_ClassStatistics[sizeClass].m_Live.load(std::memory_order_relaxed);
    for (ThreadState* s = g_Registry; s != nullptr; s = s->m_Next)
        live += s->m_LiveDelta[sizeClass].load(std::memory_order_relaxed);
    return live < 0 ? 0 : uint32_t(live);
}

uint32_t PeakCount(uint32_t sizeClass)
{
    return sizeClass < k_Classes ? g_ClassStatistics[sizeClass].m_Peak.load(std::memory_order_relaxed) : 0;
}

void AddLiveCount(uint32_t sizeClass, int32_t change)
{
    const int64_t published = g_ClassStatistics[sizeClass].m_Live.fetch_add(change, std::memory_order_relaxed) + change;
    if (change > 0)
    {
        const ThreadState& state = tl_State;
        RaisePeak(sizeClass, published + state.m_LiveDelta[sizeClass].load(std::memory_order_relaxed));
    }
}

} // namespace detail
} // namespace CoreMemoryManager
