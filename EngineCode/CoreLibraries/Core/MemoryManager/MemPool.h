#pragma once
// Memory pools and the small-block allocator.
//
// A MemPool is a locked list of memory buckets handing out blocks of one size. Named pools are
// static objects of components (used through MemPool::Allocate/Free directly); the 64 unnamed
// small-block pools serve the front door's requests of 4 to 256 bytes, one size class each
// (class k: blocks of 4 * (k + 1) bytes), with per-thread caches in front (ThreadCache.h).
// Small-block buckets are entered into a sorted index of bucket addresses and into a page map
// (4 KiB page -> buckets), both written once when the bucket is created; a free that knows only
// the pointer finds its bucket through the page map without a lock, in constant time.
//
// Lock order: a pool's lock before the manager lock, never the reverse. The index may be
// searched without any lock (its array is published atomically; a sequence counter tells a
// reader that raced an insertion to search again; replaced arrays are kept until shutdown).
// A destroyed pool hands its buckets to the orphan list, freed at the manager's teardown, so
// blocks that outlive their pool stay readable until then.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <atomic>
#include <cstdint>

class MemPool
{
public:
    // Links the pool at the head of the global pool list (under the manager lock once the
    // manager is Initialized) and copies the name (null: none).
    explicit MemPool(const char* name);
    // Hands the buckets to the orphan list and unlinks the pool, under the manager lock.
    ~MemPool();
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // A block of `blockSize` bytes; a `size` above `blockSize` is reported and refused (null).
    // Alignment 0: the smaller of 8 and blockSize rounded up to a power of two.
    void* Allocate(uint32_t size, uint32_t blockSize, uint32_t blocksPerBucket, uint32_t alignment);
    // `p` must be a block start this pool returned; anything else is reported and ignored.
    void Free(void* p);
    // Releases every empty bucket.
    void Trim();
    void SelectCurrentBucket();
    void SetName(const char* name);
    // Creates a current bucket when there is none, without taking a block.
    void Reserve(uint32_t blockSize, uint32_t blocksPerBucket, uint32_t alignment);
    uint32_t GetBucketCount();

    // Read access for the bucket reports: hold GetLock() while walking the buckets.
    Mutex& GetLock() { return m_Lock; }
    const char* GetName() const { return m_Name; }
    CoreMemoryManager::MemoryBucket* GetFirstBucket() const { return m_FirstBucket; }
    CoreMemoryManager::MemoryBucket* GetCurrentBucket() const { return m_CurrentBucket; }
    MemPool* GetPrev() const { return m_Prev; }
    MemPool* GetNext() const { return m_Next; }

    // Used by MemoryBucket::CreateBucket and the small-block allocator (caller holds m_Lock).
    void LinkBucket(CoreMemoryManager::MemoryBucket* bucket);
    void UnlinkBucket(CoreMemoryManager::MemoryBucket* bucket);
    void SetCurrentBucket(CoreMemoryManager::MemoryBucket* bucket) { m_CurrentBucket = bucket; }

private:
    static uint32_t DefaultAlignment(uint32_t blockSize);

    Mutex m_Lock;
    char* m_Name = nullptr;
    CoreMemoryManager::MemoryBucket* m_FirstBucket = nullptr;
    CoreMemoryManager::MemoryBucket* m_CurrentBucket = nullptr;
    MemPool* m_Prev = nullptr;
    MemPool* m_Next = nullptr;
};

namespace CoreMemoryManager
{
inline constexpr uint32_t k_SmallBlockClassCount = 64;
inline constexpr uint32_t k_SmallBlockMaxSize = 256;
inline constexpr uint32_t k_BucketIndexGrowth = 4096;

// Blocks per bucket of each size class.
extern const uint32_t g_SmallBlockCapacities[k_SmallBlockClassCount];

// A block of `size` bytes (multiple of 4, 4..256); null before the pools exist, after a
// corruption report or when no bucket can be had.
void* AllocateSmall(uint32_t size);
void FreeSmall(MemoryBucket* bucket, void* block);
// The small-block bucket whose block area holds `p`, or null. Lock-free, constant time.
MemoryBucket* FindBucket(const void* p);
// Block spacing of class k's buckets, and the index of the block at `offset` from a bucket's
// first block (by the class's reciprocal, no division).
// The blocks of class k carry the alignment padding: block size = spacing - 4.
inline uint32_t GetSmallBlockSpacing(uint32_t sizeClass) { return (4 * (sizeClass + 1) + 4 + 7) & ~7u; }
inline uint32_t GetSmallBlockWords(uint32_t sizeClass) { return GetSmallBlockSpacing(sizeClass) / 4 - 1; }
uint32_t BlockIndexOf(uint32_t sizeClass, uint64_t offset);
// Slot of the bucket holding `address`, or the slot before which a bucket at `address` keeps the
// index sorted; -1 for an empty index. Caller holds the manager lock.
int64_t FindBucketSlot(const void* address);
void CreateSmallBlockPools();
void DestroySmallBlockPools();

// Read access for the bucket reports and the tests.
bool SmallBlockPoolsExist();
// Pool of class k (0..63), null when the pools do not exist.
MemPool* GetSmallBlockPool(uint32_t sizeClass);
// Size class served by `pool`, or -1 when it is not a small-block pool.
int32_t GetSmallBlockClass(const MemPool* pool);
// Blocks of class k handed out now, and the highest that count has been (read under the pool lock).
uint32_t GetSmallBlockCount(uint32_t sizeClass);
uint32_t GetSmallBlockPeak(uint32_t sizeClass);
// Head of the global list of named pools (walk under the manager lock).
MemPool* GetMemPoolList();
MemoryBucket* GetOrphanedBuckets();
// Entries and capacity of the bucket index.
uint32_t GetBucketIndexCount();
uint32_t GetBucketIndexCapacity();
MemoryBucket* GetBucketIndexEntry(uint32_t slot);

namespace detail
{
// The caches' batches: up to `most` blocks of class k taken from the buckets (cached mark and
// fill), and blocks given back to their buckets (the bucket's fill and free mark). Each holds
// the class's pool lock.
uint32_t TakeSmallBlocks(uint32_t sizeClass, void** blocks, uint32_t most);
void ReturnSmallBlocks(uint32_t sizeClass, void* const* blocks, uint32_t count);
// Head of the global pool list; changed by MemPool construction and destruction.
extern MemPool* g_MemPools;
extern MemoryBucket* g_OrphanedBuckets;
} // namespace detail
} // namespace CoreMemoryManager
