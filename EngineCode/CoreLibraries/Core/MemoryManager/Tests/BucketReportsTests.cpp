#include "EngineCode/CoreLibraries/Core/MemoryManager/BucketReports.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BucketReportFileTest : public ::testing::Test
{
protected:
    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

TEST_F(BucketReportFileTest, RecommendationRoundsUpTo64AndCapsWhileTheRawSectionKeepsThePeaks)
{
    uint32_t peaks[64] = {};
    const uint32_t edge[] = {0, 1, 64, 65, 65500, 70000, 65536, 63};
    for (uint32_t i = 0; i < 8; ++i)
        peaks[i] = edge[i];
    peaks[63] = 129;

    IOFile out;
    ASSERT_TRUE(out.Open("sizes.txt", e_IOWrite | e_IOCreate | e_IOLiteralPath));
    WriteBucketSizeReportTo(out, peaks);
    out.Close();
    const std::string text = testsupport::ReadWholeFile(m_Dir.File("sizes.txt"));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = SplitLines(text);

    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "Recommended memory bucket sizes based on this session:");
    EXPECT_EQ(lines[1], "      0,     64,     64,    128,  65536,  65536,  65536,     64, //   4- 32");
    EXPECT_EQ(lines[2], "      0,      0,      0,      0,      0,      0,      0,      0, //  36- 64");
    EXPECT_EQ(lines[8], "      0,      0,      0,      0,      0,      0,      0,    192, // 228-256");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "Raw, unrounded, uncapped numbers (don't use these!):");
    EXPECT_EQ(lines[11], "        0,        1,       64,       65,    65500,    70000,    65536,       63, //   4- 32");
    EXPECT_EQ(lines[18], "        0,        0,        0,        0,        0,        0,        0,      129, // 228-256");
    // Every line of both sections covers its eight sizes.
    for (int group = 0; group < 8; ++group)
    {
        char comment[32];
        std::snprintf(comment, sizeof(comment), " // %3d-%3d", 32 * group + 4, 32 * group + 32);
        EXPECT_NE(lines[size_t(1 + group)].find(comment), std::string::npos) << group;
        EXPECT_NE(lines[size_t(11 + group)].find(comment), std::string::npos) << group;
    }
}

TEST_F(BucketReportFileTest, WriteBucketSizeReportAppendsThisRunsPeaksToMBD)
{
    {
        IOFile existing;
        ASSERT_TRUE(existing.Open("MBD.txt", e_IOWrite | e_IOCreate | e_IOLiteralPath));
        existing.WriteStringRaw("kept\n", false);
    }
    uint32_t before[64];
    for (uint32_t k = 0; k < 64; ++k)
        before[k] = CoreMemoryManager::GetSmallBlockPeak(k);

    WriteBucketSizeReport();

    const auto lines = SplitLines(testsupport::ReadWholeFile(m_Dir.File("MBD.txt")));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[1], "Recommended memory bucket sizes based on this session:");
    // Peaks only grow; the file shows at least what they were before the call.
    for (uint32_t k = 0; k < 64; ++k)
    {
        std::istringstream rounded(lines[2 + k / 8]);
        std::istringstream raw(lines[12 + k / 8]);
        long long value = 0;
        char comma = 0;
        for (uint32_t i = 0; i <= k % 8; ++i)
        {
            rounded >> value >> comma;
        }
        EXPECT_EQ(value % 64, 0) << k;
        EXPECT_LE(value, 65536) << k;
        EXPECT_GE(value, std::min<long long>(before[k], 65536)) << k;
        for (uint32_t i = 0; i <= k % 8; ++i)
            raw >> value >> comma;
        EXPECT_GE(value, (long long)before[k]) << k;
    }
}

struct PoolRowCase
{
    uint32_t allocations;
    uint32_t bucketCount;
    uint32_t elementCount;
    uint32_t freeCount;
};

TEST(BucketStatisticsTest, RowSumsThePoolsBuckets)
{
    // Blocks of 20 bytes at the default alignment 8: spacing 24, so 10 blocks take 240 bytes.
    const std::vector<PoolRowCase> cases = {
        {0, 0, 0, 0},
        {1, 1, 10, 9},
        {10, 1, 10, 0},
        {13, 2, 20, 7},
    };
    for (const PoolRowCase& c : cases)
    {
        SCOPED_TRACE(c.allocations);
        MemPool pool("RowTestPool");
        std::vector<void*> blocks;
        for (uint32_t i = 0; i < c.allocations; ++i)
            blocks.push_back(pool.Allocate(20, 20, 10, 0));

        const BucketStatistics row = MakeBucketStatistics(pool, "RowTestPool");
        EXPECT_EQ(row.m_Name, "RowTestPool");
        EXPECT_EQ(row.m_Owner, &pool);
        EXPECT_EQ(row.m_ElementSize, c.bucketCount ? 20u : 0u);
        EXPECT_EQ(row.m_BucketCount, c.bucketCount);
        EXPECT_EQ(row.m_BucketSize, c.bucketCount ? 240u : 0u);
        EXPECT_EQ(row.m_ElementCount, c.elementCount);
        EXPECT_EQ(row.m_FreeCount, c.freeCount);
        for (void* block : blocks)
            pool.Free(block);
    }
}

TEST(BucketStatisticsTest, SmallBlockPoolsComeFirstThenNamedPoolsNewestFirst)
{
    // Force the manager up before the pools below are linked.
    CoreMemoryManager::Free(CoreMemoryManager::Allocate(8, 8, 0));
    MemPool named("CollectTestPool");
    MemPool unnamed(nullptr);
    MemPool empty("");
    void* block = named.Allocate(32, 32, 4, 0);

    std::vector<BucketStatistics> rows(3); // replaced, not appended to
    CollectBucketStatistics(rows);
    ASSERT_GE(rows.size(), 64u + 3u);
    for (uint32_t k = 0; k < 64; ++k)
    {
        SCOPED_TRACE(k);
        const BucketStatistics& row = rows[k];
        EXPECT_EQ(row.m_Name, "Small Block Allocator");
        EXPECT_EQ(row.m_Owner, CoreMemoryManager::GetSmallBlockPool(k));
        EXPECT_GE(row.m_ElementCount, row.m_FreeCount);
        if (row.m_BucketCount == 0)
            EXPECT_EQ(row.m_ElementSize + row.m_BucketSize + row.m_ElementCount + row.m_FreeCount, 0u);
        else
            EXPECT_GE(row.m_ElementSize, 4 * (k + 1));
    }

    // The newest pool heads the list.
    struct Expected
    {
        const MemPool* pool;
        const char* name;
        uint32_t buckets;
    };
    const std::vector<Expected> expected = {{&empty, "", 0}, {&unnamed, "noname", 0}, {&named, "CollectTestPool", 1}};
    ASSERT_EQ(rows[64].m_Owner, expected[0].pool);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(rows[64 + i].m_Owner, expected[i].pool) << i;
        EXPECT_EQ(rows[64 + i].m_Name, expected[i].name) << i;
        EXPECT_EQ(rows[64 + i].m_BucketCount, expected[i].buckets) << i;
    }
    EXPECT_EQ(rows[66].m_ElementCount - rows[66].m_FreeCount, 1u);
    named.Free(block);
}

TEST_F(BucketReportFileTest, TableListsEveryPoolUnderItsHeader)
{
    CoreMemoryManager::Free(CoreMemoryManager::Allocate(8, 8, 0));
    MemPool pool("TablePool");
    std::vector<void*> blocks;
    for (int i = 0; i < 13; ++i)
        blocks.push_back(pool.Allocate(20, 20, 10, 0));

    std::string name;
    std::string expectedName;
    do // the name holds the minute: try again when it turned between the two calls
    {
        expectedName = MakeDatedFileName("MemoryBuckets");
        name = WriteMemoryBucketsReport();
    } while (name != expectedName);

    std::vector<BucketStatistics> rows;
    CollectBucketStatistics(rows);
    const auto lines = SplitLines(testsupport::ReadWholeFile(m_Dir.File(name)));
    ASSERT_EQ(lines.size(), rows.size() + 1);
    EXPECT_EQ(lines[0], "NAME,ELEMENTSIZE,BUCKETCOUNT,BUCKETSIZE,ELEMENTCOUNT,USEDELEMENTS");
    EXPECT_EQ(lines[1].rfind("Small Block Allocator,", 0), 0u);
    EXPECT_EQ(lines[65], "TablePool,20,2,240,20,13");
    for (void* block : blocks)
        pool.Free(block);
}

TEST_F(BucketReportFileTest, TableThatCannotBeCreatedGivesAnEmptyName)
{
    std::string name;
    std::string blocked;
    do
    {
        blocked = MakeDatedFileName("MemoryBuckets");
        ASSERT_EQ(mkdir(m_Dir.File(blocked).c_str(), 0700), 0);
        name = WriteMemoryBucketsReport();
        if (!name.empty()) // the minute turned: the report went elsewhere
        {
            rmdir(m_Dir.File(blocked).c_str());
            std::remove(m_Dir.File(name).c_str());
        }
    } while (!name.empty());
    EXPECT_EQ(name, "");
}
} // namespace
