#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/BlockFill.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/ThreadCache.h"

#include <bit>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace CoreMemoryManager
{
namespace detail
{
MemPool* g_MemPools;
MemoryBucket* g_OrphanedBuckets;
} // namespace detail

const uint32_t g_SmallBlockCapacities[k_SmallBlockClassCount] = {
    576,   65536, 26560, 65536, 21696, 65536, 65536, 51264, // 4 - 32
    65536, 44288, 9280,  65536, 65536, 12416, 20544, 26176, // 36 - 64
    31296, 12160, 55424, 8128,  11456, 65536, 17728, 3456,  // 68 - 96
    10944, 4416,  4224,  2752,  16768, 15808, 3072,  576,   // 100 - 128
    10496, 21184, 65536, 1088,  38784, 16128, 65536, 9984,  // 132 - 160
    6016,  192,   5440,  384,   2048,  320,   1408,  512,   // 164 - 192
    1920,  128,   3392,  2368,  5696,  384,   14592, 128,   // 196 - 224
    5248,  192,   2880,  16128, 3392,  192,   192,   640,   // 228 - 256
};

namespace
{
constexpr const char* k_MemPoolFile = "EngineCode/CoreLibraries/Core/MemoryManager/MemPool";
constexpr const char* k_ManagerFile = "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager";

// The 64 small-block pools, built in class order and destroyed in reverse.
class SmallBlockPools
{
public:
    SmallBlockPools()
    {
        for (uint32_t i = 0; i < k_SmallBlockClassCount; ++i)
            ::new (static_cast<void*>(m_Storage[i])) MemPool(nullptr);
    }
    ~SmallBlockPools()
    {
        for (uint32_t i = k_SmallBlockClassCount; i-- > 0;)
            Pool(i)->~MemPool();
    }
    MemPool* Pool(uint32_t i) { return std::launder(reinterpret_cast<MemPool*>(m_Storage[i])); }
    bool Holds(const MemPool* pool) const
    {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pool);
        return p >= m_Storage[0] && p < m_Storage[0] + sizeof(m_Storage);
    }
    int32_t ClassOf(const MemPool* pool) const
    {
        if (!Holds(pool))
            return -1;
        return int32_t((reinterpret_cast<const unsigned char*>(pool) - m_Storage[0]) / sizeof(MemPool));
    }

private:
    alignas(MemPool) unsigned char m_Storage[k_SmallBlockClassCount][sizeof(MemPool)];
};

StaticPtr<SmallBlockPools> g_SmallBlockPools;
std::atomic<bool> g_SmallBlockPoolsExist;
// Class of a small-block pool by its address in the pools' static storage (valid also while the
// pools are being destroyed); -1 for any other pool.
int32_t ClassOfPoolAddress(const MemPool* pool)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pool);
    const unsigned char* base = g_SmallBlockPools.m_Storage;
    if (p < base || p >= base + sizeof(g_SmallBlockPools.m_Storage))
        return -1;
    return int32_t(size_t(p - base) / sizeof(MemPool));
}

// Block index by multiplication: for offsets and spacings below 2^32, the high half of
// offset * (2^64 / spacing + 1) is offset / spacing.
uint64_t g_ClassReciprocal[k_SmallBlockClassCount];

// The page map: for every 4 KiB page of the address space, the (at most two) small-block
// buckets whose block areas reach into it. Every area is longer than a page, so no page meets
// more than two. Written under the manager lock when a bucket is created, read without a lock.
// Leaves are mapped on first use; the root is static storage.
constexpr unsigned k_PageBits = 12;
constexpr unsigned k_LeafBits = 18;
constexpr unsigned k_AddressBits = 47;
constexpr unsigned k_RootBits = k_AddressBits - k_PageBits - k_LeafBits;
struct PageLeaf
{
    std::atomic<MemoryBucket*> m_Slots[size_t(1) << k_LeafBits][2];
};
std::atomic<PageLeaf*> g_PageRoot[size_t(1) << k_RootBits];
// Set when a page would have needed a third slot: lookups then also search the index.
std::atomic<bool> g_PageMapOverflow;

// The bucket index: a sorted array of bucket pointers. Writers hold the manager lock; readers
// search without a lock and use the sequence counter (odd while a writer moves entries) to tell
// whether what they read may have been torn. Replaced arrays stay allocated until the teardown,
// because a reader may still be searching one.
struct IndexArray
{
    IndexArray* m_Retired; // older arrays, freed at the teardown
    uint32_t m_Capacity;
    uint32_t m_Reserved;
    std::atomic<MemoryBucket*>* Entries() { return reinterpret_cast<std::atomic<MemoryBucket*>*>(this + 1); }
};
static_assert(sizeof(IndexArray) % alignof(std::atomic<MemoryBucket*>) == 0);

std::atomic<IndexArray*> g_IndexArray;
std::atomic<uint32_t> g_IndexCount;
std::atomic<uint32_t> g_IndexSequence;

IndexArray* NewIndexArray(uint32_t capacity)
{
    const size_t bytes = sizeof(IndexArray) + size_t(capacity) * sizeof(std::atomic<MemoryBucket*>);
    // Straight from the system heap: the index is the manager's own bookkeeping and must be
    // given back by the teardown, when the front door no longer frees anything.
    void* storage = CoreMemoryManager::SystemHeapAllocate(bytes);
    if (storage == nullptr)
        return nullptr;
    IndexArray* array = ::new (storage) IndexArray{nullptr, capacity, 0};
    std::atomic<MemoryBucket*>* entries = array->Entries();
    for (uint32_t i = 0; i < capacity; ++i)
        ::new (static_cast<void*>(&entries[i])) std::atomic<MemoryBucket*>(nullptr);
    return array;
}

// Number of entries whose bucket lies below `address` (entries may be torn for lock-free
// readers: a null entry makes the answer unreliable, which `torn` tells).
uint32_t LowerBound(std::atomic<MemoryBucket*>* entries, uint32_t count, const void* address, bool& torn)
{
    uint32_t lo = 0;
    uint32_t hi = count;
    while (lo < hi)
    {
        const uint32_t mid = lo + (hi - lo) / 2;
        MemoryBucket* bucket = entries[mid].load(std::memory_order_acquire);
        if (bucket == nullptr)
        {
            torn = true;
            return 0;
        }
        if (static_cast<const void*>(bucket->GetData()) <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Mutex* ManagerLockIfExists()
{
    return GetLockIfInitialized() != nullptr || GetInitializationStage() == InitializationStage::ShuttingDown
               ? &GetLock()
               : nullptr;
}

// Enters a new small-block bucket into the index; the caller holds the manager lock.
bool InsertIntoIndex(MemoryBucket* bucket)
{
    IndexArray* array = g_IndexArray.load(std::memory_order_relaxed);
    const uint32_t count = g_IndexCount.load(std::memory_order_relaxed);
    const uint32_t slot = uint32_t(FindBucketSlot(bucket->GetData()));
    const uint32_t sequence = g_IndexSequence.load(std::memory_order_relaxed);
    if (array == nullptr || count == array->m_Capacity)
    {
        const uint32_t capacity = (array ? array->m_Capacity : 0) + k_BucketIndexGrowth;
        IndexArray* grown = NewIndexArray(capacity);
        if (grown == nullptr)
            return false;
        std::atomic<MemoryBucket*>* to = grown->Entries();
        for (uint32_t i = 0; i < slot; ++i)
            to[i].store(array->Entries()[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        to[slot].store(bucket, std::memory_order_relaxed);
        for (uint32_t i = slot; i < count; ++i)
            to[i + 1].store(array->Entries()[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        grown->m_Retired = array;
        g_IndexSequence.store(sequence + 1, std::memory_order_relaxed);
        g_IndexArray.store(grown, std::memory_order_release);
        g_IndexCount.store(count + 1, std::memory_order_release);
        g_IndexSequence.store(sequence + 2, std::memory_order_release);
        return true;
    }
    std::atomic<MemoryBucket*>* entries = array->Entries();
    g_IndexSequence.store(sequence + 1, std::memory_order_relaxed);
    for (uint32_t i = count; i > slot; --i)
        entries[i].store(entries[i - 1].load(std::memory_order_relaxed), std::memory_order_release);
    entries[slot].store(bucket, std::memory_order_release);
    g_IndexCount.store(count + 1, std::memory_order_release);
    g_IndexSequence.store(sequence + 2, std::memory_order_release);
    return true;
}

void ReportSmallSize()
{
    InternalScope scope;
    HandleAssert("size == (( size + ( 2 - 1 )) & ~( 2 - 1 ))\nSize is not aligned to internal alignment\n",
                 k_ManagerFile, __LINE__, e_AssertSilent);
}
} // namespace

namespace
{
MemoryBucket* FindBucketInIndex(const void* p)
{
    for (;;)
    {
        const uint32_t sequence = g_IndexSequence.load(std::memory_order_acquire);
        if (sequence & 1u)
            continue;
        IndexArray* array = g_IndexArray.load(std::memory_order_acquire);
        if (array == nullptr)
            return nullptr;
        uint32_t count = g_IndexCount.load(std::memory_order_acquire);
        if (count > array->m_Capacity)
            count = array->m_Capacity;
        bool torn = false;
        const uint32_t below = LowerBound(array->Entries(), count, p, torn);
        if (!torn && below > 0)
        {
            MemoryBucket* bucket = array->Entries()[below - 1].load(std::memory_order_acquire);
            if (bucket != nullptr && bucket->Contains(p))
                return bucket; // a bucket holding p is the answer whatever else moved meanwhile
        }
        if (!torn && g_IndexSequence.load(std::memory_order_acquire) == sequence)
            return nullptr;
    }
}

__attribute__((always_inline)) inline std::atomic<MemoryBucket*>* PageSlots(uintptr_t address, bool create)
{
    std::atomic<PageLeaf*>& root = g_PageRoot[address >> (k_PageBits + k_LeafBits)];
    PageLeaf* leaf = root.load(std::memory_order_acquire);
    if (__builtin_expect(leaf == nullptr, 0))
    {
        if (!create)
            return nullptr;
        // Anonymous pages read as zero: every slot starts empty, and only touched pages cost memory.
        void* mapped = mmap(nullptr, sizeof(PageLeaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED)
            return nullptr;
        leaf = static_cast<PageLeaf*>(mapped);
        root.store(leaf, std::memory_order_release);
    }
    return leaf->m_Slots[(address >> k_PageBits) & ((uintptr_t(1) << k_LeafBits) - 1)];
}

// Enters the bucket into every page its block area touches; the caller holds the manager lock.
bool EnterIntoPageMap(MemoryBucket* bucket)
{
    const uintptr_t first = uintptr_t(bucket->GetData());
    const uintptr_t last = uintptr_t(bucket->GetAreaEnd()) - 1;
    if ((last >> k_AddressBits) != 0)
        return false;
    for (uintptr_t page = first >> k_PageBits; page <= last >> k_PageBits; ++page)
    {
        std::atomic<MemoryBucket*>* slots = PageSlots(page << k_PageBits, true);
        if (slots == nullptr)
            return false;
        if (slots[0].load(std::memory_order_relaxed) == nullptr)
            slots[0].store(bucket, std::memory_order_release);
        else if (slots[1].load(std::memory_order_relaxed) == nullptr)
            slots[1].store(bucket, std::memory_order_release);
        else
            g_PageMapOverflow.store(true, std::memory_order_release);
    }
    return true;
}

void RemoveFromPageMap(MemoryBucket* bucket)
{
    const uintptr_t first = uintptr_t(bucket->GetData());
    const uintptr_t last = uintptr_t(bucket->GetAreaEnd()) - 1;
    if ((last >> k_AddressBits) != 0)
        return;
    for (uintptr_t page = first >> k_PageBits; page <= last >> k_PageBits; ++page)
    {
        std::atomic<MemoryBucket*>* slots = PageSlots(page << k_PageBits, false);
        if (slots == nullptr)
            continue;
        for (int i = 0; i < 2; ++i)
            if (slots[i].load(std::memory_order_relaxed) == bucket)
                slots[i].store(nullptr, std::memory_order_release);
    }
}

void UnmapPageMap()
{
    for (std::atomic<PageLeaf*>& root : g_PageRoot)
        if (PageLeaf* leaf = root.exchange(nullptr))
            munmap(leaf, sizeof(PageLeaf));
    g_PageMapOverflow.store(false);
}
} // namespace

MemoryBucket* FindBucket(const void* p)
{
    const uintptr_t address = uintptr_t(p);
    if ((address >> k_AddressBits) == 0)
    {
        if (std::atomic<MemoryBucket*>* slots = PageSlots(address, false))
        {
            for (int i = 0; i < 2; ++i)
            {
                MemoryBucket* bucket = slots[i].load(std::memory_order_acquire);
                if (bucket != nullptr && bucket->Contains(p))
                    return bucket;
            }
        }
    }
    return g_PageMapOverflow.load(std::memory_order_acquire) ? FindBucketInIndex(p) : nullptr;
}

int64_t FindBucketSlot(const void* address)
{
    IndexArray* array = g_IndexArray.load(std::memory_order_relaxed);
    const uint32_t count = g_IndexCount.load(std::memory_order_relaxed);
    if (array == nullptr || count == 0)
        return 0;
    bool torn = false;
    const uint32_t below = LowerBound(array->Entries(), count, address, torn);
    if (below > 0 && array->Entries()[below - 1].load(std::memory_order_relaxed)->Contains(address))
        return below - 1;
    return below;
}

namespace
{
// Creates a bucket for class k and enters it into the page map and the index; the caller holds
// the pool lock. Null (nothing left behind) when either cannot be had.
MemoryBucket* CreateSmallBucket(MemPool* pool, uint32_t sizeClass)
{
    MemoryBucket* bucket =
        MemoryBucket::CreateBucket(pool, 4 * (sizeClass + 1), g_SmallBlockCapacities[sizeClass], 8);
    if (bucket == nullptr)
        return nullptr;
    ScopedLock managerLock(GetLock());
    if (!EnterIntoPageMap(bucket) || !InsertIntoIndex(bucket))
    {
        RemoveFromPageMap(bucket);
        managerLock.Unlock();
        pool->UnlinkBucket(bucket);
        MemoryBucket::DestroyBucket(bucket); // the owner tells the storage's start
        return nullptr;
    }
    return bucket;
}

uint32_t ClassOfSize(uint32_t size) { return size <= 4 ? 0 : (size + 3) / 4 - 1; }

uint32_t BlockIndex(uint32_t sizeClass, const MemoryBucket* bucket, const void* p)
{
    const uint64_t offset = uint64_t(static_cast<const uint8_t*>(p) - bucket->GetData());
    return uint32_t((static_cast<unsigned __int128>(g_ClassReciprocal[sizeClass]) * offset) >> 64);
}
} // namespace

void* AllocateSmall(uint32_t size)
{
    if (!g_SmallBlockPoolsExist.load(std::memory_order_acquire))
        return nullptr;
    if (size & 1u)
        ReportSmallSize();
    if (size > k_SmallBlockMaxSize)
        return nullptr;
    // Any size is served by the class whose blocks hold it.
    const uint32_t sizeClass = ClassOfSize(size);
    void* block = nullptr;
    if (detail::CacheAllocate(sizeClass, block))
        return block;

    MemPool* pool = g_SmallBlockPools.Get().Pool(sizeClass);
    ScopedLock poolLock(pool->GetLock());
    MemoryBucket* bucket = pool->GetCurrentBucket();
    if (bucket == nullptr)
        bucket = CreateSmallBucket(pool, sizeClass);
    if (bucket == nullptr)
        return nullptr;
    block = bucket->Allocate(pool);
    if (block != nullptr) // else corruption was reported; the heap serves the request
        detail::AddLiveCount(sizeClass, 1);
    return block;
}

void FreeSmall(MemoryBucket* bucket, void* block)
{
    MemPool* pool = bucket->GetOwner();
    const int32_t sizeClass = ClassOfPoolAddress(pool);
    if (sizeClass < 0 || !g_SmallBlockPoolsExist.load(std::memory_order_acquire))
    {
        bucket->Free(block);
        return;
    }
    const uint32_t index = BlockIndex(uint32_t(sizeClass), bucket, block);
    block = bucket->GetBlock(index);
    if (detail::CacheFree(uint32_t(sizeClass), bucket, index, block))
        return;
    ScopedLock poolLock(pool->GetLock());
    if (bucket->FreeIndex(index))
        detail::AddLiveCount(uint32_t(sizeClass), -1);
}

uint32_t BlockIndexOf(uint32_t sizeClass, uint64_t offset)
{
    return uint32_t((static_cast<unsigned __int128>(g_ClassReciprocal[sizeClass]) * offset) >> 64);
}


namespace detail
{
uint32_t GetBucketColour(const MemPool* owner)
{
    const int32_t sizeClass = ClassOfPoolAddress(owner);
    return sizeClass < 0 ? 0 : 64u * uint32_t(sizeClass);
}

uint32_t TakeSmallBlocks(uint32_t sizeClass, void** blocks, uint32_t most)
{
    MemPool* pool = g_SmallBlockPools.Get().Pool(sizeClass);
    uint32_t count = 0;
    {
        ScopedLock poolLock(pool->GetLock());
        while (count < most)
        {
            MemoryBucket* bucket = pool->GetCurrentBucket();
            if (bucket == nullptr)
                bucket = CreateSmallBucket(pool, sizeClass);
            if (bucket == nullptr)
                break;
            void* block = bucket->Take(pool, MEMORYBUCKET_CachedBlockMark);
            if (block == nullptr)
                break; // corruption reported: the block stays where it is
            blocks[count++] = block;
        }
    }
    // Cached blocks belong to this thread alone: fill them outside the lock.
    for (uint32_t i = 0; i < count; ++i)
        FillWords(static_cast<uint32_t*>(blocks[i]), GetSmallBlockWords(sizeClass), MEMORYBUCKET_CachedFill);
    return count;
}

void ReturnSmallBlocks(uint32_t sizeClass, void* const* blocks, uint32_t count)
{
    MemPool* pool = g_SmallBlockPools.Get().Pool(sizeClass);
    const uint32_t wordCount = GetSmallBlockWords(sizeClass);
    ScopedLock poolLock(pool->GetLock());
    for (uint32_t i = 0; i < count; ++i)
    {
        MemoryBucket* bucket = FindBucket(blocks[i]);
        if (bucket == nullptr)
            continue;
        const uint32_t* words = static_cast<const uint32_t*>(blocks[i]);
        // The block leaves a cache: a write into it is reported before the bucket's fill hides it.
        const uint32_t differing = FindWordNotEqual(words, wordCount, MEMORYBUCKET_CachedFill);
        if (differing < wordCount)
            MemoryBucket::ReportFreedBlockWrite(blocks[i], words[differing],
                                                differing == 0 ? MEMORYBUCKET_CachedFill : words[differing - 1]);
        const uint32_t mark = std::atomic_ref<uint32_t>(*bucket->GetGuard(BlockIndex(sizeClass, bucket, blocks[i])))
                                  .load(std::memory_order_acquire);
        if (mark != MEMORYBUCKET_CachedBlockMark)
            bucket->ReportFreeGuardOverwrite(mark);
        bucket->LinkFree(BlockIndex(sizeClass, bucket, blocks[i]));
    }
}
} // namespace detail

void CreateSmallBlockPools()
{
    InternalScope scope;
    if (g_SmallBlockPools.m_Initialized)
    {
        HandleAssert("!m_Initialized", k_ManagerFile, __LINE__, e_AssertSilent);
        return;
    }
    g_SmallBlockPools.Construct();
    for (uint32_t k = 0; k < k_SmallBlockClassCount; ++k)
        g_ClassReciprocal[k] = ~uint64_t(0) / GetSmallBlockSpacing(k) + 1;
    detail::InitializeThreadCaches();
    g_IndexArray.store(nullptr, std::memory_order_relaxed);
    g_IndexCount.store(0, std::memory_order_relaxed);
    detail::g_MemPools = nullptr;
    detail::g_OrphanedBuckets = nullptr;
    g_SmallBlockPoolsExist.store(true, std::memory_order_release);
}

void DestroySmallBlockPools()
{
    if (g_SmallBlockPools.m_Initialized)
    {
        g_SmallBlockPoolsExist.store(false, std::memory_order_release);
        g_SmallBlockPools.Destroy();
    }
    UnmapPageMap();
    IndexArray* array = g_IndexArray.exchange(nullptr);
    g_IndexCount.store(0);
    while (array != nullptr)
    {
        IndexArray* older = array->m_Retired;
        array->~IndexArray();
        CoreMemoryManager::SystemHeapFree(array);
        array = older;
    }
    while (detail::g_OrphanedBuckets != nullptr)
        detail::g_OrphanedBuckets = MemoryBucket::DestroyBucket(detail::g_OrphanedBuckets);
}

bool SmallBlockPoolsExist() { return g_SmallBlockPoolsExist.load(std::memory_order_acquire); }

MemPool* GetSmallBlockPool(uint32_t sizeClass)
{
    if (!SmallBlockPoolsExist() || sizeClass >= k_SmallBlockClassCount)
        return nullptr;
    return g_SmallBlockPools.Get().Pool(sizeClass);
}

int32_t GetSmallBlockClass(const MemPool* pool)
{
    if (!SmallBlockPoolsExist())
        return -1;
    return g_SmallBlockPools.Get().ClassOf(pool);
}

uint32_t GetSmallBlockCount(uint32_t sizeClass) { return detail::SumLiveCount(sizeClass); }

uint32_t GetSmallBlockPeak(uint32_t sizeClass) { return detail::PeakCount(sizeClass); }

uint32_t GetCachedBlockCount(uint32_t sizeClass)
{
    MemPool* pool = GetSmallBlockPool(sizeClass);
    if (pool == nullptr)
        return 0;
    uint64_t inUse = 0;
    {
        ScopedLock lock(pool->GetLock());
        for (MemoryBucket* bucket = pool->GetFirstBucket(); bucket != nullptr; bucket = bucket->GetNext())
            inUse += bucket->GetBlockCount() - bucket->GetFreeCount();
    }
    const uint64_t live = detail::SumLiveCount(sizeClass);
    return inUse > live ? uint32_t(inUse - live) : 0;
}

MemPool* GetMemPoolList() { return detail::g_MemPools; }
MemoryBucket* GetOrphanedBuckets() { return detail::g_OrphanedBuckets; }
uint32_t GetBucketIndexCount() { return g_IndexCount.load(std::memory_order_acquire); }

uint32_t GetBucketIndexCapacity()
{
    IndexArray* array = g_IndexArray.load(std::memory_order_acquire);
    return array ? array->m_Capacity : 0;
}

MemoryBucket* GetBucketIndexEntry(uint32_t slot)
{
    IndexArray* array = g_IndexArray.load(std::memory_order_acquire);
    if (array == nullptr || slot >= GetBucketIndexCount())
        return nullptr;
    return array->Entries()[slot].load(std::memory_order_acquire);
}

void ValidateMemory()
{
    // Each pool's lock guards its bucket list; the manager lock is not held around them, since a
    // pool lock is always taken before the manager lock (bucket insertion), never after.
    if (!IsInitialized())
        return;
    for (uint32_t i = 0; i < k_SmallBlockClassCount; ++i)
    {
        MemPool* pool = GetSmallBlockPool(i);
        if (pool == nullptr)
            return;
        ScopedLock poolLock(pool->GetLock());
        for (MemoryBucket* bucket = pool->GetFirstBucket(); bucket != nullptr; bucket = bucket->GetNext())
            bucket->Validate();
    }
}
} // namespace CoreMemoryManager

using CoreMemoryManager::MemoryBucket;
using CoreMemoryManager::detail::g_MemPools;
using CoreMemoryManager::detail::g_OrphanedBuckets;

MemPool::MemPool(const char* name)
{
    // The name is copied before the manager lock is taken: its allocation may take a pool lock,
    // which is never taken while the manager lock is held.
    SetName(name);
    Mutex* lock = CoreMemoryManager::GetLockIfInitialized();
    ScopedLock managerLock(lock);
    m_Next = g_MemPools;
    if (g_MemPools != nullptr)
        g_MemPools->m_Prev = this;
    g_MemPools = this;
}

MemPool::~MemPool()
{
    ScopedLock managerLock(CoreMemoryManager::ManagerLockIfExists());
    if (m_FirstBucket != nullptr)
    {
        MemoryBucket* last = m_FirstBucket;
        while (last->GetNext() != nullptr)
            last = last->GetNext();
        last->SetNext(g_OrphanedBuckets);
        g_OrphanedBuckets = m_FirstBucket;
        m_FirstBucket = nullptr;
        m_CurrentBucket = nullptr;
    }
    if (g_MemPools == this)
        g_MemPools = m_Next;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    managerLock.Unlock();
    SetName(nullptr); // outside the manager lock, as in the constructor
}

uint32_t MemPool::DefaultAlignment(uint32_t blockSize)
{
    const uint32_t rounded = blockSize <= 1 ? 1 : std::bit_ceil(blockSize);
    return rounded < 8 ? rounded : 8;
}

void* MemPool::Allocate(uint32_t size, uint32_t blockSize, uint32_t blocksPerBucket, uint32_t alignment)
{
    if (size > blockSize)
    {
        HandleAssert("size <= blockSize", CoreMemoryManager::k_MemPoolFile, __LINE__, e_AssertSilent);
        return nullptr;
    }
    ScopedLock lock(m_Lock);
    if (m_CurrentBucket == nullptr || m_CurrentBucket->GetFreeCount() == 0)
    {
        const uint32_t align = alignment != 0 ? alignment : DefaultAlignment(blockSize);
        MemoryBucket::CreateBucket(this, blockSize, blocksPerBucket, align);
    }
    if (m_CurrentBucket == nullptr || m_CurrentBucket->GetFreeCount() == 0)
        return nullptr;
    return m_CurrentBucket->Allocate(this);
}

void MemPool::Free(void* p)
{
    ScopedLock lock(m_Lock);
    for (MemoryBucket* bucket = m_FirstBucket; bucket != nullptr; bucket = bucket->GetNext())
    {
        if (bucket->Contains(p))
        {
            bucket->Free(p);
            return;
        }
    }
    HandleAssert("false", CoreMemoryManager::k_MemPoolFile, __LINE__, e_AssertSilent);
}

void MemPool::SelectCurrentBucket()
{
    ScopedLock lock(m_Lock);
    MemoryBucket* chosen = nullptr;
    if (m_FirstBucket != nullptr)
    {
        for (MemoryBucket* bucket = m_FirstBucket->GetNext(); bucket != nullptr; bucket = bucket->GetNext())
        {
            const uint32_t free = bucket->GetFreeCount();
            if (free != 0 && (chosen == nullptr || free < chosen->GetFreeCount()))
                chosen = bucket;
        }
    }
    m_CurrentBucket = chosen;
}

void MemPool::Trim()
{
    ScopedLock lock(m_Lock);
    MemoryBucket* previous = nullptr;
    MemoryBucket* bucket = m_FirstBucket;
    while (bucket != nullptr)
    {
        MemoryBucket* next = bucket->GetNext();
        if (bucket->IsEmpty())
        {
            if (previous == nullptr)
                m_FirstBucket = next;
            else
                previous->SetNext(next);
            if (m_CurrentBucket == bucket)
                SelectCurrentBucket();
            bucket->SetOwner(nullptr);
            MemoryBucket::DestroyBucket(bucket);
        }
        else
        {
            previous = bucket;
        }
        bucket = next;
    }
}

void MemPool::SetName(const char* name)
{
    if (m_Name != nullptr)
        CoreMemoryManager::Free(m_Name);
    m_Name = nullptr;
    if (name == nullptr)
        return;
    const size_t length = std::strlen(name);
    m_Name = static_cast<char*>(CoreMemoryManager::Allocate(length + 1, 8, 0));
    if (m_Name != nullptr)
        std::memcpy(m_Name, name, length + 1);
}

void MemPool::Reserve(uint32_t blockSize, uint32_t blocksPerBucket, uint32_t alignment)
{
    ScopedLock lock(m_Lock);
    if (m_CurrentBucket != nullptr)
        return;
    const uint32_t align = alignment != 0 ? alignment : DefaultAlignment(blockSize);
    MemoryBucket::CreateBucket(this, blockSize, blocksPerBucket, align);
}

uint32_t MemPool::GetBucketCount()
{
    ScopedLock lock(m_Lock);
    uint32_t count = 0;
    for (MemoryBucket* bucket = m_FirstBucket; bucket != nullptr; bucket = bucket->GetNext())
        ++count;
    return count;
}

void MemPool::LinkBucket(MemoryBucket* bucket)
{
    bucket->SetNext(m_FirstBucket);
    m_FirstBucket = bucket;
    m_CurrentBucket = bucket;
}

void MemPool::UnlinkBucket(MemoryBucket* bucket)
{
    MemoryBucket* previous = nullptr;
    for (MemoryBucket* b = m_FirstBucket; b != nullptr; previous = b, b = b->GetNext())
    {
        if (b != bucket)
            continue;
        if (previous == nullptr)
            m_FirstBucket = b->GetNext();
        else
            previous->SetNext(b->GetNext());
        bucket->SetNext(nullptr);
        break;
    }
    if (m_CurrentBucket == bucket)
        SelectCurrentBucket();
}
