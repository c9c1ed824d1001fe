#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
// Reads the profile file back: every line must end in CR LF.
std::vector<std::string> ReadProfile(const std::string& path)
{
    const std::string bytes = testsupport::ReadWholeFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size())
    {
        const size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated last line";
        if (end == std::string::npos)
            break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string Hex16(uintptr_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%016" PRIXPTR, value);
    return text;
}

class MemoryEventLogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CoreMemoryManager::EnableMemoryLogging(true)); }
    void TearDown() override
    {
        while (IsMemoryLoggingEnabled())
            CoreMemoryManager::ClosedownProfileSystem(false);
    }
    // Closes the file and returns its lines.
    std::vector<std::string> CloseAndRead()
    {
        const std::string name = GetMemoryEventLogFileName();
        EXPECT_TRUE(CoreMemoryManager::ClosedownProfileSystem(false));
        return ReadProfile(m_Dir.File(name));
    }
    static size_t Find(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0)
    {
        for (size_t index = from; index < lines.size(); ++index)
        {
            if (lines[index].compare(0, prefix.size(), prefix) == 0)
                return index;
        }
        return std::string::npos;
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

// Splits "1A:1B:3:" into its ids; false when the tail is not such a run.
bool ParseTail(const std::string& tail, std::vector<std::string>& ids)
{
    static const std::regex k_Tail("([0-9A-F]+:)*");
    if (!std::regex_match(tail, k_Tail))
        return false;
    for (size_t start = 0; start < tail.size();)
    {
        const size_t colon = tail.find(':', start);
        ids.push_back(tail.substr(start, colon - start));
        start = colon + 1;
    }
    return true;
}

TEST_F(MemoryEventLogTest, RecordsCarryTheirFieldsAndDefinedIdTails)
{
    const auto p = [](uintptr_t value) { return reinterpret_cast<const void*>(value); };
    const std::string tag = std::to_string(static_cast<int32_t>(GetCreationTag()));
    const std::string tid = std::to_string(static_cast<int32_t>(GetCurrentThreadId()));
    MemoryEventLog::LogAlloc(p(0xA110C), p(3), 100, e_MemoryEventHeapBlock);
    MemoryEventLog::LogFree(p(0xF5EE), p(0xA11), e_MemoryEventVirtualRange);
    MemoryEventLog::LogChange(p(0xC0DE0), p(0xC0DE0), p(0xC0DE0 + 16), e_MemoryEventHeapBlock);
    MemoryEventLog::LogDestroy(p(0xDE57));
    MemoryEventLog::LogGuardOverwrite(p(0x6A4D), 0x12345678u);
    MemoryEventLog::LogFreedBlockWrite(p(0x7E17), 0xFFFFFFFFu, 7u);
    MemoryEventLog::LogThreadMark("mark text");
    MemoryEventLog::LogThreadMark(nullptr);
    MemoryEventLog::LogThreadName(77, "Worker 1");
    MemoryEventLog::LogMessage("hello marker");
    const std::vector<std::string> lines = CloseAndRead();

    struct Case
    {
        std::string line; // expected text up to the tail
        bool hasStack;
    };
    const std::vector<Case> cases = {
        {"A(" + Hex16(0xA110C) + "," + Hex16(3) + ",100,1," + tag + "," + tid + ") ", true},
        {"F(" + Hex16(0xF5EE) + ",2," + tag + "," + tid + "," + Hex16(0xA11) + ") ", true},
        {"C(" + Hex16(0xC0DE0) + "," + Hex16(0xC0DE0) + "," + Hex16(0xC0DF0) + ",1," + tag + ") ", true},
        {"D(" + Hex16(0xDE57) + "," + tag + "," + tid + ") ", true},
        {"O(" + Hex16(0x6A4D) + ",305419896) ", true},
        {"T(" + Hex16(0x7E17) + ",-1,7) ", true},
        {"G(" + tid + ") mark text", false},
        {"G(" + tid + ")", false},
        {"N(77) Worker 1", false},
        {"M(" + tid + ") hello marker", false},
    };
    std::set<std::string> defined;
    static const std::regex k_Symbol("S\\(([0-9A-F]+),0x[0-9A-F]{16}\\) .+");
    for (const std::string& line : lines)
    {
        std::smatch match;
        if (std::regex_match(line, match, k_Symbol))
            defined.insert(match[1]);
    }
    for (const Case& c : cases)
    {
        if (!c.hasStack)
        {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
            continue;
        }
        const size_t at = Find(lines, c.line);
        ASSERT_NE(at, std::string::npos) << c.line;
        std::vector<std::string> ids;
        ASSERT_TRUE(ParseTail(lines[at].substr(c.line.size()), ids)) << lines[at];
        EXPECT_FALSE(ids.empty()) << lines[at];
        for (const std::string& id : ids)
            EXPECT_EQ(defined.count(id), 1u) << "id " << id << " of " << lines[at] << " has no S line";
    }
    // Every marker is followed by a module snapshot naming this test program.
    const size_t marker = Find(lines, "M(" + tid + ") hello marker");
    ASSERT_LT(marker + 1, lines.size());
    EXPECT_EQ(lines[marker + 1].compare(0, 2, "U("), 0) << lines[marker + 1];
    EXPECT_NE(Find(lines, "U(MemoryEventLogTests,"), std::string::npos);
}

// The profile's S lines and record tails for two events from one call site, with the frame
// table filled up to a given count first.
__attribute__((noinline)) void AllocateAtOneSite(uintptr_t block)
{
    MemoryEventLog::LogAlloc(reinterpret_cast<const void*>(block), reinterpret_cast<const void*>(3), 8,
                             e_MemoryEventHeapBlock);
    asm volatile("" ::: "memory");
}

volatile int g_EventCount = 2; // read at run time, so that the loop keeps one call site

__attribute__((noinline)) void TwoEventsFromOneSite()
{
    for (int index = 0; index < g_EventCount; ++index)
        AllocateAtOneSite(0x5173A + static_cast<uintptr_t>(index));
    asm volatile("" ::: "memory");
}

// Which frames of the second event get an S line again.
enum class NamedAgain
{
    None,            // every address has its id
    AllButInnermost, // only the innermost address found room in the table
    All,             // the table was full: nothing was remembered
};

struct FrameTableCase
{
    const char* name;
    uint32_t placeholders;
    const char* firstId;          // id of the innermost frame in the first event
    NamedAgain namedAgain;
    bool laterIdsAtLimit;         // every id after the first reads 20000
};

class MemoryEventLogFrameTable : public MemoryEventLogTest, public ::testing::WithParamInterface<FrameTableCase>
{
};

TEST_P(MemoryEventLogFrameTable, SymbolLinesAndIds)
{
    const FrameTableCase& c = GetParam();
    MemoryEventLog::DefinePlaceholderFrames(c.placeholders);
    TwoEventsFromOneSite();
    const std::vector<std::string> lines = CloseAndRead();

    const std::string blocks[2] = {"A(" + Hex16(0x5173A) + ",", "A(" + Hex16(0x5173B) + ","};
    std::vector<std::string> tails[2];
    size_t symbolLines[2] = {0, 0};
    for (int event = 0; event < 2; ++event)
    {
        const size_t at = Find(lines, blocks[event]);
        ASSERT_NE(at, std::string::npos);
        const size_t space = lines[at].find(") ");
        ASSERT_TRUE(ParseTail(lines[at].substr(space + 2), tails[event])) << lines[at];
        for (size_t before = at; before > 0 && lines[before - 1].compare(0, 2, "S(") == 0; --before)
            ++symbolLines[event];
    }
    const size_t frames = tails[0].size();
    ASSERT_GT(frames, 2u);
    EXPECT_EQ(tails[1], tails[0]) << "same call site, same ids";
    EXPECT_EQ(tails[0][0], c.firstId);
    EXPECT_EQ(symbolLines[0], frames) << "every address is new in the first event";
    const size_t expectedAgain =
        c.namedAgain == NamedAgain::None ? 0 : (c.namedAgain == NamedAgain::All ? frames : frames - 1);
    EXPECT_EQ(symbolLines[1], expectedAgain);
    if (c.laterIdsAtLimit)
    {
        for (size_t index = 1; index < frames; ++index)
            EXPECT_EQ(tails[0][index], "20000");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryEventLogFrameTable,
    ::testing::Values(FrameTableCase{"EmptyTable", 0, "0", NamedAgain::None, false},
                      FrameTableCase{"OneSlotLeft", 131071, "1FFFF", NamedAgain::AllButInnermost, true},
                      FrameTableCase{"FullTable", 131072, "20000", NamedAgain::All, true}),
    [](const ::testing::TestParamInfo<FrameTableCase>& info) { return info.param.name; });

TEST_F(MemoryEventLogTest, FileNameStateMachineAndDirectAppend)
{
    testsupport::AssertSink asserts;
    const std::string name = GetMemoryEventLogFileName();
    EXPECT_TRUE(std::regex_match(name, std::regex("ClientMemoryProfile \\d{4}-\\d\\d-\\d\\d \\(\\d{4}\\)\\.txt")))
        << name;
    // Enabling while open neither starts a new file nor writes another snapshot.
    MemoryEventLog::LogThreadName(3, "before enable");
    EXPECT_TRUE(CoreMemoryManager::EnableMemoryLogging(false));
    EXPECT_EQ(GetMemoryEventLogFileName(), name);
    MemoryEventLog::LogThreadName(4, "after enable");

    // Close with keepWriting: later lines reach the same file at once.
    EXPECT_TRUE(CoreMemoryManager::ClosedownProfileSystem(true));
    EXPECT_EQ(g_MemoryProfilingState.load(), static_cast<int32_t>(ProfilingState::BufferOpen));
    MemoryEventLog::LogThreadName(5, "after close");
    const std::string appended = testsupport::ReadWholeFile(m_Dir.File(name));
    EXPECT_NE(appended.find("N(5) after close\r\n"), std::string::npos);
    const size_t before = appended.find("N(3) before enable\r\n");
    const size_t after = appended.find("N(4) after enable\r\n");
    ASSERT_LT(before, after);
    EXPECT_EQ(appended.substr(before, after - before).find("\nU("), std::string::npos) << "no second snapshot";

    // Closing again with keepWriting is reported and switches logging off; a third close is a no-op.
    EXPECT_TRUE(CoreMemoryManager::ClosedownProfileSystem(true));
    EXPECT_EQ(asserts.CountContaining("Cannot keep writing when file was not initially open."), 1u);
    EXPECT_FALSE(IsMemoryLoggingEnabled());
    EXPECT_FALSE(CoreMemoryManager::ClosedownProfileSystem(true));
    EXPECT_EQ(asserts.Count(), 1u);
    const std::string closed = testsupport::ReadWholeFile(m_Dir.File(name));
    MemoryEventLog::LogThreadName(6, "while closed");
    EXPECT_EQ(testsupport::ReadWholeFile(m_Dir.File(name)), closed);
}

TEST_F(MemoryEventLogTest, MarkerLengthLimit)
{
    const std::string tid = std::to_string(static_cast<int32_t>(GetCurrentThreadId()));
    const struct
    {
        size_t length;
        bool written;
    } cases[] = {{1, true}, {3999, true}, {4000, false}, {0, false}};
    for (const auto& c : cases)
        MemoryEventLog::LogMessage(std::string(c.length, 'x').c_str());
    MemoryEventLog::LogMessage(nullptr);
    const std::vector<std::string> lines = CloseAndRead();
    for (const auto& c : cases)
    {
        const std::string line = "M(" + tid + ") " + std::string(c.length, 'x');
        size_t count = 0;
        for (const std::string& text : lines)
            count += text == line ? 1 : 0;
        EXPECT_EQ(count, c.written ? 1u : 0u) << c.length;
    }
}

TEST_F(MemoryEventLogTest, PauseAndResumeRestartFrameIds)
{
    TwoEventsFromOneSite();
    const std::string first = GetMemoryEventLogFileName();
    PauseMemoryProfiling();
    EXPECT_FALSE(IsMemoryLoggingEnabled());
    EXPECT_EQ(MemoryEventLog::GetFrameTableCount() > 0, true);
    ASSERT_TRUE(ResumeMemoryProfiling());
    EXPECT_EQ(MemoryEventLog::GetFrameTableCount() < 200u, true) << "a resume forgets the ids of the last file";
    TwoEventsFromOneSite();
    const std::string second = GetMemoryEventLogFileName();
    const std::vector<std::string> lines = CloseAndRead();
    // In the same minute the paused file was replaced; else it is a file of its own.
    // Ids start again at 0 and are defined in the new file before use.
    EXPECT_NE(Find(lines, "S(0,0x"), std::string::npos);
    EXPECT_EQ(Find(lines, "M(" + std::to_string(static_cast<int32_t>(GetCurrentThreadId())) + ") Profiling Paused"),
              std::string::npos);
}

TEST_F(MemoryEventLogTest, SmallBlocksAreRecordedByTheirBucketsEvenAfterThisThreadCachedThem)
{
    // Before the log opens, this thread's cache takes blocks of the class.
    while (IsMemoryLoggingEnabled())
        CoreMemoryManager::ClosedownProfileSystem(false);
    void* warm[4];
    for (void*& p : warm)
        p = CoreMemoryManager::Allocate(168, 8, 0);
    for (void* p : warm)
        CoreMemoryManager::Free(p);
    ASSERT_TRUE(CoreMemoryManager::EnableMemoryLogging(true));

    void* blocks[3];
    for (void*& p : blocks)
        p = CoreMemoryManager::Allocate(168, 8, 0);
    std::vector<std::string> allocs;
    std::vector<std::string> frees;
    for (void* p : blocks)
    {
        const CoreMemoryManager::MemoryBucket* bucket = CoreMemoryManager::FindBucket(p);
        ASSERT_NE(bucket, nullptr);
        allocs.push_back("A(" + Hex16(reinterpret_cast<uintptr_t>(p)) + "," + Hex16(reinterpret_cast<uintptr_t>(bucket)) +
                         "," + std::to_string(bucket->GetBlockSize()) + ",4,");
        frees.push_back("F(" + Hex16(reinterpret_cast<uintptr_t>(p)) + ",4,");
    }
    for (void* p : blocks)
        CoreMemoryManager::Free(p);
    const std::vector<std::string> lines = CloseAndRead();
    // Every request and every free of the class reaches the log, in order, as the buckets serve
    // them: nothing is served from or returned to a cache meanwhile.
    size_t at = 0;
    for (const std::string& record : allocs)
    {
        at = Find(lines, record, at);
        ASSERT_NE(at, std::string::npos) << record;
    }
    for (const std::string& record : frees)
    {
        at = Find(lines, record, at);
        ASSERT_NE(at, std::string::npos) << record;
    }
}

TEST(MemoryEventLogOff, WritersDoNothingWhileClosed)
{
    ASSERT_FALSE(IsMemoryLoggingEnabled());
    EXPECT_FALSE(CoreMemoryManager::ClosedownProfileSystem(false));
    MemoryEventLog::DefinePlaceholderFrames(0);
    MemoryEventLog::LogAlloc(nullptr, nullptr, 1, 1);
    MemoryEventLog::LogMessage("nothing");
    EXPECT_EQ(MemoryEventLog::GetFrameTableCount(), 0u) << "no stack was looked up";
}
} // namespace
