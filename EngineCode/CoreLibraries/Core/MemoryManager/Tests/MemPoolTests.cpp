#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace CoreMemoryManager;

namespace
{
std::vector<MemoryBucket*> Buckets(MemPool& pool)
{
    std::vector<MemoryBucket*> list;
    for (MemoryBucket* b = pool.GetFirstBucket(); b != nullptr; b = b->GetNext())
        list.push_back(b);
    return list;
}

struct DefaultAlignmentCase
{
    uint32_t blockSize;
    uint32_t alignment;
    uint32_t expectedSpacing;
};

class PoolAlignmentTest : public ::testing::TestWithParam<DefaultAlignmentCase>
{
};

TEST_P(PoolAlignmentTest, BucketSpacingFollowsTheAlignment)
{
    const DefaultAlignmentCase c = GetParam();
    MemPool pool("AlignmentPool");
    void* block = pool.Allocate(c.blockSize, c.blockSize, 16, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pool.GetFirstBucket()->GetBlockSpacing(), c.expectedSpacing);
    if (c.alignment != 0)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u);
    }
    pool.Free(block);
}

INSTANTIATE_TEST_SUITE_P(MemPool, PoolAlignmentTest,
                         ::testing::Values(DefaultAlignmentCase{20, 0, 24}, DefaultAlignmentCase{4, 0, 8},
                                           DefaultAlignmentCase{12, 0, 16}, DefaultAlignmentCase{96, 4, 100},
                                           DefaultAlignmentCase{60, 4, 64}, DefaultAlignmentCase{48, 8, 56},
                                           DefaultAlignmentCase{624, 16, 640},
                                           DefaultAlignmentCase{1000, 128, 1024}));

TEST(MemPool, NameIsCopiedAndPoolIsListed)
{
    char name[] = "ListedPool";
    MemPool pool(name);
    name[0] = 'X';
    EXPECT_STREQ(pool.GetName(), "ListedPool");
    EXPECT_EQ(GetMemPoolList(), &pool);
    {
        MemPool newer(nullptr);
        EXPECT_EQ(GetMemPoolList(), &newer);
        EXPECT_EQ(newer.GetNext(), &pool);
        EXPECT_EQ(pool.GetPrev(), &newer);
    }
    EXPECT_EQ(GetMemPoolList(), &pool);
    EXPECT_EQ(pool.GetPrev(), nullptr);
    pool.SetName(nullptr);
    EXPECT_EQ(pool.GetName(), nullptr);
}

TEST(MemPool, OversizedRequestIsReportedAndRefused)
{
    testsupport::AssertSink sink;
    MemPool pool("Oversized");
    EXPECT_EQ(pool.Allocate(24, 20, 8, 0), nullptr);
    EXPECT_EQ(sink.CountContaining("size <= blockSize"), 1u);
    EXPECT_EQ(pool.GetBucketCount(), 0u);
}

TEST(MemPool, FreeOfForeignPointerIsReported)
{
    testsupport::AssertSink sink;
    MemPool pool("Foreign");
    void* block = pool.Allocate(8, 8, 4, 0);
    int local = 0;
    pool.Free(&local);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "false");
    EXPECT_EQ(pool.GetFirstBucket()->GetFreeCount(), 3u);
    pool.Free(block);
}

TEST(MemPool, FullBucketMakesTheNextRequestCreateANewOne)
{
    MemPool pool("Growing");
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.push_back(pool.Allocate(8, 8, 4, 0));
    MemoryBucket* first = pool.GetFirstBucket();
    EXPECT_EQ(pool.GetCurrentBucket(), nullptr); // the only bucket is full
    blocks.push_back(pool.Allocate(8, 8, 4, 0));
    ASSERT_EQ(pool.GetBucketCount(), 2u);
    EXPECT_NE(pool.GetFirstBucket(), first);
    EXPECT_EQ(pool.GetCurrentBucket(), pool.GetFirstBucket());
    EXPECT_TRUE(pool.GetFirstBucket()->Contains(blocks.back()));
    for (void* b : blocks)
        pool.Free(b);
}

TEST(MemPool, SelectCurrentBucketPrefersTheFullestOlderBucket)
{
    MemPool pool("Select");
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i) // three buckets of four, newest first
        blocks.push_back(pool.Allocate(8, 8, 4, 0));
    auto list = Buckets(pool);
    ASSERT_EQ(list.size(), 3u);
    // Oldest bucket (blocks 0..3): free two; middle (4..7): free one. The fullest with room wins.
    pool.Free(blocks[0]);
    pool.Free(blocks[1]);
    pool.Free(blocks[4]);
    pool.SelectCurrentBucket();
    EXPECT_EQ(pool.GetCurrentBucket(), list[1]);
    // The newest bucket is never chosen, even with room.
    pool.Free(blocks[8]);
    pool.Free(blocks[9]);
    pool.Free(blocks[10]);
    pool.SelectCurrentBucket();
    EXPECT_EQ(pool.GetCurrentBucket(), list[1]);
    for (int i : {2, 3, 5, 6, 7, 11})
        pool.Free(blocks[size_t(i)]);
}

TEST(MemPool, TrimReleasesOnlyEmptyBucketsAndKeepsOrder)
{
    MemPool pool("Trim");
    std::vector<void*> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back(pool.Allocate(8, 8, 4, 0));
    auto list = Buckets(pool); // newest first: blocks 8..11, 4..7, 0..3
    for (int i = 4; i < 8; ++i)
        pool.Free(blocks[size_t(i)]);
    pool.Trim();
    auto after = Buckets(pool);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], list[0]);
    EXPECT_EQ(after[1], list[2]);
    for (int i : {0, 1, 2, 3, 8, 9, 10, 11})
        pool.Free(blocks[size_t(i)]);
    pool.Trim();
    EXPECT_EQ(pool.GetBucketCount(), 0u);
    EXPECT_EQ(pool.GetCurrentBucket(), nullptr);
}

TEST(MemPool, ReserveCreatesACurrentBucketWithoutTakingABlock)
{
    MemPool pool("Reserve");
    pool.Reserve(20, 8, 0);
    ASSERT_NE(pool.GetCurrentBucket(), nullptr);
    EXPECT_EQ(pool.GetCurrentBucket()->GetFreeCount(), 8u);
    pool.Reserve(20, 8, 0);
    EXPECT_EQ(pool.GetBucketCount(), 1u);
}

TEST(MemPool, BlocksOutliveTheirPoolAsOrphans)
{
    char* block = nullptr;
    MemoryBucket* bucket = nullptr;
    {
        MemPool pool("Orphaning");
        block = static_cast<char*>(pool.Allocate(32, 32, 4, 0));
        std::strcpy(block, "still readable");
        bucket = pool.GetFirstBucket();
    }
    EXPECT_STREQ(block, "still readable");
    bool found = false;
    for (MemoryBucket* b = GetOrphanedBuckets(); b != nullptr; b = b->GetNext())
        found = found || b == bucket;
    EXPECT_TRUE(found);
}

// ---- The small-block allocator ------------------------------------------------------------------

TEST(SmallBlockAllocator, TwelveByteClassUsesItsCapacityAndTheIndex)
{
    void* a = Allocate(12, 8, 0);
    void* b = Allocate(12, 8, 0);
    MemoryBucket* bucket = FindBucket(a);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(FindBucket(b), bucket);
    EXPECT_EQ(bucket->GetBlockSpacing(), 16u);
    EXPECT_EQ(bucket->GetBlockCount(), 26560u);
    EXPECT_EQ(GetSmallBlockClass(bucket->GetOwner()), 2);
    EXPECT_EQ(GetSmallBlockPool(2), bucket->GetOwner());
    Free(a);
    Free(b);
}

TEST(SmallBlockAllocator, CapacityTableMatchesItsRules)
{
    for (uint32_t i = 0; i < k_SmallBlockClassCount; ++i)
    {
        EXPECT_EQ(g_SmallBlockCapacities[i] % 64, 0u) << i;
        EXPECT_LE(g_SmallBlockCapacities[i], 65536u) << i;
    }
    EXPECT_EQ(g_SmallBlockCapacities[0], 576u);
    EXPECT_EQ(g_SmallBlockCapacities[63], 640u);
}

TEST(SmallBlockAllocator, FindBucketBoundaries)
{
    void* p = Allocate(64, 8, 0);
    MemoryBucket* bucket = FindBucket(p);
    ASSERT_NE(bucket, nullptr);
    const uint8_t* data = bucket->GetData();
    const uint8_t* last = bucket->GetBlock(bucket->GetBlockCount() - 1);
    // The byte before the first block belongs to no bucket unless a neighbour bucket ends there.
    MemoryBucket* before = FindBucket(data - 1);
    EXPECT_TRUE(before == nullptr || before != bucket);
    EXPECT_EQ(FindBucket(data), bucket);
    EXPECT_EQ(FindBucket(last), bucket);
    EXPECT_EQ(FindBucket(bucket->GetAreaEnd() - 1), bucket);
    EXPECT_NE(FindBucket(bucket->GetAreaEnd()), bucket);
    EXPECT_NE(FindBucket(bucket), bucket); // the header is not a block
    int local;
    EXPECT_EQ(FindBucket(&local), nullptr);
    Free(p);
}

TEST(SmallBlockAllocator, IndexStaysSortedAndPeaksFollowCounts)
{
    const uint32_t count = GetBucketIndexCount();
    for (uint32_t i = 1; i < count; ++i)
        EXPECT_LT(GetBucketIndexEntry(i - 1)->GetData(), GetBucketIndexEntry(i)->GetData());
    EXPECT_GE(GetBucketIndexCapacity(), count);
    EXPECT_EQ(GetBucketIndexCapacity() % k_BucketIndexGrowth, 0u);

    const uint32_t sizeClass = 196 / 4 - 1;
    std::vector<void*> blocks;
    const uint32_t before = GetSmallBlockCount(sizeClass);
    for (int i = 0; i < 10; ++i)
        blocks.push_back(Allocate(196, 8, 0));
    EXPECT_EQ(GetSmallBlockCount(sizeClass), before + 10);
    EXPECT_GE(GetSmallBlockPeak(sizeClass), before + 10);
    for (void* b : blocks)
        Free(b);
    EXPECT_EQ(GetSmallBlockCount(sizeClass), before);
    EXPECT_GE(GetSmallBlockPeak(sizeClass), before + 10);
}

TEST(SmallBlockAllocator, FillingABucketCreatesTheNextAndIndexesIt)
{
    // Class 200 holds 128 blocks per bucket: fill one bucket and one block more.
    const uint32_t sizeClass = 200 / 4 - 1;
    MemPool* pool = GetSmallBlockPool(sizeClass);
    const uint32_t capacity = g_SmallBlockCapacities[sizeClass];
    std::vector<void*> blocks;
    const uint32_t bucketsBefore = pool->GetBucketCount();
    const uint32_t indexBefore = GetBucketIndexCount();
    for (uint32_t i = 0; i < capacity + 1; ++i)
        blocks.push_back(Allocate(200, 8, 0));
    EXPECT_GE(pool->GetBucketCount(), bucketsBefore + 1);
    EXPECT_EQ(GetBucketIndexCount() - indexBefore, pool->GetBucketCount() - bucketsBefore);
    for (void* b : blocks)
        EXPECT_EQ(FindBucket(b)->GetOwner(), pool);
    for (void* b : blocks)
        Free(b);
}

TEST(SmallBlockAllocatorDeathTest, IndexGrowsPast4096BucketsAndStaysSorted)
{
    // Thousands of buckets: run in a child so the parent keeps its small index.
    EXPECT_EXIT(
        {
            const uint32_t sizeClass = 196 / 4 - 1; // 128 blocks per bucket
            const uint32_t target = k_BucketIndexGrowth + 1;
            while (GetBucketIndexCount() < target)
                for (uint32_t i = 0; i < g_SmallBlockCapacities[sizeClass]; ++i)
                    if (Allocate(196, 8, 0) == nullptr)
                        _exit(2);
            if (GetBucketIndexCapacity() != 2 * k_BucketIndexGrowth)
                _exit(3);
            for (uint32_t i = 1; i < GetBucketIndexCount(); ++i)
                if (!(GetBucketIndexEntry(i - 1)->GetData() < GetBucketIndexEntry(i)->GetData()))
                    _exit(4);
            for (uint32_t i = 0; i < GetBucketIndexCount(); ++i)
            {
                MemoryBucket* b = GetBucketIndexEntry(i);
                if (FindBucket(b->GetData()) != b || FindBucket(b->GetBlock(b->GetBlockCount() - 1)) != b)
                    _exit(5);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
