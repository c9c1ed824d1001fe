#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/LogState.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using zrDebugInternals::dbDebugState;

constexpr int32_t k_Network = CodeName::Network;
constexpr int32_t k_Main = CodeName::Main;

struct Check
{
    int32_t level;
    int32_t category;
    bool passes;
};

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

// A fresh working directory and a log state with no appenders.
class LogConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0, false);
        dbSetEnabled(true);
        m_State = zrDebugInternals::dbGetState();
        ASSERT_NE(m_State, nullptr);
    }
    void TearDown() override { dbShutdown(); }

    void ExpectChecks(const std::vector<Check>& checks, const std::string& context)
    {
        for (const Check& check : checks)
        {
            EXPECT_EQ(dbShouldOutput(check.level, check.category), check.passes)
                << context << ": level " << check.level << " category " << GetCodeName(check.category);
        }
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
    dbDebugState* m_State = nullptr;
};
} // namespace

TEST_F(LogConfigTest, FileSettingsDecideWhatPasses)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::vector<Check> checks;
        int32_t thresholdBefore = dbCODEWARNING;
    };
    const std::string fillerNames(300, ' ');
    const std::vector<Case> cases = {
        {"inclusive lists what passes",
         "TypeMode=inclusive\nNetwork\n",
         {{3, k_Network, true}, {2, k_Network, false}, {6, k_Main, false}, {7, k_Main, true}, {7, k_Network, true}}},
        {"inclusive without important",
         "TypeMode=inclusive\nNetwork\nShowImportant=false\n",
         {{3, k_Network, true}, {7, k_Main, false}, {7, k_Network, false}}},
        {"select: own level for listed, threshold for the rest",
         "TypeMode=select\nDebugLevel=6\nNetwork 2\n",
         {{2, k_Network, true},
          {1, k_Network, false},
          {5, k_Main, false},
          {6, k_Main, true},
          {7, k_Main, true},
          {5, CodeName::Null, false}}},
        {"select: important is not special", "TypeMode=select\nDebugLevel=8\nNetwork 2\n", {{7, k_Main, false}}},
        {"name=level", "TypeMode=select\nDebugLevel=6\nNetwork=4\n", {{4, k_Network, true}, {3, k_Network, false}}},
        {"name level", "TypeMode=select\nDebugLevel=6\nNetwork 4\n", {{4, k_Network, true}, {3, k_Network, false}}},
        {"a name given twice keeps the later level",
         "TypeMode=select\nDebugLevel=6\nNetwork 2\nNetwork 5\n",
         {{4, k_Network, false}, {5, k_Network, true}}},
        {"comments and empty lines are ignored",
         "# Network\n\nTypeMode=inclusive\nMain\n",
         {{6, k_Network, false}, {3, k_Main, true}}},
        {"exclusive is the mode of every read", "Network\n", {{6, k_Network, false}, {3, k_Main, true}}},
        {"DebugLevel without digits gives 3", "DebugLevel=abc\n", {{2, k_Main, false}, {3, k_Main, true}}, 0},
        {"DebugLevel sets the threshold", "DebugLevel=5\n", {{4, k_Main, false}, {5, k_Main, true}}},
        {"a category without level takes the threshold current at its line",
         "TypeMode=select\nDebugLevel=5\nNetwork\nDebugLevel=2\n",
         {{4, k_Network, false}, {5, k_Network, true}, {2, k_Main, true}}},
        {"a trailing blank makes a keyword a category",
         "TypeMode=inclusive \nNetwork\n",
         {{3, k_Main, true}, {3, k_Network, false}}},
        {"carriage returns end lines",
         "TypeMode=inclusive\r\nNetwork\rMain\r\n",
         {{3, k_Network, true}, {3, k_Main, true}, {3, CodeName::Asserts, false}}},
        {"the rest of an overlong line is dropped",
         "TypeMode=inclusive\nNetwork" + fillerNames + "Main\n",
         {{3, k_Network, true}, {3, k_Main, false}}},
        {"a line of delimiters names nothing", "TypeMode=inclusive\n = \nMain\n", {{3, k_Main, true}}},
        {"last line without line end", "TypeMode=inclusive\nMain", {{3, k_Main, true}, {3, k_Network, false}}},
    };
    for (const Case& testCase : cases)
    {
        // Settings a read must replace: a listed category, inclusive mode.
        dbSetOutputModeInclusive();
        dbSetCategoryLevel("Asserts", 0);
        dbSetThresholdLevel(testCase.thresholdBefore);
        dbSetShowImportant(true);
        WriteFile(m_Dir.File("case.conf"), testCase.content);
        EXPECT_TRUE(dbReadConfigFile("case.conf")) << testCase.name;
        ExpectChecks(testCase.checks, testCase.name);
    }
}

TEST_F(LogConfigTest, FlagLinesAndCategoryRecords)
{
    WriteFile(m_Dir.File("flags.conf"), "PrintFlush=false\nWin32Debug=true\nShowImportant=true\nNetwork=abc\n"
                                        "ThisIsAVeryLongCategoryNameThatDoesNotFitItsFortyEightSlot 4\n");
    ASSERT_TRUE(dbReadConfigFile("flags.conf"));
    EXPECT_EQ(m_State->m_PrintFlush.load(), 0);
    EXPECT_EQ(m_State->m_DebuggerOutput, 1);
    EXPECT_TRUE(m_State->m_ShowImportant);
    EXPECT_STREQ(m_State->m_CategoryNames[0], "ShowImportant");
    EXPECT_EQ(m_State->m_CategoryLevels[0], 0);
    EXPECT_STREQ(m_State->m_CategoryNames[1], "Network");
    EXPECT_EQ(m_State->m_CategoryLevels[1], 0);
    EXPECT_EQ(std::strlen(m_State->m_CategoryNames[2]), zrDebugInternals::k_CategoryNameLength - 1);
    EXPECT_EQ(m_State->m_CategoryLevels[2], 4);
    EXPECT_EQ(m_State->m_CategoryNames[3][0], '\0');

    WriteFile(m_Dir.File("flags.conf"), "PrintFlush=true\nWin32Debug=false\n");
    ASSERT_TRUE(dbReadConfigFile("flags.conf"));
    EXPECT_EQ(m_State->m_PrintFlush.load(), 1);
    EXPECT_EQ(m_State->m_DebuggerOutput, 0);
    EXPECT_EQ(m_State->m_CategoryNames[0][0], '\0') << "every read starts from an empty list";
}

TEST_F(LogConfigTest, MissingFileResetsListAndMode)
{
    dbSetOutputModeInclusive();
    dbSetCategoryLevel("Network", 3);
    EXPECT_FALSE(dbShouldOutput(3, k_Main));
    EXPECT_FALSE(dbReadConfigFile("absent.conf"));
    EXPECT_EQ(m_State->nOutputMode, zrDebugInternals::e_OutputExclusive);
    EXPECT_EQ(m_State->m_CategoryNames[0][0], '\0');
    ExpectChecks({{3, k_Main, true}, {3, k_Network, true}}, "after a missing file");
    EXPECT_TRUE(dbReadConfigFile(nullptr));
}

TEST_F(LogConfigTest, LoadConfigSearchOrder)
{
    // The working directory is a/b/c; each candidate lists its own category in inclusive mode.
    struct Candidate
    {
        const char* path; // relative to the temporary directory
        int32_t category;
    };
    const Candidate local{"a/b/c/dbDebug.conf.local", CodeName::Network};
    const Candidate parent{"a/b/dbDebug.conf.local", CodeName::Asserts};
    const Candidate grandParent{"a/dbDebug.conf.local", CodeName::Rendering};
    const Candidate plain{"a/b/c/dbDebug.conf", CodeName::JobManager};
    const Candidate all[] = {local, parent, grandParent, plain};
    struct Case
    {
        std::vector<Candidate> present;
        int32_t winner; // Null: no file
    };
    const std::vector<Case> cases = {
        {{local, parent, grandParent, plain}, local.category},
        {{parent, grandParent, plain}, parent.category},
        {{grandParent, plain}, grandParent.category},
        {{plain}, plain.category},
        {{local, plain}, local.category},
        {{parent, plain}, parent.category},
        {{}, CodeName::Null},
    };
    ASSERT_EQ(::mkdir(m_Dir.File("a").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(m_Dir.File("a/b").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(m_Dir.File("a/b/c").c_str(), 0777), 0);
    testsupport::ScopedCurrentDirectory inner(m_Dir.File("a/b/c"));
    for (size_t index = 0; index < cases.size(); ++index)
    {
        for (const Candidate& candidate : all)
            std::remove(m_Dir.File(candidate.path).c_str());
        for (const Candidate& candidate : cases[index].present)
            WriteFile(m_Dir.File(candidate.path),
                      std::string("TypeMode=inclusive\n") + GetCodeName(candidate.category) + "\n");
        dbLoadConfig("dbDebug.conf");
        // Without any file the list is empty and the mode exclusive: everything passes.
        const bool none = cases[index].winner == CodeName::Null;
        for (const Candidate& candidate : all)
        {
            EXPECT_EQ(dbShouldOutput(dbCODEERROR, candidate.category),
                      none || candidate.category == cases[index].winner)
                << "case " << index << ", category " << GetCodeName(candidate.category);
        }
        if (none)
        {
            EXPECT_EQ(m_State->nOutputMode, zrDebugInternals::e_OutputExclusive);
            EXPECT_EQ(m_State->m_CategoryNames[0][0], '\0');
        }
    }
}

TEST_F(LogConfigTest, LogFileLineOpensTheLogFileForAppending)
{
    dbShutdown();
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    WriteFile(m_Dir.File("run.log"), "earlier\n");
    WriteFile(m_Dir.File("dbDebug.conf"), "LogFile=run.log\nTypeMode=inclusive\nNetwork\n");
    dbLoadConfig("dbDebug.conf");
    dbPrintf(dbCODEWARNING, k_Network, "kept");
    dbPrintf(dbCODEWARNING, k_Main, "dropped");
    const std::string text = testsupport::ReadWholeFile(m_Dir.File("run.log"));
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
    EXPECT_NE(text.find("CODEWARNING: Network - kept\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
}

TEST_F(LogConfigTest, SettersTakeEffectAtOnce)
{
    // Each step changes one setting through its setter; the very next check sees it.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        std::vector<Check> checks;
    };
    const std::vector<Step> steps = {
        {"defaults", [] {}, {{2, k_Main, false}, {3, k_Main, true}, {7, k_Main, true}}},
        {"threshold", [] { dbSetThresholdLevel(5); }, {{4, k_Main, false}, {5, k_Main, true}}},
        {"threshold text", [] { dbSetThreshold("2"); }, {{2, k_Main, true}, {1, k_Main, false}}},
        {"exclusive category", [] { dbSetCategoryLevel("Main", 0); }, {{6, k_Main, false}, {6, k_Network, true}}},
        {"inclusive", [] { dbSetOutputModeInclusive(); }, {{6, k_Main, true}, {6, k_Network, false}}},
        {"important off", [] { dbSetShowImportant(false); }, {{7, k_Main, false}}},
        {"important on", [] { dbSetShowImportant(true); }, {{7, k_Network, true}}},
        {"select", [] { dbSetOutputModeSelect(); }, {{0, k_Main, true}, {1, k_Network, false}, {2, k_Network, true}}},
        {"category level", [] { dbSetCategoryLevel("Main", 4); }, {{3, k_Main, false}, {4, k_Main, true}}},
        {"clear", [] { dbClearCategories(); }, {{2, k_Main, true}, {1, k_Main, false}}},
        {"exclusive", [] { dbSetOutputModeExclusive(); }, {{2, k_Main, true}, {1, k_Network, false}}},
    };
    for (const Step& step : steps)
    {
        step.change();
        ExpectChecks(step.checks, step.name);
    }
}

TEST_F(LogConfigTest, CachedDecisionsAgreeWithTheFullFilter)
{
    const std::vector<std::function<void()>> settings = {
        [] {},
        []
        {
            dbSetOutputModeInclusive();
            dbSetCategoryLevel("Null", 0);
            dbSetCategoryLevel("Network", 0);
        },
        [] { dbSetShowImportant(false); },
        []
        {
            dbSetOutputModeSelect();
            dbSetThresholdLevel(6);
            dbSetCategoryLevel("Gamecode.GameAction.EnvironmentGameActionRunner", 1);
        },
        []
        {
            dbSetOutputModeExclusive();
            dbSetThresholdLevel(-3);
        },
        [] { dbClearCategories(); },
    };
    for (size_t index = 0; index < settings.size(); ++index)
    {
        settings[index]();
        for (int32_t category = 0; category < e_CodeNamesCount; ++category)
            for (int32_t level = 0; level < zrDebugInternals::k_LevelCount; ++level)
            {
                ASSERT_EQ(dbShouldOutput(level, category), _dbShouldOutput(*m_State, level, category))
                    << "settings " << index << " level " << level << " category " << category;
            }
    }
}

TEST_F(LogConfigTest, FilteredMessagesWriteNothingAndPassingOnesDo)
{
    dbShutdown();
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("filter.log"));
    dbPrintf(dbINFO2, k_Main, "below threshold");
    dbSetThresholdLevel(dbINFO2);
    dbPrintf(dbINFO2, k_Main, "at threshold");
    dbSetCategoryLevel("Main", 0);
    dbPrintf(dbCODEERROR, k_Main, "excluded");
    const std::string text = testsupport::ReadWholeFile(m_Dir.File("filter.log"));
    EXPECT_EQ(text.find("below threshold"), std::string::npos) << text;
    EXPECT_NE(text.find("INFO2: Main - at threshold\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("excluded"), std::string::npos) << text;
}

TEST_F(LogConfigTest, CategoryListLimits)
{
    // A name longer than a slot is kept in 47 characters; the same long name again finds it.
    const std::string longName(60, 'L');
    dbSetCategoryLevel(longName.c_str(), 2);
    dbSetCategoryLevel(longName.c_str(), 5);
    EXPECT_EQ(std::string(m_State->m_CategoryNames[0]), longName.substr(0, 47));
    EXPECT_EQ(m_State->m_CategoryLevels[0], 5);
    EXPECT_EQ(m_State->m_CategoryNames[1][0], '\0');

    // With every slot taken by other names a new name is ignored, a listed one still changes.
    dbClearCategories();
    dbSetOutputModeSelect();
    dbSetThresholdLevel(dbINTERNAL);
    for (uint32_t i = 0; i < zrDebugInternals::k_CategorySlots; ++i)
        dbSetCategoryLevel(("Filler" + std::to_string(i)).c_str(), 0);
    dbSetCategoryLevel("Network", 0);
    EXPECT_FALSE(dbShouldOutput(dbCODEWARNING, k_Network));
    dbSetCategoryLevel("Filler127", 9);
    EXPECT_EQ(m_State->m_CategoryLevels[127], 9);
    dbSetCategoryLevel(nullptr, 1);
}

TEST_F(LogConfigTest, ThresholdText)
{
    struct Case
    {
        const char* text;
        int32_t threshold;
    };
    const Case cases[] = {
        {"5", 5}, {"-2", -2}, {" 7x", 7}, {"abc", 3}, {"", 3}, {nullptr, 3}, {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases)
    {
        dbSetThresholdLevel(0);
        dbSetThreshold(c.text);
        EXPECT_EQ(m_State->m_ThresholdLevel, c.threshold) << (c.text ? c.text : "(null)");
    }
}

TEST(LogConfigNoStateTest, SettersWithoutStateDoNothing)
{
    ASSERT_EQ(zrDebugInternals::dbGetState(), nullptr);
    dbSetCategoryLevel("Main", 1);
    dbSetThresholdLevel(0);
    dbSetOutputModeSelect();
    dbClearCategories();
    EXPECT_FALSE(dbReadConfigFile("dbDebug.conf"));
    EXPECT_EQ(zrDebugInternals::dbGetState(), nullptr);
}

TEST(LogTokenizeTest, Tokens)
{
    struct Case
    {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"Network 4", " =\n\r", {"Network", "4"}},
        {"Network=4", " =\n\r", {"Network", "4"}},
        {"  ==Network  =  4 \r\n", " =\n\r", {"Network", "4"}},
        {"a,b,,c", ",", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"single", "", {"single"}},
    };
    for (const Case& c : cases)
    {
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        char* cursor = nullptr;
        std::vector<std::string> tokens;
        for (char* token = dbTokenize(buffer.data(), c.delimiters, &cursor); token != nullptr;
             token = dbTokenize(nullptr, c.delimiters, &cursor))
            tokens.emplace_back(token);
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(dbTokenize(nullptr, c.delimiters, &cursor), nullptr) << "a finished scan stays finished";
    }

    testsupport::AssertSink sink;
    char* cursor = nullptr;
    EXPECT_EQ(dbTokenize(nullptr, " ", &cursor), nullptr);
    EXPECT_EQ(dbTokenize(nullptr, " ", nullptr), nullptr);
    EXPECT_EQ(sink.CountContaining("token != 0"), 2u);
}

TEST_F(LogConfigTest, SettingsChangeWhileThreadsLog)
{
    dbShutdown();
    dbInit(0x2, false);
    dbSetEnabled(true); // an earlier dbShutdown in this process switched it off
    ASSERT_TRUE(dbSetLogFile("threads.log"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
        loggers.emplace_back(
            [&stop, t]
            {
                for (int i = 0; !stop.load(); ++i)
                {
                    if (dbShouldOutput(dbCODEWARNING, k_Network))
                        dbPrintf(dbCODEWARNING, k_Network, "thread %d line %d", t, i);
                    dbPrintf(dbCODEERROR, k_Main, "thread %d error %d", t, i);
                }
            });
    for (int round = 0; round < 200; ++round)
    {
        dbSetCategoryLevel("Network", round % 7);
        if (round % 2)
            dbSetOutputModeSelect();
        else
            dbSetOutputModeExclusive();
        dbSetThresholdLevel(round % 5);
    }
    stop = true;
    for (std::thread& logger : loggers)
        logger.join();
    dbShutdown();
    // Every line is whole: prefix, level, category, message, line end.
    const std::string text = testsupport::ReadWholeFile(m_Dir.File("threads.log"));
    size_t start = 0;
    size_t lines = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        if (line.rfind("Previous message repeated", 0) != 0)
        {
            ASSERT_EQ(line[0], '[') << line;
            ASSERT_TRUE(line.find("CODEWARNING: Network - thread ") != std::string::npos ||
                        line.find("CODEERROR: Main - thread ") != std::string::npos)
                << line;
        }
        ++lines;
        start = end + 1;
    }
    EXPECT_GT(lines, 0u);
    dbInit(0, false); // TearDown shuts down once more
}

namespace
{
// Counts what the log hands it.
class CountingAppender final : public zrDebugInternals::LogAppender
{
public:
    explicit CountingAppender(int* lines, int* flushes) : m_Lines(lines), m_Flushes(flushes) {}
    void Output(const char*, int32_t, zrDebugInternals::dbDebugState&) override { ++*m_Lines; }
    void Flush() override { ++*m_Flushes; }

private:
    int* m_Lines;
    int* m_Flushes;
};
} // namespace

TEST_F(LogConfigTest, PrintFlushFlushesAfterEveryWrittenMessage)
{
    struct Case
    {
        const char* name;
        const char* config; // null: the start-up settings (print-flush on)
        int32_t level;
        int lines;
        int flushes;
    };
    const std::vector<Case> cases = {
        {"written line", nullptr, dbCODEERROR, 1, 1},
        {"filtered line: nothing to flush", nullptr, dbINFO0, 0, 0},
        {"print-flush off", "PrintFlush=false\n", dbCODEERROR, 1, 0},
        {"print-flush on again", "PrintFlush=true\n", dbCODEERROR, 1, 1},
    };
    int lines = 0;
    int flushes = 0;
    dbAddAppender(new CountingAppender(&lines, &flushes));
    int counter = 0;
    for (const Case& c : cases)
    {
        if (c.config)
        {
            WriteFile(m_Dir.File("flush.conf"), c.config);
            ASSERT_TRUE(dbReadConfigFile("flush.conf"));
        }
        lines = flushes = 0;
        dbPrintf(c.level, k_Main, "message %d", ++counter);
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(flushes, c.flushes) << c.name;
    }
    flushes = 0;
    dbFlushAppenders();
    EXPECT_EQ(flushes, 1) << "an explicit flush always reaches the appenders";
}
