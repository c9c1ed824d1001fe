#pragma once
// A memory bucket: one slab of equal-sized blocks with the free list kept inside the free
// blocks. Every block ends in a guard word that says whether it is free or in use, and a free
// block is filled with one repeated value (the index of the next free block), so that double
// frees, writes past a block and writes into freed blocks are found at the next free or
// allocation of that block and reported through the assertion handler (flags 0). Corruption
// never stops the bucket: Allocate returns null and Free leaves the bucket as it was.
//
// A block of a small-block bucket may also sit in a thread's cache (ThreadCache.h): it is then
// off the free list, carries the cached mark and is filled with MEMORYBUCKET_CachedFill. The
// guard word is changed only by compare-and-swap, because a free through a cache decides races
// on it without the pool lock (used -> cached); every other change holds the pool lock.
//
// Storage (one front-door block): the blocks, then the header at the end of the block area
// rounded up to 8; the bucket's address is the header's. Contains and the bucket index use the
// end of the block area. No lock of its own: the owning pool's lock covers every operation.

#include <cstdint>

class MemPool;

inline constexpr uint32_t MEMORYBUCKET_Granularity = 4;
inline constexpr uint32_t MEMORYBUCKET_UsedBlockMark = 0xCAFEF00Du;
inline constexpr uint32_t MEMORYBUCKET_FreeBlockMark = 0xFEEDBABEu;
inline constexpr uint32_t MEMORYBUCKET_EndOfList = 0xFFFFFFFFu;
inline constexpr uint32_t MEMORYBUCKET_CachedBlockMark = 0xCAC4EB10u;
inline constexpr uint32_t MEMORYBUCKET_CachedFill = 0xFFFFFFFFu;

namespace CoreMemoryManager
{
class MemoryBucket
{
public:
    // Builds a bucket of `blockCount` (at least 1) blocks and links it at the head of the pool's
    // list as its current bucket. Null when the storage cannot be had (after one compaction and
    // retry, or at once while the thread is inside the manager).
    static MemoryBucket* CreateBucket(MemPool* pool, uint32_t requestedBlockSize, uint32_t blockCount,
                                      uint32_t alignment);
    // Frees the storage of an already unlinked bucket (its owner still set when it is a
    // small-block bucket); returns its next.
    static MemoryBucket* DestroyBucket(MemoryBucket* bucket);

    // Takes the first free block; the pool only asks buckets that have one. Null after a
    // corruption report, leaving the bucket unchanged.
    void* Allocate(MemPool* pool);
    // `block` must be a block start of this bucket.
    void Free(void* block);
    // Free of block `index` (a valid index): the guard decides, by compare-and-swap. False when
    // the block was free already (reported, nothing changed).
    bool FreeIndex(uint32_t index);
    // Reports every inconsistency it finds; changes nothing. A cached block is neither on the
    // free list nor in use; its fill is checked.
    void Validate() const;

    // The first free block, checked as Allocate does, with its guard set to `mark` and no event
    // record (the caches take blocks this way). Null after a corruption report.
    void* Take(MemPool* pool, uint32_t mark);
    // Puts block `index` (whose guard the caller owns) at the head of the free list: fill with the
    // next free index, free mark.
    void LinkFree(uint32_t index);
    // The reports of a free that finds a free or cached mark, and of a guard that is neither
    // mark (the caller holds the pool lock, or the bucket is not shared).
    void ReportAlreadyFreed(uint32_t index, uint32_t guard) const;
    void ReportGuardOverwrite(void* block, uint32_t index, uint32_t guard) const;
    // The report of a free (or cached) block whose guard is neither mark.
    void ReportFreeGuardOverwrite(uint32_t guard) const;
    // The report of a freed block whose words differ (first differing word and its predecessor).
    static void ReportFreedBlockWrite(void* block, uint32_t word, uint32_t previous);

    uint8_t* GetData() const { return reinterpret_cast<uint8_t*>(const_cast<MemoryBucket*>(this)) - GetAreaOffset(); }
    // End of the block area: the bucket's extent for Contains and the index.
    uint8_t* GetAreaEnd() const { return GetData() + GetAreaSize(); }
    uint32_t GetBlockSpacing() const { return m_BlockSize + 4; }
    bool Contains(const void* address) const
    {
        const uint8_t* a = static_cast<const uint8_t*>(address);
        return a >= GetData() && a < GetAreaEnd();
    }

    MemPool* GetOwner() const { return m_Owner; }
    void SetOwner(MemPool* owner) { m_Owner = owner; }
    MemoryBucket* GetNext() const { return m_Next; }
    void SetNext(MemoryBucket* next) { m_Next = next; }
    uint32_t GetFirstFree() const { return m_FirstFree; }
    uint32_t GetFreeCount() const { return m_FreeCount; }
    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetBlockCount() const { return m_BlockCount; }
    bool IsEmpty() const { return m_FreeCount == m_BlockCount; }

    // Bytes of the block area and its distance to the header (rounded up to 8).
    uint64_t GetAreaSize() const { return uint64_t(m_BlockCount) * GetBlockSpacing(); }
    uint64_t GetAreaOffset() const { return (GetAreaSize() + 7) & ~uint64_t(7); }

    uint32_t* GetGuard(uint32_t index) const
    {
        return reinterpret_cast<uint32_t*>(GetData() + uint64_t(index) * GetBlockSpacing() + m_BlockSize);
    }
    uint8_t* GetBlock(uint32_t index) const { return GetData() + uint64_t(index) * GetBlockSpacing(); }

private:
    MemoryBucket() = default;
    void InitializeHeader(uint32_t spacing, uint32_t blockCount);

    MemPool* m_Owner;
    MemoryBucket* m_Next;
    uint32_t m_FirstFree;
    uint32_t m_FreeCount;
    uint32_t m_BlockSize;
    uint32_t m_BlockCount;
};
static_assert(sizeof(MemoryBucket) == 32, "the bucket header is two pointers and four words");

namespace detail
{
// Bytes between a bucket's storage and its first block: a multiple of 64 per small-block class,
// 0 for the buckets of any other pool.
uint32_t GetBucketColour(const MemPool* owner);
} // namespace detail
} // namespace CoreMemoryManager
