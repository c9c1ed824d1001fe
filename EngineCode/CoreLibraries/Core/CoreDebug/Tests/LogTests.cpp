#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/LogState.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::regex k_Prefix(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{4} #\d+\] \[SGID:-?\d+; TID:\d+\] )");

// Every prefix replaced by "<P>", so lines can be compared whole.
std::string MaskPrefixes(const std::string& text)
{
    return std::regex_replace(text, k_Prefix, "<P>");
}

class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("test.log"));
    }
    void TearDown() override { dbShutdown(); }
    std::string Logged() const { return testsupport::ReadWholeFile(m_Dir.File("test.log")); }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};
} // namespace

TEST_F(LogFileTest, LineFormat)
{
    dbPrintf(dbCODEWARNING, CodeName::Null, "x");
    dbPrintf(dbCODEERROR, CodeName::Main, "value %d of %s", 5, "five");
    dbPrintf(dbDATAWARNING, CodeName::Gamecode_IIR, "ends with newline\n");
    dbPrintf(dbDATAERROR, CodeName::Asserts, "%s", "");
    dbPrintf(dbIMPORTANT, CodeName::Network, "important");
    dbPrintf(dbINTERNAL, CodeName::IOFIle, "internal");
    EXPECT_EQ(MaskPrefixes(Logged()), "<P>CODEWARNING: [NOCATEGORYPLEASEFIXMENOW] x\n"
                                      "<P>CODEERROR: Main - value 5 of five\n"
                                      "<P>DATAWARNING: Gamecode.IIR - ends with newline\n"
                                      "<P>DATAERROR: Asserts - \n"
                                      "<P>IMPORTANT: Network - important\n"
                                      "<P>INTERNAL: IOFIle - internal\n");
}

TEST_F(LogFileTest, PrefixCarriesFrameSgidAndThreadId)
{
    AdvanceCreationTag();
    AdvanceCreationTag();
    SetSGID(42);
    dbPrintf(dbCODEWARNING, CodeName::Main, "stamped");
    SetSGID(0);
    std::smatch match;
    const std::string text = Logged();
    ASSERT_TRUE(std::regex_search(
        text, match,
        std::regex(
            R"(^\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{4}) #(\d+)\] \[SGID:(-?\d+); TID:(\d+)\] )")))
        << text;
    EXPECT_LT(std::stoi(match[7]), 1000) << "the fraction is the millisecond";
    EXPECT_EQ(match[8], std::to_string(GetCreationTag()));
    EXPECT_EQ(match[9], "42");
    EXPECT_EQ(match[10], std::to_string(GetCurrentThreadId()));
}

TEST_F(LogFileTest, RepeatSuppression)
{
    struct Message
    {
        int32_t level;
        const char* text;
        int count;
    };
    struct Case
    {
        const char* name;
        std::vector<Message> messages;
        std::string expected;
    };
    const std::string line = "<P>CODEWARNING: Main - same\n";
    const std::string summary50 = "Previous message repeated 50 more times\n";
    const std::vector<Case> cases = {
        {"51 identical", {{dbCODEWARNING, "same", 51}}, line + summary50 + line},
        {"52 identical", {{dbCODEWARNING, "same", 52}}, line + summary50 + line},
        {"3 then different",
         {{dbCODEWARNING, "same", 3}, {dbCODEWARNING, "other", 1}},
         line + "Previous message repeated 2 more times\n" + "<P>CODEWARNING: Main - other\n"},
        {"different level",
         {{dbCODEWARNING, "same", 1}, {dbCODEERROR, "same", 1}},
         line + "<P>CODEERROR: Main - same\n"},
        {"newline is part of the message",
         {{dbCODEWARNING, "same", 1}, {dbCODEWARNING, "same\n", 1}, {dbCODEWARNING, "other", 1}},
         line + "Previous message repeated 1 more times\n" + "<P>CODEWARNING: Main - other\n"},
        {"101 identical", {{dbCODEWARNING, "same", 101}}, line + summary50 + line + summary50 + line},
    };
    for (const Case& testCase : cases)
    {
        dbShutdown();
        const std::string name = std::string("repeat") + std::to_string(&testCase - cases.data()) + ".log";
        dbInit(0x2, false);
        ASSERT_TRUE(dbSetLogFile(name.c_str()));
        for (const Message& message : testCase.messages)
            for (int i = 0; i < message.count; ++i)
                dbPrintf(message.level, CodeName::Main, "%s", message.text);
        EXPECT_EQ(MaskPrefixes(testsupport::ReadWholeFile(m_Dir.File(name))), testCase.expected) << testCase.name;
    }
}

TEST_F(LogFileTest, LongMessageIsCutToTheBuffer)
{
    const std::string longText(40000, 'a');
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s", longText.c_str());
    const std::string text = Logged();
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "...\n");
    EXPECT_EQ(text.size(), zrDebugInternals::k_LineBufferSize - 1) << "the line and its terminator fill the buffer";
    EXPECT_EQ(MaskPrefixes(text).rfind("<P>CODEWARNING: Main - aaa", 0), 0u);

    // A message that fits exactly is not cut.
    dbShutdown();
    dbInit(0x2, false);
    ASSERT_TRUE(dbSetLogFile("fit.log"));
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s", std::string(1000, 'b').c_str());
    const std::string fitted = testsupport::ReadWholeFile(m_Dir.File("fit.log"));
    EXPECT_EQ(MaskPrefixes(fitted), "<P>CODEWARNING: Main - " + std::string(1000, 'b') + "\n");
}

TEST_F(LogFileTest, SilentAfterShutdown)
{
    dbPrintf(dbCODEWARNING, CodeName::Main, "before");
    dbShutdown();
    EXPECT_FALSE(dbShouldOutput(dbCODEERROR, CodeName::Main));
    EXPECT_EQ(zrDebugInternals::dbGetState(), nullptr);
    dbPrintf(dbCODEERROR, CodeName::Main, "after");
    EXPECT_EQ(MaskPrefixes(Logged()), "<P>CODEWARNING: Main - before\n");
    dbInit(0x2, false); // TearDown shuts down once more
}

TEST_F(LogFileTest, LevelOutOfRangeIsReportedAndWrittenWithoutLevelText)
{
    testsupport::AssertSink sink;
    dbSetThresholdLevel(-5);
    dbPrintf(9, CodeName::Main, "nine");
    dbPrintf(-1, CodeName::Main, "negative");
    EXPECT_EQ(sink.CountContaining("eLevel<( sizeof( g_InfoLevelDisplay ) / sizeof( *( g_InfoLevelDisplay )))"), 2u);
    const std::string text = MaskPrefixes(Logged());
    EXPECT_NE(text.find("<P>Main - nine\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<P>Main - negative\n"), std::string::npos) << text;
}

TEST_F(LogFileTest, OutputDebugStringLogsImportantInMain)
{
    dbOutputDebugString("object %d", 3);
    dbOutputDebugString("%s", std::string(2000, 'z').c_str());
    const std::string text = MaskPrefixes(Logged());
    EXPECT_EQ(text, "<P>IMPORTANT: Main - object 3\n<P>IMPORTANT: Main - " + std::string(1023, 'z') + "\n");
}

TEST_F(LogFileTest, SecondLogFileRequestKeepsTheOpenFile)
{
    EXPECT_TRUE(dbSetLogFile("other.log"));
    dbPrintf(dbCODEWARNING, CodeName::Main, "kept");
    EXPECT_NE(Logged().find("kept"), std::string::npos);
    struct stat info;
    EXPECT_NE(::stat(m_Dir.File("other.log").c_str(), &info), 0);
}

TEST(LogTest, SilentBeforeInit)
{
    EXPECT_EQ(zrDebugInternals::dbGetState(), nullptr);
    EXPECT_FALSE(dbShouldOutput(dbIMPORTANT, CodeName::Main));
    dbPrintf(dbCODEERROR, CodeName::Main, "nobody listens");
    dbFlushAppenders();
    EXPECT_EQ(zrDebugInternals::dbGetState(), nullptr) << "logging must not build the state";
}

TEST(LogTest, LogFileAppendsAndCreatesFolders)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    {
        FILE* existing = std::fopen("existing.log", "w");
        ASSERT_NE(existing, nullptr);
        std::fputs("old line\n", existing);
        std::fclose(existing);
    }
    dbInit(0x2, false);
    ASSERT_TRUE(dbSetLogFile("existing.log"));
    dbPrintf(dbCODEWARNING, CodeName::Main, "new line");
    dbShutdown();
    EXPECT_EQ(MaskPrefixes(testsupport::ReadWholeFile(dir.File("existing.log"))),
              "old line\n<P>CODEWARNING: Main - new line\n");

    dbInit(0x2, false);
    ASSERT_TRUE(dbSetLogFile("logs/today/run.log"));
    dbPrintf(dbCODEWARNING, CodeName::Main, "nested");
    dbShutdown();
    EXPECT_NE(testsupport::ReadWholeFile(dir.File("logs/today/run.log")).find("nested"), std::string::npos);
}

TEST(LogTest, UnopenableLogFileFailsAndLeavesNoFileOpen)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    ASSERT_EQ(::mkdir("adirectory", 0777), 0);
    dbInit(0x2, false);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dbSetLogFile("adirectory"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to open log-file 'adirectory'\n");
    // A name that does not fit the 260-character path is refused instead of cut to another name.
    const std::string longName(300, 'n');
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dbSetLogFile(longName.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to open log-file '" + longName + "'\n");
    dbPrintf(dbCODEWARNING, CodeName::Main, "goes nowhere");
    EXPECT_TRUE(dbSetLogFile("fine.log"));
    dbShutdown();
}

TEST(LogTest, StdoutAppenderWritesLines)
{
    dbInit(0x1, false);
    ::testing::internal::CaptureStdout();
    dbPrintf(dbCODEERROR, CodeName::Main, "to stdout");
    const std::string out = ::testing::internal::GetCapturedStdout();
    dbShutdown();
    EXPECT_EQ(MaskPrefixes(out), "<P>CODEERROR: Main - to stdout\n") << "no colour codes when not a terminal";
}

// Standard output as a terminal: colour codes reach it only through the standard-output
// appender, and every coloured line resets the colour.
TEST(LogTest, ColourReachesOnlyATerminalThroughTheStdoutAppenderAndIsReset)
{
    int master = -1;
    int terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal, &raw), 0);
    cfmakeraw(&raw); // no line-feed translation
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
    ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);

    struct Case
    {
        uint32_t appenders;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {0x1, "\x1b[91m<P>CODEERROR: Main - coloured\n\x1b[0m\x1b[96m<P>IMPORTANT: Main - cyan\n\x1b[0m"},
        {0x2, ""}, // the log file appender alone (no file open): nothing on the terminal
        {0x0, ""},
    };
    const testsupport::TempDir dir;
    const testsupport::ScopedCurrentDirectory cwd(dir.Path());
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    ASSERT_GE(savedStdout, 0);
    ASSERT_GE(dup2(terminal, STDOUT_FILENO), 0);
    std::vector<std::string> shown;
    for (const Case& c : cases)
    {
        dbInit(c.appenders, false);
        dbPrintf(dbCODEERROR, CodeName::Main, "coloured");
        dbPrintf(dbIMPORTANT, CodeName::Main, "cyan");
        dbShutdown();
        std::fflush(stdout);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(master, buffer, sizeof(buffer))) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        shown.push_back(MaskPrefixes(text));
    }
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(terminal);
    close(master);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown[i], cases[i].shown) << "appenders " << cases[i].appenders;
}

// A thread that logs while another shuts the log down never reaches a destroyed state: its
// lines are written whole or dropped. Run under the thread sanitizer too.
TEST(LogTest, LoggingWhileTheLogShutsDownIsSafe)
{
    const testsupport::TempDir dir;
    const testsupport::ScopedCurrentDirectory cwd(dir.Path());
    for (int round = 0; round < 20; ++round)
    {
        dbInit(0x2, false);
        ASSERT_TRUE(dbSetLogFile("race.log"));
        std::atomic<int> written{0};
        std::atomic<bool> stop{false};
        std::thread logger(
            [&]
            {
                for (int i = 0; !stop.load(); ++i)
                {
                    if (dbShouldOutput(dbCODEWARNING, CodeName::Main))
                        dbPrintf(dbCODEWARNING, CodeName::Main, "line %d", i);
                    dbPrintf(dbCODEERROR, CodeName::Main, "unconditional %d", i);
                    dbFlushAppenders();
                    written.fetch_add(1);
                }
            });
        while (written.load() < 5)
            std::this_thread::yield();
        dbShutdown();
        // The thread goes on logging into the shut-down log for a while.
        const int atShutdown = written.load();
        while (written.load() < atShutdown + 5)
            std::this_thread::yield();
        stop = true;
        logger.join();
    }
    std::istringstream logged(MaskPrefixes(testsupport::ReadWholeFile(dir.File("race.log"))));
    const std::regex whole(R"(<P>(CODEWARNING: Main - line|CODEERROR: Main - unconditional) \d+)");
    size_t lines = 0;
    for (std::string line; std::getline(logged, line); ++lines)
        ASSERT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_GE(lines, 20u * 5u);
}

TEST(LogTest, ParseLevelPrefix)
{
    struct Case
    {
        const char* text;
        int32_t expectedLevel;
        uint32_t expectedLength;
    };
    const Case cases[] = {
        {"INFO0: hello", 0, 7},
        {"info2: x", 2, 7},
        {"CodeWarning: x", 3, 13},
        {"DATAWARNING: ", 4, 13},
        {"DataError: ", 5, 11},
        {"CODEERROR: y", 6, 11},
        {"Important: z", 7, 11},
        {"INTERNAL: ", 8, 10},
        {"CODEERROR:no space", 1, 0},
        {"plain text", 1, 0},
        {"", 1, 0},
        {"INFO9: ", 1, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t length = 99;
        EXPECT_EQ(dbParseLevelPrefix(c.text, 1, &length), c.expectedLevel) << c.text;
        EXPECT_EQ(length, c.expectedLength) << c.text;
    }
    EXPECT_EQ(dbParseLevelPrefix("INFO1: ", 5, nullptr), 1);
    EXPECT_EQ(dbParseLevelPrefix(nullptr, 5, nullptr), 5);
}

namespace
{
struct FilterSettings
{
    int32_t mode;
    int32_t threshold;
    bool showImportant;
    std::vector<std::pair<const char*, int32_t>> categories;
};

// Writes the settings straight into the record (so that the list may hold an empty slot in the
// middle) and rebuilds the filter's cached decisions as every setter does.
void Apply(zrDebugInternals::dbDebugState& state, const FilterSettings& settings)
{
    zrDebugInternals::dbStateLock lock;
    state.nOutputMode = settings.mode;
    state.m_ThresholdLevel = settings.threshold;
    state.m_ShowImportant = settings.showImportant;
    std::memset(state.m_CategoryNames, 0, sizeof(state.m_CategoryNames));
    for (size_t i = 0; i < settings.categories.size(); ++i)
    {
        std::strncpy(state.m_CategoryNames[i], settings.categories[i].first, zrDebugInternals::k_CategoryNameLength);
        state.m_CategoryLevels[i] = settings.categories[i].second;
    }
    zrDebugInternals::dbRebuildFilterCache(state);
}
} // namespace

TEST(LogFilterTest, ShouldOutputByModeThresholdAndCategories)
{
    dbInit(0, false);
    dbSetEnabled(true);
    zrDebugInternals::dbDebugState* state = zrDebugInternals::dbGetState();
    ASSERT_NE(state, nullptr);
    struct Check
    {
        int32_t level;
        int32_t category;
        bool passes;
    };
    struct Case
    {
        const char* name;
        FilterSettings settings;
        std::vector<Check> checks;
    };
    const int32_t network = CodeName::Network;
    const int32_t main = CodeName::Main;
    const std::vector<Case> cases = {
        {"defaults after init",
         {1, 3, true, {}},
         {{2, main, false}, {3, main, true}, {3, 0, true}, {7, network, true}, {8, main, true}}},
        {"inclusive",
         {0, 3, true, {{"Network", 3}}},
         {{3, network, true}, {2, network, false}, {6, main, false}, {7, main, true}}},
        {"inclusive without important",
         {0, 3, false, {{"Network", 3}}},
         {{7, main, false}, {7, network, false}, {6, network, true}}},
        {"exclusive lists what to drop",
         {1, 3, true, {{"Network", 3}, {"Null", 3}}},
         {{6, network, false}, {6, main, true}, {6, 0, false}, {7, network, true}}},
        {"select",
         {2, 6, true, {{"Network", 2}}},
         {{2, network, true}, {1, network, false}, {5, main, false}, {6, main, true}, {7, main, true}, {5, 0, false}}},
        {"select with a high threshold", {2, 8, true, {{"Network", 2}}}, {{7, main, false}, {7, network, true}}},
        {"select ignores a listed Null for category 0", {2, 6, true, {{"Null", 0}}}, {{3, 0, false}, {6, 0, true}}},
        {"an empty slot ends the list",
         {0, 3, true, {{"Main", 3}, {"", 0}, {"Network", 3}}},
         {{3, main, true}, {3, network, false}}},
    };
    for (const Case& testCase : cases)
    {
        Apply(*state, testCase.settings);
        for (const Check& check : testCase.checks)
        {
            EXPECT_EQ(dbShouldOutput(check.level, check.category), check.passes)
                << testCase.name << ": level " << check.level << " category " << check.category;
            EXPECT_EQ(_dbShouldOutput(*state, check.level, check.category), check.passes) << testCase.name;
        }
    }

    Apply(*state, {7, 3, true, {}});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(dbShouldOutput(dbIMPORTANT, main));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR, unknown nOutputMode in _dbShouldOutput!!\n");
    Apply(*state, {1, 3, true, {}});

    dbSetEnabled(false);
    EXPECT_FALSE(dbShouldOutput(dbIMPORTANT, main));
    dbSetEnabled(true);
    dbShutdown();
}

TEST(LogTest, InitTwiceReportsTheSecondAppenderBuild)
{
    testsupport::AssertSink sink;
    dbInit(0x1, false);
    dbInit(0x1, false);
    EXPECT_EQ(sink.CountContaining("!m_Initialized"), 1u);
    ::testing::internal::CaptureStdout();
    dbPrintf(dbCODEERROR, CodeName::Main, "once");
    const std::string out = ::testing::internal::GetCapturedStdout();
    dbShutdown();
    EXPECT_EQ(MaskPrefixes(out), "<P>CODEERROR: Main - once\n") << "the appender must be registered once";
}
