#pragma once
// Per-thread caches of free small blocks and the per-thread statistics of the front door.
//
// Each thread keeps, per size class, a stack of up to k_ThreadCacheCapacity free blocks taken
// from the buckets in batches of k_ThreadCacheBatch under the pool lock; allocations pop and
// frees push without any lock, so a thread reuses the block it freed last (LIFO). A cached block
// stays a block of its bucket: its guard carries MEMORYBUCKET_CachedBlockMark and its words
// MEMORYBUCKET_CachedFill, compared when it leaves the cache. A free claims the block with a
// compare-and-swap of its guard (used -> cached), so of two frees of one block exactly one wins
// and the other is reported as a double free. A block freed on another thread goes to that
// thread's cache; a full cache hands its oldest batch to the class's central list, where an
// allocating thread picks it up whole. Batches go back to their buckets (with the bucket's own
// fill and free mark) when the central list is full, when a thread ends and on request.
//
// A thread's cache is created with its first small request once the manager is Initialized
// and flushed by a pthread key destructor when the thread ends; the thread's later requests go
// straight to the buckets. While the memory event log or the leak tracker records, each thread
// flushes its cache at its next request and bypasses it, so their records are those of the
// buckets alone. At the manager's teardown the caches are dropped with the buckets they point
// into; nothing is given back twice.
//
// Statistics are kept per thread and summed on read: allocation and free counts (a thread that
// ends folds its counts into a global, so the sums only grow), the last request size (per
// thread), and per class a live-count delta that is published into the class's count at every
// refill and flush. A class's peak is raised against the published count plus the thread's own
// delta: exact with one thread, and within (threads - 1) x k_ThreadCacheCapacity of the true
// peak while several threads allocate the class.

#include <cstdint>

namespace CoreMemoryManager
{
class MemoryBucket;

inline constexpr uint32_t k_ThreadCacheCapacity = 64;
inline constexpr uint32_t k_ThreadCacheBatch = 32;

// Returns the calling thread's cached blocks to their buckets (its statistics stay).
void FlushThreadCache();
// Blocks of class k off their buckets' free lists that no caller holds: those in the threads'
// caches and the central list (the blocks in use minus the live count; exact while the threads
// are quiet). The bucket rows count them as free.
uint32_t GetCachedBlockCount(uint32_t sizeClass);

namespace detail
{
// Set up by the manager's initialisation (pthread key) before the stage becomes Initialized.
void InitializeThreadCaches();
// The front door's counters for the calling thread (only while Initialized).
void CountAllocation(uint32_t size);
void CountFree();
uint32_t SumAllocationCounts();
uint32_t SumFreeCounts();
uint32_t LastAllocationSizeOfThread();

// The small-block paths. Both return false when the calling thread may not use its cache
// (no cache, or recording): the caller then takes the pool lock.
bool CacheAllocate(uint32_t sizeClass, void*& block);
bool CacheFree(uint32_t sizeClass, MemoryBucket* bucket, uint32_t index, void* block);

// Live and peak count of a class (published plus every thread's delta), and the locked paths'
// update of the published count.
uint32_t SumLiveCount(uint32_t sizeClass);
uint32_t PeakCount(uint32_t sizeClass);
void AddLiveCount(uint32_t sizeClass, int32_t change);
} // namespace detail
} // namespace CoreMemoryManager
