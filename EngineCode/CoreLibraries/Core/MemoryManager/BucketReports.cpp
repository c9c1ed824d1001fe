#include "EngineCode/CoreLibraries/Core/MemoryManager/BucketReports.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/ThreadCache.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdio>

namespace
{
constexpr const char* k_SmallBlockName = "Small Block Allocator";
constexpr uint32_t k_ClassesPerLine = 8;
constexpr uint32_t k_MaxRecommendedCapacity = 65536;

void WriteText(IOBase& out, const char* text, int length)
{
    if (length > 0)
        out.Write(text, static_cast<uint64_t>(length));
}

// One section of "MBD.txt": 8 lines of 8 numbers, each line closed by the block sizes it covers.
template <typename ValueOf> void WriteSection(IOBase& out, const char* numberFormat, ValueOf valueOf)
{
    char piece[64];
    for (uint32_t k = 0; k < CoreMemoryManager::k_SmallBlockClassCount; ++k)
    {
        WriteText(out, piece, std::snprintf(piece, sizeof(piece), numberFormat, static_cast<int>(valueOf(k))));
        if (k % k_ClassesPerLine == k_ClassesPerLine - 1)
            WriteText(out, piece,
                      std::snprintf(piece, sizeof(piece), " // %3d-%3d\n", 4 * (int(k) - 6), 4 * (int(k) + 1)));
    }
}

// Peak of a size class, read under the class's pool lock when the pools exist.
uint32_t ReadPeak(uint32_t sizeClass)
{
    if (MemPool* pool = CoreMemoryManager::GetSmallBlockPool(sizeClass))
    {
        ScopedLock lock(pool->GetLock());
        return CoreMemoryManager::GetSmallBlockPeak(sizeClass);
    }
    return CoreMemoryManager::GetSmallBlockPeak(sizeClass);
}

uint32_t RoundToCapacity(uint32_t peak)
{
    const uint64_t rounded = (uint64_t(peak) + 63) & ~uint64_t(63);
    return rounded > k_MaxRecommendedCapacity ? k_MaxRecommendedCapacity : static_cast<uint32_t>(rounded);
}
} // namespace

BucketStatistics MakeBucketStatistics(const MemPool& pool, const char* name)
{
    BucketStatistics row;
    row.m_Name = name;
    row.m_Owner = &pool;
    uint64_t bucketBytes = 0;
    for (const CoreMemoryManager::MemoryBucket* bucket = pool.GetFirstBucket(); bucket != nullptr;
         bucket = bucket->GetNext())
    {
        row.m_ElementSize = bucket->GetBlockSize();
        ++row.m_BucketCount;
        bucketBytes += uint64_t(bucket->GetBlockSize() + 4) * bucket->GetBlockCount();
        row.m_ElementCount += bucket->GetBlockCount();
        row.m_FreeCount += bucket->GetFreeCount();
    }
    if (row.m_BucketCount != 0)
        row.m_BucketSize = static_cast<uint32_t>(bucketBytes / row.m_BucketCount);
    // Blocks in the threads' caches are off their buckets' free lists but held by no caller.
    const int32_t sizeClass = CoreMemoryManager::GetSmallBlockClass(&pool);
    if (sizeClass >= 0)
        row.m_FreeCount += CoreMemoryManager::GetCachedBlockCount(static_cast<uint32_t>(sizeClass));
    return row;
}

void CollectBucketStatistics(std::vector<BucketStatistics>& rows)
{
    rows.clear();
    rows.reserve(16);

    // The small-block pools live from the manager's initialisation to its teardown; each one is
    // read under its own lock, without the manager lock (pool lock before manager lock).
    for (uint32_t k = 0; k < CoreMemoryManager::k_SmallBlockClassCount; ++k)
    {
        MemPool* pool = CoreMemoryManager::GetSmallBlockPool(k);
        if (pool == nullptr)
        {
            BucketStatistics empty;
            empty.m_Name = k_SmallBlockName;
            rows.push_back(empty);
            continue;
        }
        ScopedLock lock(pool->GetLock());
        rows.push_back(MakeBucketStatistics(*pool, k_SmallBlockName));
    }

    // Named pools may come and go: walk their list under the manager lock. A pool's lock may
    // not be waited for here (its owner may be waiting for the manager lock); when it is free
    // it is taken so that the buckets hold still, otherwise the pool is read as it is.
    Mutex* managerLock = CoreMemoryManager::GetLockIfInitialized();
    ScopedLock lock(managerLock);
    for (MemPool* pool = CoreMemoryManager::GetMemPoolList(); pool != nullptr; pool = pool->GetNext())
    {
        const char* name = pool->GetName() != nullptr ? pool->GetName() : "noname";
        const bool locked = pool->GetLock().TryLock();
        rows.push_back(MakeBucketStatistics(*pool, name));
        if (locked)
            pool->GetLock().Unlock();
    }
}

std::string WriteMemoryBucketsReport()
{
    const std::string fileName = MakeDatedFileName("MemoryBuckets");
    IOFile file;
    if (!file.Open(fileName.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath))
        return std::string();

    std::vector<BucketStatistics> rows;
    CollectBucketStatistics(rows);

    file.WriteStringRaw("NAME,ELEMENTSIZE,BUCKETCOUNT,BUCKETSIZE,ELEMENTCOUNT,USEDELEMENTS\n", false);
    char line[512];
    for (const BucketStatistics& row : rows)
    {
        const int length = std::snprintf(line, sizeof(line), "%s,%u,%u,%u,%u,%u\n", row.m_Name.c_str(),
                                         row.m_ElementSize, row.m_BucketCount, row.m_BucketSize, row.m_ElementCount,
                                         row.m_ElementCount - row.m_FreeCount);
        // A line cut to the buffer still ends the row.
        if (length >= static_cast<int>(sizeof(line)))
            line[sizeof(line) - 2] = '\n';
        WriteText(file, line, length >= static_cast<int>(sizeof(line)) ? static_cast<int>(sizeof(line)) - 1 : length);
    }
    file.Close();
    return fileName;
}

void WriteBucketSizeReportTo(IOBase& out, const uint32_t (&peaks)[64])
{
    out.WriteStringRaw("Recommended memory bucket sizes based on this session:\n", false);
    WriteSection(out, " %6d,", [&peaks](uint32_t k) { return RoundToCapacity(peaks[k]); });
    out.WriteStringRaw("\nRaw, unrounded, uncapped numbers (don't use these!):\n", false);
    WriteSection(out, " %8d,", [&peaks](uint32_t k) { return peaks[k]; });
}

// Replaces the memory manager's do-nothing default.
void WriteBucketSizeReport()
{
    // Appends: the manager deletes the file when it starts, so it holds this run's report only.
    IOFile file;
    if (!file.Open("MBD.txt", e_IOWrite | e_IOLiteralPath))
        return;
    uint32_t peaks[CoreMemoryManager::k_SmallBlockClassCount];
    for (uint32_t k = 0; k < CoreMemoryManager::k_SmallBlockClassCount; ++k)
        peaks[k] = ReadPeak(k);
    WriteBucketSizeReportTo(file, peaks);
    file.Close();
}

void UpdateBucketStats()
{
    Mutex* managerLock = CoreMemoryManager::GetLockIfInitialized();
    ScopedLock lock(managerLock);
    for (MemPool* pool = CoreMemoryManager::GetMemPoolList(); pool != nullptr; pool = pool->GetNext())
    {
        if (!pool->GetLock().TryLock())
            continue;
        uint32_t buckets = 0;
        for (const CoreMemoryManager::MemoryBucket* bucket = pool->GetFirstBucket(); bucket != nullptr;
             bucket = bucket->GetNext())
            ++buckets;
        (void)buckets;
        pool->GetLock().Unlock();
    }
}
