#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <memory>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace mlt = memoryleaktracker;

// Records are made through the hooks with the switches off, so that no other allocation of the
// process enters the map; the map is emptied before and after each test.
class LeakTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mlt::Disable();
        mlt::ReportUnfreed(true, true);
    }
    void TearDown() override
    {
        mlt::Disable();
        mlt::SetFlushCacheHook(nullptr);
        mlt::ReportUnfreed(true, true);
    }

    // Distinct addresses that nothing else records.
    void* Fake(int i) { return &m_Fakes[i]; }
    char m_Fakes[16] = {};
};

TEST_F(LeakTrackerTest, EnableSetsTheSwitchesAsAsked)
{
    struct Case
    {
        bool argument;
        bool allocations;
        bool frees;
    };
    for (const Case& c : std::vector<Case>{{false, false, true}, {true, true, true}})
    {
        mlt::Enable(c.argument);
        EXPECT_EQ(mlt::IsRecordingAllocations(), c.allocations) << c.argument;
        EXPECT_EQ(mlt::IsRecordingFrees(), c.frees) << c.argument;
    }
    mlt::Disable();
    EXPECT_FALSE(mlt::IsRecordingAllocations());
    EXPECT_FALSE(mlt::IsRecordingFrees());
}

TEST_F(LeakTrackerTest, RecordCarriesSizeThreadTagAndScopePath)
{
    std::thread worker(
        [this]
        {
            Thread::SetCurrentThreadName("LeakWorker");
            ScopeStackGuard outer(CodeName::MemoryManager, "Outer", __FILE__, __LINE__);
            ScopeStackGuard inner(CodeName::MemoryManager, "Inner", __FILE__, __LINE__);
            mlt::OnAllocate(Fake(0), 48);
        });
    worker.join();

    mlt::LeakRecord record;
    ASSERT_TRUE(mlt::FindRecord(Fake(0), record));
    EXPECT_NE(record.m_ThreadId, GetCurrentThreadId());
    EXPECT_EQ(record.m_Address, Fake(0));
    EXPECT_EQ(record.m_Size, 48u);
    // The name was copied: it outlives the thread.
    EXPECT_STREQ(record.m_ThreadName, "LeakWorker");
    EXPECT_STREQ(record.m_ScopePath, "Inner <- Outer");
    EXPECT_STREQ(record.m_Description, "");
    EXPECT_EQ(record.m_CreationTag, GetCreationTag());
}

TEST_F(LeakTrackerTest, ReallocatingAtTheSameAddressKeepsOneRecordWithTheNewerSerial)
{
    mlt::OnAllocate(Fake(1), 8);
    mlt::LeakRecord first;
    ASSERT_TRUE(mlt::FindRecord(Fake(1), first));
    mlt::OnFree(Fake(1));
    EXPECT_FALSE(mlt::FindRecord(Fake(1), first));
    mlt::OnAllocate(Fake(1), 16);
    mlt::OnAllocate(Fake(1), 24); // a second record at one address replaces the first

    mlt::LeakRecord second;
    ASSERT_TRUE(mlt::FindRecord(Fake(1), second));
    EXPECT_EQ(mlt::GetRecordCount(), 1u);
    EXPECT_GT(second.m_Serial, first.m_Serial);
    EXPECT_EQ(second.m_Size, 24u);
}

TEST_F(LeakTrackerTest, NullAndUnknownAddressesChangeNothing)
{
    mlt::OnAllocate(Fake(2), 8);
    mlt::OnAllocate(nullptr, 8);
    mlt::OnFree(nullptr);
    mlt::OnFree(Fake(3));
    mlt::SetDescription(Fake(4), "nobody");
    EXPECT_EQ(mlt::GetRecordCount(), 1u);
    mlt::LeakRecord record;
    EXPECT_FALSE(mlt::FindRecord(Fake(4), record));
}

TEST_F(LeakTrackerTest, SetDescriptionStoresTheCallersText)
{
    static const char k_TypeName[] = "CoreCharacter";
    mlt::OnAllocate(Fake(5), 64);
    mlt::SetDescription(Fake(5), k_TypeName);
    mlt::LeakRecord record;
    ASSERT_TRUE(mlt::FindRecord(Fake(5), record));
    EXPECT_EQ(record.m_Description, k_TypeName);
    mlt::SetDescription(Fake(5), nullptr);
    ASSERT_TRUE(mlt::FindRecord(Fake(5), record));
    EXPECT_STREQ(record.m_Description, "");
}

TEST_F(LeakTrackerTest, ReallocationMovesTheRecordAndAFailedOneRecordsNoNullBlock)
{
    mlt::Enable(true);
    mlt::OnAllocate(Fake(6), 10);
    mlt::OnReallocate(Fake(6), Fake(7), 20);
    mlt::Disable();
    mlt::LeakRecord record;
    EXPECT_FALSE(mlt::FindRecord(Fake(6), record));
    ASSERT_TRUE(mlt::FindRecord(Fake(7), record));
    EXPECT_EQ(record.m_Size, 20u);

    mlt::Enable(true);
    mlt::OnReallocate(Fake(7), nullptr, 0);
    mlt::Disable();
    EXPECT_FALSE(mlt::FindRecord(Fake(7), record));
    EXPECT_FALSE(mlt::FindRecord(nullptr, record));
    EXPECT_EQ(mlt::GetRecordCount(), 0u);
}

TEST_F(LeakTrackerTest, MarkPhaseMovesTheCurrentMarkIntoThePreviousOne)
{
    for (bool loadingScreen : {true, false})
    {
        SCOPED_TRACE(loadingScreen);
        AdvanceCreationTag();
        const uint32_t first = GetCreationTag();
        mlt::MarkPhase(loadingScreen);
        AdvanceCreationTag();
        AdvanceCreationTag();
        const uint32_t second = GetCreationTag();
        mlt::MarkPhase(loadingScreen);

        const mlt::PhaseMarks marks = mlt::GetPhaseMarks();
        EXPECT_EQ(loadingScreen ? marks.m_PreviousLoadingScreen : marks.m_PreviousPlay, first);
        EXPECT_EQ(loadingScreen ? marks.m_LoadingScreen : marks.m_Play, second);
    }
}

TEST(LeakTrackerPhaseTest, PhaseTextComparesWithTheMarksFromTheNewestDown)
{
    const mlt::PhaseMarks marks{10, 20, 30, 40}; // previous loading, previous play, loading, play
    struct Case
    {
        uint32_t tag;
        const char* phase;
    };
    const std::vector<Case> cases = {
        {0, "Even older than that"},
        {9, "Even older than that"},
        {10, "During the previous loading screen"},
        {19, "During the previous loading screen"},
        {20, "during the previous level"},
        {29, "during the previous level"},
        {30, "During the loading screen"},
        {39, "During the loading screen"},
        {40, "while playing"},
        {0xFFFFFFFFu, "while playing"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(mlt::GetPhaseText(c.tag, marks), c.phase) << c.tag;

    // With every mark still 0, everything was made while playing.
    EXPECT_STREQ(mlt::GetPhaseText(0, mlt::PhaseMarks{}), "while playing");
    EXPECT_STREQ(mlt::GetPhaseText(123, mlt::PhaseMarks{}), "while playing");
}

// The report test reads the log file that the report writes to.
class LeakReportTest : public LeakTrackerTest
{
protected:
    void SetUp() override
    {
        LeakTrackerTest::SetUp();
        m_Cwd = std::make_unique<testsupport::ScopedCurrentDirectory>(m_Dir.Path());
        dbInit(0x2, false);
        ASSERT_TRUE(dbSetLogFile("LeakReport.txt"));
    }
    void TearDown() override
    {
        dbShutdown();
        m_Cwd.reset();
        LeakTrackerTest::TearDown();
    }

    // The log's lines written since the last call that contain `marker`, without their prefix.
    std::vector<std::string> ReportLines()
    {
        dbFlushAppenders();
        const std::string text = testsupport::ReadWholeFile(m_Dir.File("LeakReport.txt"));
        std::vector<std::string> lines;
        std::istringstream in(text.substr(m_Consumed));
        m_Consumed = text.size();
        for (std::string line; std::getline(in, line);)
        {
            const size_t at = line.find("memoryleaktracker::ReportUnfreed");
            const size_t record = line.find(" - 0x");
            if (at != std::string::npos)
                lines.push_back(line.substr(at));
            else if (record != std::string::npos)
                lines.push_back(line.substr(record + 3));
        }
        return lines;
    }

    static std::string Hex(const void* p)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%0*" PRIXPTR, int(2 * sizeof(void*)), reinterpret_cast<uintptr_t>(p));
        return text;
    }

    testsupport::TempDir m_Dir;
    std::unique_ptr<testsupport::ScopedCurrentDirectory> m_Cwd;
    size_t m_Consumed = 0;
};

TEST_F(LeakReportTest, ReportListsThePreviousLevelOldestFirstAndAllListsEverything)
{
    static const char k_Label[] = "Label";
    // Five records, one per phase, each stamped with a later frame than the one before.
    void* older = Fake(0);
    mlt::OnAllocate(older, 1);
    const uint32_t olderTag = GetCreationTag();
    struct Step
    {
        bool loadingScreen;
        int fake;
        uint32_t size;
    };
    std::vector<uint32_t> tags;
    for (const Step& step : std::vector<Step>{{true, 1, 11}, {false, 2, 22}, {true, 3, 33}, {false, 4, 44}})
    {
        AdvanceCreationTag();
        mlt::MarkPhase(step.loadingScreen);
        tags.push_back(GetCreationTag());
        mlt::OnAllocate(Fake(step.fake), step.size);
    }
    mlt::SetDescription(Fake(2), k_Label);

    const std::string thread = []
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08" PRIX32, GetCurrentThreadId());
        return std::string(text);
    }();
    const std::string name = Thread::GetCurrentThreadName();
    auto line = [&](int fake, const char* label, uint32_t size, uint32_t tag, const char* phase)
    {
        return Hex(Fake(fake)) + " - " + label + " " + std::to_string(size) + " bytes (Thread: " + thread + " '" +
               name + "') at frame " + std::to_string(tag) + " (" + phase + ") from ";
    };
    auto expectLines = [](const std::vector<std::string>& actual, const std::vector<std::string>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(actual[0], expected[0]);
        for (size_t i = 1; i < expected.size(); ++i)
            EXPECT_EQ(actual[i].substr(0, expected[i].size()), expected[i]) << i;
    };

    mlt::ReportUnfreed(false, false);
    expectLines(ReportLines(), {
                                   "memoryleaktracker::ReportUnfreed: Found 5 unfreed allocations",
                                   line(1, "", 11, tags[0], "During the previous loading screen"),
                                   line(2, k_Label, 22, tags[1], "during the previous level"),
                               });

    mlt::ReportUnfreed(false, true);
    expectLines(ReportLines(), {
                                   "memoryleaktracker::ReportUnfreed: Found 5 unfreed allocations",
                                   line(0, "", 1, olderTag, "Even older than that"),
                                   line(1, "", 11, tags[0], "During the previous loading screen"),
                                   line(2, k_Label, 22, tags[1], "during the previous level"),
                                   line(3, "", 33, tags[2], "During the loading screen"),
                                   line(4, "", 44, tags[3], "while playing"),
                               });

    // Clearing empties the whole map, also the records that were not listed.
    mlt::ReportUnfreed(true, false);
    EXPECT_EQ(ReportLines().size(), 3u);
    EXPECT_EQ(mlt::GetRecordCount(), 0u);
    mlt::ReportUnfreed(false, true);
    expectLines(ReportLines(), {"memoryleaktracker::ReportUnfreed: Found 0 unfreed allocations"});
}

TEST_F(LeakReportTest, ReportFlushesCachesFirstAndDoesNotRecordItsOwnAllocations)
{
    static int s_FlushArgument = -1;
    static uint32_t s_RecordsSeenByFlush = 0;
    mlt::SetFlushCacheHook(
        [](int32_t type)
        {
            s_FlushArgument = type;
            // The cache hands its objects back now: they must not be counted.
            mlt::OnFree(&s_FlushArgument);
            s_RecordsSeenByFlush = mlt::GetRecordCount();
        });
    mlt::OnAllocate(&s_FlushArgument, 4);
    mlt::Enable(true);
    mlt::ReportUnfreed(false, true);
    EXPECT_TRUE(mlt::IsRecordingAllocations()); // restored afterwards
    mlt::Disable();

    EXPECT_EQ(s_FlushArgument, 0);
    EXPECT_EQ(s_RecordsSeenByFlush, 0u);
    const auto lines = ReportLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "memoryleaktracker::ReportUnfreed: Found 0 unfreed allocations");
    // The log and the report allocated while they ran; none of it was recorded.
    EXPECT_EQ(mlt::GetRecordCount(), 0u);
}

TEST_F(LeakTrackerTest, FrontDoorRecordsAndForgetsBlocksByTheSwitches)
{
    struct Case
    {
        bool enableArgument;
        bool recorded;
    };
    for (const Case& c : std::vector<Case>{{true, true}, {false, false}})
    {
        SCOPED_TRACE(c.enableArgument);
        mlt::Enable(c.enableArgument);
        void* block = CoreMemoryManager::Allocate(40, 8, 0);
        ASSERT_NE(block, nullptr);
        mlt::Disable();
        mlt::LeakRecord record;
        EXPECT_EQ(mlt::FindRecord(block, record), c.recorded);
        if (c.recorded)
        {
            EXPECT_EQ(record.m_Size, 40u);
        }

        // Frees are forgotten with either argument.
        mlt::OnAllocate(block, 40);
        mlt::Enable(c.enableArgument);
        CoreMemoryManager::Free(block);
        mlt::Disable();
        EXPECT_FALSE(mlt::FindRecord(block, record));
    }
}

TEST_F(LeakTrackerTest, TrackingFromManyThreadsKeepsExactlyTheLiveBlocks)
{
    constexpr int k_Threads = 8;
    constexpr int k_Blocks = 200;
    std::vector<std::vector<void*>> kept(k_Threads);
    std::vector<std::thread> threads;
    mlt::Enable(true);
    for (int t = 0; t < k_Threads; ++t)
        threads.emplace_back(
            [t, &kept]
            {
                for (int i = 0; i < k_Blocks; ++i)
                {
                    void* block = CoreMemoryManager::Allocate(16 + size_t(i % 7) * 40, 8, 0);
                    if (i % 2 == 0)
                        CoreMemoryManager::Free(block);
                    else
                        kept[size_t(t)].push_back(block);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    mlt::Disable();

    for (const auto& blocks : kept)
        for (void* block : blocks)
        {
            mlt::LeakRecord record;
            EXPECT_TRUE(mlt::FindRecord(block, record));
            CoreMemoryManager::Free(block);
        }
}
} // namespace
