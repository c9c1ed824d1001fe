#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/BlockFill.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include <atomic>
#include <cstdio>

namespace CoreMemoryManager
{
namespace
{
constexpr const char* k_BucketFile = "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket";

// Reports "condition\nmessage\n" (or the condition alone) inside the manager, so that the
// handler's own allocations bypass the pools. Formatted on the stack: nothing here allocates.
// Inlined into each caller: the handler tells call sites apart by their return address.
__attribute__((always_inline)) inline void Report(const char* condition, const char* message, int32_t line, uint32_t flags)
{
    InternalScope scope;
    char text[1024];
    if (message != nullptr)
        std::snprintf(text, sizeof(text), "%s\n%s\n", condition, message);
    else
        std::snprintf(text, sizeof(text), "%s", condition);
    HandleAssert(text, k_BucketFile, line, flags);
}

bool ShouldLogDetail() { return dbShouldOutput(dbCODEERROR, CodeName::MemoryManager); }

uint32_t* Words(void* block) { return static_cast<uint32_t*>(block); }

bool IsPowerOfTwo(uint32_t a) { return a != 0 && (a & (a - 1)) == 0; }

uint32_t RoundUpToPowerOfTwo(uint32_t a)
{
    uint32_t p = 1;
    while (p < a && p != 0x80000000u)
        p <<= 1;
    return p < a ? 0 : p;
}

uint32_t LoadGuard(const uint32_t* guard)
{
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(guard)).load(std::memory_order_acquire);
}

void StoreGuard(uint32_t* guard, uint32_t value)
{
    std::atomic_ref<uint32_t>(*guard).store(value, std::memory_order_release);
}
} // namespace

void MemoryBucket::InitializeHeader(uint32_t spacing, uint32_t blockCount)
{
    m_BlockSize = spacing - 4;
    m_BlockCount = blockCount;
    m_FreeCount = blockCount;
    m_Next = nullptr;
    m_FirstFree = 0;
    const uint32_t words = m_BlockSize / 4;
    for (uint32_t i = 0; i < blockCount; ++i)
    {
        const uint32_t link = (i + 1 < blockCount) ? i + 1 : MEMORYBUCKET_EndOfList;
        detail::FillWords(Words(GetBlock(i)), words, link);
        *GetGuard(i) = MEMORYBUCKET_FreeBlockMark;
    }
}

MemoryBucket* MemoryBucket::CreateBucket(MemPool* pool, uint32_t requestedBlockSize, uint32_t blockCount,
                                         uint32_t alignment)
{
    ScopeStackGuard scope(CodeName::MemoryBucket, "CoreMemoryManager::MemoryBucket::CreateBucket", __FILE__,
                          __LINE__);
    if (requestedBlockSize & (MEMORYBUCKET_Granularity - 1))
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      " Memory buckets can only manage memory blocks with a size divisible by "
                      "MEMORYMANAGER_BucketSizeGranularity.\r\nRequested size was %u.",
                      requestedBlockSize);
        Report("!(requestedBlockSize & (MEMORYBUCKET_Granularity - 1))", message, __LINE__, 0);
    }
    if (alignment < 4)
        alignment = 4;
    if (!IsPowerOfTwo(alignment))
        alignment = RoundUpToPowerOfTwo(alignment);
    if (blockCount == 0)
        blockCount = 1;
    const uint64_t spacing = (uint64_t(requestedBlockSize) + 4 + alignment - 1) & ~uint64_t(alignment - 1);
    const uint64_t areaOffset = (uint64_t(blockCount) * spacing + 7) & ~uint64_t(7);
    const uint64_t total = areaOffset + sizeof(MemoryBucket);

    // The small-block classes start their first blocks at different cache lines of a page, so that
    // their most used blocks do not compete for the same L1 sets.
    const uint32_t colour = detail::GetBucketColour(pool);
    void* storage = nullptr;
    if (spacing <= 0xFFFFFFFFu && total + colour <= 0xFFFFFFFFu)
        storage = CoreMemoryManager::Allocate(size_t(total + colour), alignment, 0);
    if (storage == nullptr)
    {
        if (IsInternalScope())
        {
            ReportOutOfMemory();
            return nullptr;
        }
        InternalScope internal;
        if (OutOfMemoryCallback callback = GetOutOfMemoryCallback())
            callback(0);
        else
            TryCompact(0);
        return CreateBucket(pool, requestedBlockSize, blockCount, alignment);
    }

    MemoryBucket* bucket = ::new (static_cast<uint8_t*>(storage) + colour + areaOffset) MemoryBucket();
    bucket->InitializeHeader(uint32_t(spacing), blockCount);
    bucket->m_Owner = pool;
    if (pool != nullptr)
        pool->LinkBucket(bucket);
    MemoryEventLog::LogBucketCreate(bucket);
    return bucket;
}

MemoryBucket* MemoryBucket::DestroyBucket(MemoryBucket* bucket)
{
    ScopeStackGuard scope(CodeName::MemoryBucket, "CoreMemoryManager::MemoryBucket::DestroyBucket", __FILE__,
                          __LINE__);
    MemoryBucket* next = bucket->m_Next;
    MemoryEventLog::LogBucketRelease(bucket);
    CoreMemoryManager::Free(bucket->GetData() - detail::GetBucketColour(bucket->m_Owner));
    return next;
}

void* MemoryBucket::Allocate(MemPool* pool)
{
    void* block = Take(pool, MEMORYBUCKET_UsedBlockMark);
    if (block != nullptr)
        MemoryEventLog::LogAlloc(block, this, m_BlockSize, e_MemoryEventBucketBlock);
    return block;
}

void MemoryBucket::ReportFreedBlockWrite(void* block, uint32_t word, uint32_t previous)
{
    MemoryEventLog::LogFreedBlockWrite(block, word, previous);
    char message[256];
    std::snprintf(message, sizeof(message), "Small memory block was written to after being freed. (%u - %u)", word,
                  previous);
    Report("(( uint32* )pMem )[ nIdx ] == (( uint32* )pMem )[ nIdx - 1 ]", message, __LINE__, 0);
}

void* MemoryBucket::Take(MemPool* pool, uint32_t mark)
{
    if (m_FirstFree >= m_BlockCount)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Corrupt memory bucket header detected.\r\nFirst link index was %u.\r\nShould have been less "
                      "than %u.",
                      m_FirstFree, m_BlockCount);
        Report("m_FirstFree < m_BlockCount", message, __LINE__, 0);
        return nullptr;
    }
    void* block = GetBlock(m_FirstFree);
    const uint32_t guard = LoadGuard(GetGuard(m_FirstFree));
    if (guard == MEMORYBUCKET_UsedBlockMark || guard == MEMORYBUCKET_CachedBlockMark)
    {
        if (ShouldLogDetail())
        {
            InternalScope internal;
            dbPrintf(dbCODEERROR, CodeName::MemoryManager,
                     "Memory block at the start of the free list appears to be in use. Block size: %u, first free: "
                     "%u, free count: %u",
                     m_BlockSize, m_FirstFree, m_FreeCount);
        }
        Report("false", "Memory block at the start of the free list appears to be in use.", __LINE__, 0);
        return nullptr;
    }
    if (guard != MEMORYBUCKET_FreeBlockMark)
    {
        ReportFreeGuardOverwrite(guard);
        return nullptr;
    }
    uint32_t* words = Words(block);
    const uint32_t wordCount = m_BlockSize / 4;
    const uint32_t differing = detail::FindWordNotEqual(words, wordCount, words[0]);
    if (differing < wordCount)
    {
        ReportFreedBlockWrite(block, words[differing], words[differing - 1]);
        return nullptr;
    }
    StoreGuard(GetGuard(m_FirstFree), mark);
    m_FirstFree = words[0];
    --m_FreeCount;
    if (m_FreeCount == 0 && pool != nullptr)
        pool->SelectCurrentBucket();
    return block;
}

void MemoryBucket::Free(void* block)
{
    const uint8_t* p = static_cast<const uint8_t*>(block);
    const uint32_t spacing = GetBlockSpacing();
    if (!Contains(block) || (uint64_t(p - GetData()) % spacing) != 0)
    {
        if (ShouldLogDetail())
        {
            InternalScope internal;
            dbPrintf(dbCODEERROR, CodeName::MemoryManager,
                     "Trying to free an invalid block from a bucket! Block size: %u, first free: %u, free count: %u",
                     m_BlockSize, m_FirstFree, m_FreeCount);
        }
        Report("!(( uint32 )(( uint8* )pMem - GetData() ) % GetBlockSpacing())",
               "Memory address is not the start address of a small block.", __LINE__, 0);
        return;
    }
    FreeIndex(uint32_t(uint64_t(p - GetData()) / spacing));
}

void MemoryBucket::ReportFreeGuardOverwrite(uint32_t guard) const
{
    if (ShouldLogDetail())
    {
        InternalScope internal;
        dbPrintf(dbCODEERROR, CodeName::MemoryManager,
                 "Memory bucket free block overwrite detected! Block size: %u, guard value: %u, first free: %u, "
                 "free count: %u",
                 m_BlockSize, guard, m_FirstFree, m_FreeCount);
    }
    Report("false", "Memory bucket free block overwrite detected.", __LINE__, 0);
}

void MemoryBucket::ReportAlreadyFreed(uint32_t index, uint32_t guard) const
{
    if (ShouldLogDetail())
    {
        InternalScope internal;
        dbPrintf(dbCODEERROR, CodeName::MemoryManager,
                 "Memory bucket double free detected! Block size: %u, guard value: %u, index: %u, first free: %u, "
                 "free count: %u",
                 m_BlockSize, guard, index, m_FirstFree, m_FreeCount);
    }
    Report("false", "Memory block has already been freed.", __LINE__, 0);
}

void MemoryBucket::ReportGuardOverwrite(void* block, uint32_t index, uint32_t guard) const
{
    MemoryEventLog::LogGuardOverwrite(block, guard);
    if (ShouldLogDetail())
    {
        InternalScope internal;
        dbPrintf(dbCODEERROR, CodeName::MemoryManager,
                 "Memory bucket used block overwrite detected! Block size: %u, guard value: %u, index: %u, first "
                 "free: %u, free count: %u",
                 m_BlockSize, guard, index, m_FirstFree, m_FreeCount);
    }
    char message[256];
    std::snprintf(message, sizeof(message), "Memory guard after small memory block was over written with %u.", guard);
    Report("false", message, __LINE__, 0);
}

bool MemoryBucket::FreeIndex(uint32_t index)
{
    void* block = GetBlock(index);
    std::atomic_ref<uint32_t> guardWord(*GetGuard(index));
    uint32_t guard = guardWord.load(std::memory_order_acquire);
    bool overwriteReported = false;
    for (;;)
    {
        if (guard == MEMORYBUCKET_FreeBlockMark || guard == MEMORYBUCKET_CachedBlockMark)
        {
            ReportAlreadyFreed(index, guard);
            return false;
        }
        if (guard != MEMORYBUCKET_UsedBlockMark && !overwriteReported)
        {
            ReportGuardOverwrite(block, index, guard);
            overwriteReported = true;
        }
        // A free through a cache may race for the same block: whoever changes the guard first
        // frees it, the other finds the new mark above.
        if (guardWord.compare_exchange_strong(guard, MEMORYBUCKET_FreeBlockMark, std::memory_order_acq_rel))
            break;
    }
    LinkFree(index);
    MemoryEventLog::LogFree(block, this, e_MemoryEventBucketBlock);
    return true;
}

void MemoryBucket::LinkFree(uint32_t index)
{
    detail::FillWords(Words(GetBlock(index)), m_BlockSize / 4, m_FirstFree);
    StoreGuard(GetGuard(index), MEMORYBUCKET_FreeBlockMark);
    ++m_FreeCount;
    m_FirstFree = index;
}

void MemoryBucket::Validate() const
{
    if (!(m_FirstFree == MEMORYBUCKET_EndOfList || m_FirstFree < m_BlockCount))
        Report("( m_FirstFree == 0xFFFFFFFF ) || ( m_FirstFree < m_BlockCount )",
               "First free link index in bucket header is beyond the scope of this memory bucket. (Most likely the "
               "index has been trashed.)",
               __LINE__, 0);

    const uint32_t wordCount = m_BlockSize / 4;
    uint32_t count = 0;
    uint32_t index = m_FirstFree;
    while (index != MEMORYBUCKET_EndOfList && count < m_BlockCount)
    {
        if (!(index < m_BlockCount))
        {
            Report("nIdx < ( sint32 )m_BlockCount",
                   "Next link in small block free list is beyond the scope of this memory bucket. (Most likely the "
                   "index has been trashed.)",
                   __LINE__, 0);
            break;
        }
        const uint32_t* words = Words(GetBlock(index));
        if (detail::FindWordNotEqual(words, wordCount, words[0]) < wordCount)
            Report("(( uint32* )pMem )[ nMemIdx ] == (( uint32* )pMem )[ nMemIdx - 1 ]",
                   "Memory validation failed because small memory block was written to after being freed.", __LINE__,
                   0);
        ++count;
        index = words[0];
    }

    // Blocks off the free list must carry the used mark. Without a visited set (nothing here may
    // allocate), a guard that is neither mark is reported per block, and free-marked blocks that
    // the walk did not reach (more free marks than visited blocks) are reported once.
    uint32_t freeMarked = 0;
    for (uint32_t i = 0; i < m_BlockCount; ++i)
    {
        const uint32_t guard = LoadGuard(GetGuard(i));
        if (guard == MEMORYBUCKET_FreeBlockMark)
            ++freeMarked;
        else if (guard == MEMORYBUCKET_CachedBlockMark)
        {
            // In a thread's cache: off the free list, not in use, and still filled.
            if (detail::FindWordNotEqual(Words(GetBlock(i)), wordCount, MEMORYBUCKET_CachedFill) < wordCount)
                Report("(( uint32* )pMem )[ nMemIdx ] == (( uint32* )pMem )[ nMemIdx - 1 ]",
                       "Memory validation failed because small memory block was written to after being freed.",
                       __LINE__, 0);
        }
        else if (guard != MEMORYBUCKET_UsedBlockMark)
            Report("(( uint32* )(( uint8* )pMem + m_BlockSize ))[ 0 ] == MEMORYBUCKET_UsedBlockMark",
                   "Memory guard after small memory block was over written.", __LINE__, 0);
    }
    if (freeMarked > count)
        Report("(( uint32* )(( uint8* )pMem + m_BlockSize ))[ 0 ] == MEMORYBUCKET_UsedBlockMark",
               "Memory guard after small memory block was over written.", __LINE__, 0);

    if (count != m_FreeCount)
    {
        Report("nCount == m_FreeCount",
               "This bucket's free block list contains more entries than the bucket's free count.", __LINE__, 0);
        Report("nCount == m_FreeCount", nullptr, __LINE__, e_AssertSilent);
    }
}
} // namespace CoreMemoryManager
