#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(PerformanceAnalyzerTest, EachThreadHasItsOwnAnalyzer)
{
    PerformanceAnalyzer* mine = PerformanceAnalyzer::GetThreadAnalyzer();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(PerformanceAnalyzer::GetThreadAnalyzer(), mine);
    PerformanceAnalyzer* other = nullptr;
    std::thread([&] { other = PerformanceAnalyzer::GetThreadAnalyzer(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(PerformanceAnalyzerTest, FunctionIdsAreStableByTextNotByAddress)
{
    const uint32_t a = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneA");
    const uint32_t b = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneB");
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // The same text from another buffer and another thread is the same zone.
    const std::string copy = "AnalyzerTest.ZoneA";
    uint32_t fromThread = 0;
    std::thread([&] { fromThread = PerformanceAnalyzer::GetFunctionId(copy.c_str()); }).join();
    EXPECT_EQ(fromThread, a);
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId("AnalyzerTest.ZoneB"), b);
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId(nullptr), 0u);
}

TEST(PerformanceAnalyzerTest, ConcurrentFirstRegistrationsAgree)
{
    constexpr int k_Threads = 8;
    std::vector<uint32_t> ids(k_Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < k_Threads; ++i)
        threads.emplace_back([&ids, i] { ids[i] = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.Raced"); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t id : ids)
        EXPECT_EQ(id, ids[0]);
    EXPECT_NE(ids[0], 0u);
}

TEST(PerformanceAnalyzerTest, TheTableGrowsWithDenseIdsAndKeepsEarlierOnes)
{
    const uint32_t first = PerformanceAnalyzer::GetFunctionId("AnalyzerTest.First");
    // Names must outlive the table, so they are kept for the whole test process. More names
    // than the initial capacity of the name array, so that it has to grow.
    static std::vector<std::string> names;
    constexpr uint32_t k_Count = 600;
    names.reserve(k_Count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < k_Count; ++i)
    {
        names.push_back("AnalyzerTest.Fill" + std::to_string(i));
        const uint32_t id = PerformanceAnalyzer::GetFunctionId(names.back().c_str());
        if (previous != 0)
        {
            ASSERT_EQ(id, previous + 1) << names.back();
        }
        previous = id;
    }
    EXPECT_EQ(PerformanceAnalyzer::GetFunctionId("AnalyzerTest.First"), first);
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(first), "AnalyzerTest.First");
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(previous), "AnalyzerTest.Fill599");
}
