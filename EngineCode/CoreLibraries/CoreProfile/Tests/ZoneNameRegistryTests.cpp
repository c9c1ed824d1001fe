#include "EngineCode/CoreLibraries/CoreProfile/ZoneNameRegistry.h"

#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/CoreLibraries/CoreProfile/StringManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(ZoneNameRegistryTest, IdsAreDenseAndDisplayNamesDropTheAnalyzerPrefix)
{
    ZoneNameRegistry registry;
    const std::string copyOfFirst = "Render::Frame";
    struct Case
    {
        const char* name;
        uint32_t expectedId;
        const char* display;
    };
    const Case cases[] = {
        {"Render::Frame", 1, "Render::Frame"},
        {copyOfFirst.c_str(), 1, "Render::Frame"}, // same text, other pointer
        {"PerformanceAnalyzer::Tick", 2, "Tick"},
        {"Tick", 3, "Tick"}, // the bare text is a zone of its own
        {"Outer PerformanceAnalyzer::Inner PerformanceAnalyzer::X", 4, "Inner PerformanceAnalyzer::X"},
        {"render::frame", 5, "render::frame"}, // case matters
        {"", 6, ""},
    };
    for (const Case& c : cases)
    {
        const uint32_t id = registry.GetFunctionId(c.name, false);
        EXPECT_EQ(id, c.expectedId) << c.name;
        EXPECT_STREQ(registry.GetFunctionName(id), c.display) << c.name;
    }
    EXPECT_EQ(registry.GetFunctionId(nullptr, false), 0u);
    EXPECT_EQ(registry.GetNameCount(), 6u);
}

TEST(ZoneNameRegistryTest, NeverIssuedIdsHaveAnEmptyName)
{
    ZoneNameRegistry registry;
    registry.GetFunctionId("A", false);
    for (uint32_t id : {0u, 2u, 513u, 0xFFFFFFFFu})
        EXPECT_STREQ(registry.GetFunctionName(id), "") << id;
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(0xFFFFFFFFu), "");
}

TEST(ZoneNameRegistryTest, CopiedNamesOutliveTheCallersText)
{
    ZoneNameRegistry registry;
    std::string text = "PerformanceAnalyzer::Job(7)";
    const uint32_t id = registry.GetFunctionId(text.c_str(), true);
    text.assign(text.size(), 'x');
    EXPECT_STREQ(registry.GetFunctionName(id), "Job(7)");
    EXPECT_EQ(registry.GetFunctionId("PerformanceAnalyzer::Job(7)", false), id);
}

TEST(ZoneNameRegistryTest, BucketsDoubleWhenEntriesExceedTwiceTheirCount)
{
    ZoneNameRegistry registry;
    std::vector<std::string> names;
    names.reserve(201);
    struct Step
    {
        uint32_t registrations;
        uint32_t buckets;
    };
    const Step steps[] = {{1, 25}, {50, 25}, {51, 50}, {100, 50}, {101, 100}, {200, 100}, {201, 200}};
    for (const Step& step : steps)
    {
        while (names.size() < step.registrations)
        {
            names.push_back("Zone" + std::to_string(names.size()));
            registry.GetFunctionId(names.back().c_str(), false);
        }
        EXPECT_EQ(registry.GetBucketCount(), step.buckets) << step.registrations;
    }
    // Every name is still found after the rehashes.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(registry.GetFunctionId(names[i].c_str(), false), i + 1) << names[i];
}

TEST(ZoneNameRegistryTest, HashTakesBytesAsSignedChars)
{
    EXPECT_EQ(ZoneNameRegistry::Hash(""), 0u);
    EXPECT_EQ(ZoneNameRegistry::Hash("a"), 97u);
    EXPECT_EQ(ZoneNameRegistry::Hash("ab"), 97u * 65599u + 98u);
    // 0xFF is -1 as a signed char.
    EXPECT_EQ(ZoneNameRegistry::Hash("\xff"), 0xFFFFFFFFu);
}

TEST(ZoneNameRegistryTest, ConcurrentRegistrationOfNewNamesAgrees)
{
    ZoneNameRegistry registry;
    constexpr int k_Threads = 8;
    constexpr int k_Names = 200;
    std::vector<std::string> names;
    for (int i = 0; i < k_Names; ++i)
        names.push_back("Concurrent" + std::to_string(i));
    std::vector<std::vector<uint32_t>> ids(k_Threads, std::vector<uint32_t>(k_Names));
    std::vector<std::thread> threads;
    for (int t = 0; t < k_Threads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < k_Names; ++i)
                {
                    const int n = (i + t * 17) % k_Names;
                    ids[t][n] = registry.GetFunctionId(names[n].c_str(), true);
                    registry.GetFunctionName(ids[t][n]);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < k_Threads; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    EXPECT_EQ(registry.GetNameCount(), uint32_t(k_Names));
}

TEST(StringManagerTest, FormattedNamesAreRegisteredOnce)
{
    const uint32_t a = StringManager::Printf("RunningEffectPackage::Run(%u:%u)", 3u, 14u);
    const uint32_t b = StringManager::Printf("RunningEffectPackage::Run(%u:%u)", 3u, 14u);
    const uint32_t c = StringManager::Printf("%s(%s)", "Patch", "Download");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(a), "RunningEffectPackage::Run(3:14)");
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(c), "Patch(Download)");
}

TEST(StringManagerTest, NullAndOverlongFormatsAreReported)
{
    testsupport::AssertSink sink;
    const std::string longText(5000, 'z');
    const uint32_t cut = StringManager::Printf("%s", longText.c_str());
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "nLen <= nMaxLen\nString too long\n");
    EXPECT_EQ(std::string(PerformanceAnalyzer::GetFunctionName(cut)), std::string(4095, 'z'));

    sink.Clear();
    const char* nullFormat = nullptr;
    const uint32_t empty = StringManager::Printf(nullFormat);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "format != 0");
    EXPECT_STREQ(PerformanceAnalyzer::GetFunctionName(empty), "");
}
