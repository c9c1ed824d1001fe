#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryBucket.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using CoreMemoryManager::MemoryBucket;

namespace
{
// A bucket owned by a pool of its own, destroyed with the fixture.
class BucketFixture : public ::testing::Test
{
protected:
    MemoryBucket* Make(uint32_t blockSize, uint32_t count, uint32_t alignment)
    {
        MemoryBucket* bucket = MemoryBucket::CreateBucket(&m_Pool, blockSize, count, alignment);
        m_Buckets.push_back(bucket);
        return bucket;
    }
    void TearDown() override
    {
        for (MemoryBucket* bucket : m_Buckets)
        {
            m_Pool.UnlinkBucket(bucket);
            MemoryBucket::DestroyBucket(bucket);
        }
    }
    MemPool m_Pool{"BucketFixture"};
    std::vector<MemoryBucket*> m_Buckets;
};

struct LayoutCase
{
    uint32_t blockSize;
    uint32_t count;
    uint32_t alignment;
    uint32_t expectedSpacing;
};

class BucketLayoutTest : public BucketFixture, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(BucketLayoutTest, NewBucketHoldsAFreeListInAddressOrder)
{
    const LayoutCase c = GetParam();
    MemoryBucket* bucket = Make(c.blockSize, c.count, c.alignment);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->GetBlockSpacing(), c.expectedSpacing);
    EXPECT_EQ(bucket->GetBlockSize(), c.expectedSpacing - 4);
    EXPECT_EQ(bucket->GetFirstFree(), 0u);
    EXPECT_EQ(bucket->GetFreeCount(), c.count);
    EXPECT_EQ(bucket->GetBlockCount(), c.count);
    EXPECT_EQ(bucket->GetOwner(), &m_Pool);
    EXPECT_EQ(m_Pool.GetCurrentBucket(), bucket);
    // The header lies at the end of the block area rounded up to 8.
    const uint64_t area = uint64_t(c.count) * c.expectedSpacing;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bucket), bucket->GetData() + ((area + 7) & ~uint64_t(7)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bucket) % alignof(MemoryBucket), 0u);
    for (uint32_t i = 0; i < c.count; ++i)
    {
        const uint32_t* words = reinterpret_cast<const uint32_t*>(bucket->GetBlock(i));
        const uint32_t link = i + 1 < c.count ? i + 1 : 0xFFFFFFFFu;
        for (uint32_t w = 0; w < bucket->GetBlockSize() / 4; ++w)
            ASSERT_EQ(words[w], link) << "block " << i << " word " << w;
        EXPECT_EQ(*bucket->GetGuard(i), MEMORYBUCKET_FreeBlockMark);
    }
    testsupport::AssertSink sink;
    bucket->Validate();
    EXPECT_EQ(sink.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(MemoryBucket, BucketLayoutTest,
                         ::testing::Values(LayoutCase{8, 3, 4, 12}, LayoutCase{8, 3, 8, 16}, LayoutCase{8, 3, 1, 12},
                                           LayoutCase{20, 5, 8, 24}, LayoutCase{4, 7, 4, 8},
                                           LayoutCase{60, 2, 64, 64}, LayoutCase{8, 1, 4, 12}));

TEST_F(BucketFixture, OneBlockBucketEmptiesAtTheFirstAllocation)
{
    MemoryBucket* bucket = Make(8, 1, 4);
    void* block = bucket->Allocate(&m_Pool);
    EXPECT_EQ(block, bucket->GetData());
    EXPECT_EQ(bucket->GetFirstFree(), 0xFFFFFFFFu);
    EXPECT_EQ(bucket->GetFreeCount(), 0u);
    EXPECT_EQ(*bucket->GetGuard(0), MEMORYBUCKET_UsedBlockMark);
    testsupport::AssertSink sink;
    bucket->Validate();
    EXPECT_EQ(sink.Count(), 0u);
    bucket->Free(block);
    EXPECT_EQ(bucket->GetFreeCount(), 1u);
}

TEST_F(BucketFixture, FreedBlocksAreReusedLastInFirstOut)
{
    MemoryBucket* bucket = Make(16, 4, 8);
    void* a = bucket->Allocate(&m_Pool);
    void* b = bucket->Allocate(&m_Pool);
    bucket->Free(a);
    bucket->Free(b);
    EXPECT_EQ(bucket->Allocate(&m_Pool), b);
    EXPECT_EQ(bucket->Allocate(&m_Pool), a);
}

TEST_F(BucketFixture, OddRequestedSizeIsReportedAndBuilt)
{
    testsupport::AssertSink sink;
    MemoryBucket* bucket = Make(6, 2, 4);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->GetBlockSpacing(), 12u);
    const auto reports = sink.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].expression.find("!(requestedBlockSize & (MEMORYBUCKET_Granularity - 1))\n"),
              std::string::npos);
    EXPECT_NE(reports[0].expression.find("Requested size was 6.\n"), std::string::npos);
    EXPECT_EQ(reports[0].flags, 0u);
}

// Corruptions that the bucket must find, report (flags 0) and survive without changing state.
struct BucketCorruption
{
    const char* name;
    const char* expectedText;
    void (*corrupt)(MemoryBucket* bucket, MemPool* pool);
    uint32_t expectedFreeCount; // after the operation
};

class BucketCorruptionTest : public BucketFixture, public ::testing::WithParamInterface<BucketCorruption>
{
};

TEST_P(BucketCorruptionTest, IsReported)
{
    const BucketCorruption c = GetParam();
    MemoryBucket* bucket = Make(16, 4, 8);
    testsupport::AssertSink sink;
    c.corrupt(bucket, &m_Pool);
    EXPECT_EQ(sink.CountContaining(c.expectedText), 1u);
    for (const auto& report : sink.Reports())
        EXPECT_TRUE(report.flags == 0u || report.flags == uint32_t(e_AssertSilent));
    EXPECT_EQ(bucket->GetFreeCount(), c.expectedFreeCount);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryBucket, BucketCorruptionTest,
    ::testing::Values(
        BucketCorruption{"DoubleFree", "Memory block has already been freed.",
                         [](MemoryBucket* b, MemPool* p) {
                             void* block = b->Allocate(p);
                             b->Free(block);
                             b->Free(block);
                         },
                         4},
        BucketCorruption{"GuardOverwrite", "over written with 3405705228.",
                         [](MemoryBucket* b, MemPool* p) {
                             uint8_t* block = static_cast<uint8_t*>(b->Allocate(p));
                             block[b->GetBlockSize()] = 0x0C; // 0xCAFEF00D -> 0xCAFEF00C
                             b->Free(block);
                         },
                         4},
        BucketCorruption{"WriteAfterFree", "Small memory block was written to after being freed. (7 - 1)",
                         [](MemoryBucket* b, MemPool* p) {
                             uint32_t* block = static_cast<uint32_t*>(b->Allocate(p));
                             b->Free(block); // words now hold the old first free: 1
                             block[2] = 7;
                             EXPECT_EQ(b->Allocate(p), nullptr);
                             EXPECT_EQ(b->GetFirstFree(), 0u);
                         },
                         4},
        BucketCorruption{"FreeInsideBlock", "Memory address is not the start address of a small block.",
                         [](MemoryBucket* b, MemPool* p) {
                             uint8_t* block = static_cast<uint8_t*>(b->Allocate(p));
                             b->Free(block + 4);
                         },
                         3},
        BucketCorruption{"FreeBlockGuardOverwritten", "Memory bucket free block overwrite detected.",
                         [](MemoryBucket* b, MemPool* p) {
                             *b->GetGuard(0) = 0x12345678;
                             EXPECT_EQ(b->Allocate(p), nullptr);
                             *b->GetGuard(0) = MEMORYBUCKET_FreeBlockMark;
                         },
                         4},
        BucketCorruption{"FreeListHeadInUse", "Memory block at the start of the free list appears to be in use.",
                         [](MemoryBucket* b, MemPool* p) {
                             *b->GetGuard(0) = MEMORYBUCKET_UsedBlockMark;
                             EXPECT_EQ(b->Allocate(p), nullptr);
                             *b->GetGuard(0) = MEMORYBUCKET_FreeBlockMark;
                         },
                         4},
        BucketCorruption{"ValidateTrashedFreeBlock",
                         "Memory validation failed because small memory block was written to after being freed.",
                         [](MemoryBucket* b, MemPool*) {
                             reinterpret_cast<uint32_t*>(b->GetBlock(2))[1] = 99;
                             b->Validate();
                             reinterpret_cast<uint32_t*>(b->GetBlock(2))[1] = 3;
                         },
                         4},
        BucketCorruption{"ValidateOverwrittenUsedGuard", "Memory guard after small memory block was over written.",
                         [](MemoryBucket* b, MemPool* p) {
                             void* block = b->Allocate(p);
                             *b->GetGuard(0) = 0;
                             b->Validate();
                             *b->GetGuard(0) = MEMORYBUCKET_UsedBlockMark;
                             b->Free(block);
                         },
                         4}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
