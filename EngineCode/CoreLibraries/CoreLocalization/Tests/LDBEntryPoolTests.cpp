// The entries map's own node pool and the database's profiler zones.
#include "EngineCode/CoreLibraries/Core/Containers/PooledAllocators.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace ldbtest;

namespace
{
// The tree node of the entries map (libstdc++), and the pool its allocator draws on.
using EntryNode = std::_Rb_tree_node<std::pair<const LDBface::Key, LDBMapEntry>>;
using EntryPool = PooledNodeAllocator<EntryNode>::Pool;
static_assert(std::is_same_v<std::allocator_traits<LDBface::EntryAllocator>::rebind_alloc<EntryNode>,
                             PooledNodeAllocator<EntryNode>>,
              "the map's nodes come from the pool of their own type");

std::vector<Text> ManyTexts(uint32_t count)
{
    std::vector<Text> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back({i + 1, "text " + std::to_string(i)});
    return texts;
}
} // namespace

TEST_F(LDBTest, EntriesTakeTheirNodesFromTheirOwnPoolAndGiveThemBackOnClear)
{
    EntryPool& pool = EntryPool::Instance();
    const uint32_t usedBefore = pool.GetUsedCount();

    ASSERT_EQ(Load(MakeCategory(7, 0, ManyTexts(300))), 0);
    ASSERT_EQ(DB().m_Entries.size(), 300u);
    EXPECT_EQ(pool.GetUsedCount(), usedBefore + 300) << "one pool node per entry";
    EXPECT_GE(pool.GetBlockCount() * EntryPool::k_ChunksPerBlock, pool.GetUsedCount());
    EXPECT_EQ(EntryPool::k_ChunksPerBlock, 128u);
    const uint32_t blocks = pool.GetBlockCount();

    // Replacing a text keeps its node.
    ASSERT_EQ(Load(MakeCategory(7, 0, {{5, "replaced"}})), 0);
    EXPECT_EQ(pool.GetUsedCount(), usedBefore + 300);
    EXPECT_EQ(Raw(7, 5), "replaced");

    DB().Clear();
    EXPECT_EQ(pool.GetUsedCount(), usedBefore);

    // A reload after Clear reuses the free slots: the pool does not grow.
    ASSERT_EQ(Load(MakeCategory(7, 0, ManyTexts(300))), 0);
    EXPECT_EQ(pool.GetBlockCount(), blocks);
    EXPECT_EQ(Raw(7, 300), "text 299");

    LDBShutdown();
    EXPECT_EQ(pool.GetUsedCount(), usedBefore) << "destroying the database returns every node";
}

// Two databases filled and cleared on two threads at once share the one pool; its lock keeps the
// free list whole (run under ThreadSanitizer).
TEST_F(LDBTest, ThePoolServesDatabasesOnSeveralThreads)
{
    EntryPool& pool = EntryPool::Instance();
    const uint32_t usedBefore = pool.GetUsedCount();
    constexpr uint32_t k_Entries = 400;
    constexpr int k_Rounds = 5;

    auto fill = [](std::vector<uint32_t>* sizes)
    {
        LDBface db;
        std::vector<std::string> texts(k_Entries);
        for (int round = 0; round < k_Rounds; ++round)
        {
            for (uint32_t i = 0; i < k_Entries; ++i)
            {
                texts[i] = "t" + std::to_string(i);
                db.AddEntry(9, i, texts[i].data(), static_cast<uint32_t>(texts[i].size()), 0, false, false);
            }
            sizes->push_back(static_cast<uint32_t>(db.m_Entries.size()));
            db.Clear();
        }
    };
    std::vector<uint32_t> sizesA;
    std::vector<uint32_t> sizesB;
    std::thread a(fill, &sizesA);
    std::thread b(fill, &sizesB);
    a.join();
    b.join();

    const std::vector<uint32_t> expected(k_Rounds, k_Entries);
    EXPECT_EQ(sizesA, expected);
    EXPECT_EQ(sizesB, expected);
    EXPECT_EQ(pool.GetUsedCount(), usedBefore) << "every node came back";
}

// Each loader and lookup runs inside its named zone of the "LDB" category.
TEST_F(LDBTest, LoadersAndLookupsRecordTheirProfilerZones)
{
    testsupport::TempDir dir;
    // Only this thread's analyzer is replaced: the Network thread of the text-server tests may
    // be using its own.
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::ResetThreadAnalyzer(3, 8, 4096);
    analyzer->SetEnabled(true);
    analyzer->ProcessFrame();

    LanguageEntry en;
    en.m_Code = "en";
    en.m_CategoryResources[5] = 1; // no file for it: LoadCategory runs without LoadBuffer
    UseLanguage(en);
    DB().m_RootPath = String(dir.Path() + "/");

    ASSERT_EQ(Load(MakeCategory(7, 0, {{1, "one"}})), 0);
    EXPECT_EQ(Raw(7, 1), "one");
    DB().PreloadCategories();
    DB().TDBserverRequest(5, 1);
    DB().TDBserverRequest(5);
    analyzer->ProcessFrame();

    struct Case
    {
        const char* zone;
        uint32_t count;
    };
    const std::vector<Case> cases = {
        {"LDBface::LoadBuffer", 1},
        {"LDBface::GetMapEntry", 1},
        {"LDBface::PreloadCategories", 1},
        {"LDBface::LoadCategory", 1},
        {"TDBserverRequest(category, instance)", 1},
        {"LDBface::TDBserverRequest", 1},
    };
    {
        ScopedLock lock(analyzer->GetLock());
        const uint32_t frame = analyzer->GetPreviousFrame();
        for (const Case& c : cases)
        {
            const uint32_t id = PerformanceAnalyzer::GetFunctionId(c.zone);
            EXPECT_EQ(analyzer->GetFunctionStats(frame, id, CodeName::LDB).count, c.count) << c.zone;
            EXPECT_EQ(analyzer->GetFunctionStats(frame, id, CodeName::LDB).depth, 0) << c.zone << " was left";
        }
    }
    analyzer->SetEnabled(false);
}
