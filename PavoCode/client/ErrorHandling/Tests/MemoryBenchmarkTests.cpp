#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"

#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
uint64_t g_Usage = 0;
uint64_t FakeUsage()
{
    return g_Usage;
}

class MemoryBenchmarkTest : public ::testing::Test
{
protected:
    MemoryBenchmarkTest()
    {
        EventTimer::StopAll();
        DeltaTimer::GetInstance().SetTimeMs(0);
        MemoryBenchmark_c::SetUsageFunction(&FakeUsage);
    }
    ~MemoryBenchmarkTest() override
    {
        ServiceManager::Closedown<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext());
        MemoryBenchmark_c::SetUsageFunction(nullptr);
        EventTimer::StopAll();
    }
    static void PassAtSeconds(int64_t seconds)
    {
        DeltaTimer::GetInstance().SetTimeMs(seconds * 1000);
        EventTimer::ProcessAll();
    }
};

TEST_F(MemoryBenchmarkTest, SamplesEveryTenSecondsInMegabytesIntoARingOf32)
{
    ASSERT_TRUE(ServiceManager::Initialize<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext()));
    MemoryBenchmark_c* benchmark = ServiceManager::GetInstance<MemoryBenchmark_c>();
    ASSERT_NE(benchmark, nullptr);
    EXPECT_EQ(benchmark->GetTimer().GetInterval(), 10000000);
    EXPECT_FALSE(benchmark->GetTimer().IsSingleShot());

    struct Tick
    {
        int64_t m_AtSeconds;
        uint64_t m_UsageBytes;
        int32_t m_NextIndex;
        uint32_t m_StoredAt0;
    };
    // Megabytes of 1,000,000 bytes, rounded down; nothing before the first period.
    const std::vector<Tick> ticks = {
        {9, 5000000, 0, 0}, {10, 5999999, 1, 5}, {19, 7000000, 1, 5}, {20, 123000000, 2, 5}};
    for (const Tick& tick : ticks)
    {
        SCOPED_TRACE(tick.m_AtSeconds);
        g_Usage = tick.m_UsageBytes;
        PassAtSeconds(tick.m_AtSeconds);
        EXPECT_EQ(benchmark->GetNextIndex(), tick.m_NextIndex);
        EXPECT_EQ(benchmark->GetSamples()[0], tick.m_StoredAt0);
    }
    EXPECT_EQ(benchmark->GetSamples()[1], 123u);
}

TEST_F(MemoryBenchmarkTest, RingWrapsAfter32SamplesAndSaturates)
{
    MemoryBenchmark_c benchmark;
    for (uint32_t sample = 0; sample < 33; ++sample)
    {
        g_Usage = uint64_t(sample) * 1000000u;
        benchmark.Sample();
    }
    EXPECT_EQ(benchmark.GetNextIndex(), 1);
    EXPECT_EQ(benchmark.GetSamples()[0], 32u);
    EXPECT_EQ(benchmark.GetSamples()[31], 31u);
    g_Usage = ~uint64_t(0);
    benchmark.Sample();
    EXPECT_EQ(benchmark.GetSamples()[1], 0xFFFFFFFFu);
}

TEST_F(MemoryBenchmarkTest, ResultTextListsTheSamplesOldestFirst)
{
    struct TextCase
    {
        uint32_t m_Samples; // taken with usage 1, 2, 3, ... megabytes
        const char* m_Expected;
    };
    const std::vector<TextCase> cases = {
        {0, "Private memory in MB every 10 s, oldest first: none"},
        {3, "Private memory in MB every 10 s, oldest first: 1 2 3"},
        {34, "Private memory in MB every 10 s, oldest first: 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 "
             "24 25 26 27 28 29 30 31 32 33 34"},
    };
    for (const TextCase& c : cases)
    {
        SCOPED_TRACE(c.m_Samples);
        MemoryBenchmark_c benchmark;
        for (uint32_t sample = 1; sample <= c.m_Samples; ++sample)
        {
            g_Usage = uint64_t(sample) * 1000000u;
            benchmark.Sample();
        }
        EXPECT_EQ(benchmark.GetResultText(), c.m_Expected);
    }
    // Thirty-two samples of the largest figure stay within the report's 1024 bytes.
    MemoryBenchmark_c full;
    g_Usage = ~uint64_t(0);
    for (int32_t sample = 0; sample < MemoryBenchmark_c::k_SampleCount; ++sample)
        full.Sample();
    EXPECT_LT(full.GetResultText().size(), 1024u);
}

TEST(MemoryBenchmarkProcessTest, TheProcessFigureIsNotZero)
{
    MemoryBenchmark_c::SetUsageFunction(nullptr);
    MemoryBenchmark_c benchmark;
    benchmark.Sample();
    EXPECT_GT(benchmark.GetSamples()[0], 0u);
    EventTimer::StopAll();
}
} // namespace
