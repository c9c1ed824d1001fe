#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
int g_AnswerCalls = 0;
int32_t g_Answer = e_AssertAnswerContinue;
int32_t CountingAnswer()
{
    ++g_AnswerCalls;
    return g_Answer;
}

// Logs to a file in a fresh folder so that the report lines can be read back.
class AssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbInit(0x2, false);
        dbSetEnabled(true);
        ASSERT_TRUE(dbSetLogFile("assert.log"));
        g_AnswerCalls = 0;
        g_Answer = e_AssertAnswerContinue;
    }
    void TearDown() override
    {
        SetAssertAnswerCallback(nullptr);
        dbShutdown();
    }
    std::string Logged() const { return testsupport::ReadWholeFile(m_Dir.File("assert.log")); }
    size_t ReportLines() const
    {
        const std::string text = Logged();
        size_t count = 0;
        for (size_t at = text.find("CODEERROR: Asserts - "); at != std::string::npos;
             at = text.find("CODEERROR: Asserts - ", at + 1))
            ++count;
        return count;
    }

    testsupport::TempDir m_Dir;
    testsupport::ScopedCurrentDirectory m_Cwd{m_Dir.Path()};
};

// Each of these functions holds one call site. The result goes through a volatile so that the
// call is not a tail call, whose return address would be the test's instead.
__attribute__((noinline)) int32_t FailAtSiteA(uint32_t flags, const char* expression)
{
    volatile int32_t result = HandleAssert(expression, "a.cpp", 10, flags);
    return result;
}
__attribute__((noinline)) int32_t FailAtSiteB(uint32_t flags, const char* expression)
{
    volatile int32_t result = HandleAssert(expression, "b.cpp", 20, flags);
    return result;
}
__attribute__((noinline)) int32_t FailAtSiteC(uint32_t flags, const char* expression)
{
    volatile int32_t result = HandleAssert(expression, "c.cpp", 30, flags);
    return result;
}
} // namespace

TEST_F(AssertTest, SameCallSiteIsReportedOnce)
{
    testsupport::AssertSink sink;
    // Distinct texts, so that the log's repeat suppression cannot hide a second report.
    EXPECT_EQ(FailAtSiteA(e_AssertSilent, "a1"), 1);
    EXPECT_EQ(FailAtSiteA(e_AssertSilent, "a2"), 1);
    EXPECT_EQ(FailAtSiteB(e_AssertSilent, "b1"), 1);
    EXPECT_EQ(FailAtSiteB(e_AssertSilent, "b2"), 1);
    EXPECT_EQ(sink.Count(), 4u) << "the observer hears every call, before the site filter";
    const std::string text = Logged();
    EXPECT_EQ(ReportLines(), 2u) << text;
    EXPECT_NE(text.find("a.cpp:10 a1"), std::string::npos) << text;
    EXPECT_NE(text.find("b.cpp:20 b1"), std::string::npos) << text;
}

TEST_F(AssertTest, IgnoreReportedSitesReportsEveryTime)
{
    // Distinct texts, so that the log's repeat suppression does not hide a report.
    const char* expressions[] = {"first", "second", "third"};
    for (const char* expression : expressions)
        FailAtSiteC(e_AssertSilent | e_AssertIgnoreReportedSites, expression);
    EXPECT_EQ(ReportLines(), 3u);
    // The flagged calls did not enter the table: the first unflagged one still reports.
    FailAtSiteC(e_AssertSilent, "fourth");
    FailAtSiteC(e_AssertSilent, "fifth");
    EXPECT_EQ(ReportLines(), 4u);
}

TEST_F(AssertTest, ReportLineNamesFileLineAndExpression)
{
    HandleAssert("x > 0", "Engine/Thing.cpp", 77, e_AssertSilent);
    HandleAssert(nullptr, nullptr, 5, e_AssertSilent | e_AssertIgnoreReportedSites);
    const std::string text = Logged();
    EXPECT_NE(text.find("CODEERROR: Asserts - Assertion failed. FILE: Engine/Thing.cpp:77 x > 0\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("CODEERROR: Asserts - Assertion failed. FILE: Unknown File:5 \n"), std::string::npos) << text;
    EXPECT_STREQ(GetAssertFile(), "Unknown File");
    EXPECT_STREQ(GetAssertExpression(), "");
    EXPECT_EQ(GetAssertLine(), 5);
    EXPECT_EQ(GetAssertFlags(), uint32_t(e_AssertSilent | e_AssertIgnoreReportedSites));
    EXPECT_FALSE(IsInAssert());
}

TEST_F(AssertTest, LongExpressionIsCut)
{
    const std::string expression(10000, 'e');
    HandleAssert(expression.c_str(), "f.cpp", 1, e_AssertSilent);
    EXPECT_EQ(std::string(GetAssertExpression()), std::string(8191, 'e'));
}

TEST_F(AssertTest, AnswersDecideTheOutcome)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool installCallback;
        int32_t answer;
        int32_t expectedResult;
        int expectedCallbackCalls;
        size_t expectedReports;
    };
    const Case cases[] = {
        {"silent never asks", e_AssertSilent, true, e_AssertAnswerQuit, 1, 0, 1},
        {"no callback, no debugger: continue with a report", 0, false, 0, 1, 0, 1},
        {"continue", 0, true, e_AssertAnswerContinue, 1, 1, 1},
        {"unknown answer continues without a report", 0, true, 4, 1, 1, 0},
        {"debug with return flag", e_AssertReturnOnDebug, true, e_AssertAnswerDebug, 2, 1, 0},
        {"debug without a debugger returns", 0, true, e_AssertAnswerDebug, 1, 1, 0},
        {"no bug report", e_AssertNoBugReport, true, e_AssertAnswerContinue, 1, 1, 0},
    };
    for (const Case& c : cases)
    {
        SetAssertAnswerCallback(c.installCallback ? &CountingAnswer : nullptr);
        g_Answer = c.answer;
        g_AnswerCalls = 0;
        const size_t before = ReportLines();
        EXPECT_EQ(HandleAssert(c.name, "t.cpp", 1, c.flags | e_AssertIgnoreReportedSites), c.expectedResult) << c.name;
        EXPECT_EQ(g_AnswerCalls, c.expectedCallbackCalls) << c.name;
        EXPECT_EQ(ReportLines() - before, c.expectedReports) << c.name;
    }
}

TEST_F(AssertTest, InAssertIsSetOnlyWhileHandling)
{
    static bool s_SeenInside = false;
    SetAssertAnswerCallback(
        []() -> int32_t
        {
            s_SeenInside = IsInAssert();
            return e_AssertAnswerContinue;
        });
    EXPECT_FALSE(IsInAssert());
    HandleAssert("inside", "i.cpp", 1, e_AssertIgnoreReportedSites);
    EXPECT_TRUE(s_SeenInside);
    EXPECT_FALSE(IsInAssert());
}

// A check that fails inside the handler (here: in the answer callback) re-enters it on the
// same thread instead of deadlocking, and the outer handling still completes.
TEST_F(AssertTest, ReentrantOnOneThread)
{
    SetAssertAnswerCallback(
        []() -> int32_t
        {
            HandleAssert("inner", "inner.cpp", 2, e_AssertSilent | e_AssertIgnoreReportedSites);
            return e_AssertAnswerContinue;
        });
    EXPECT_EQ(HandleAssert("outer", "outer.cpp", 1, e_AssertIgnoreReportedSites), 1);
    EXPECT_FALSE(IsInAssert());
    EXPECT_NE(Logged().find("inner.cpp:2 inner"), std::string::npos);
}

TEST_F(AssertTest, ThreadsAreSerialised)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            []
            {
                for (int i = 0; i < 50; ++i)
                    HandleAssert("threaded", "th.cpp", 3, e_AssertSilent | e_AssertIgnoreReportedSites);
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_NE(Logged().find("th.cpp:3 threaded"), std::string::npos);
}

TEST(AssertDeathTest, QuitAndFatalWriteStatusFileAndExitWithOne)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        int32_t answer;
    };
    const Case cases[] = {
        {"quit", 0, e_AssertAnswerQuit},
        {"fatal with an unknown answer", e_AssertFatal, 4},
        {"fatal and no report", e_AssertFatal | e_AssertNoBugReport, 4},
    };
    for (const Case& c : cases)
    {
        testsupport::TempDir dir;
        testsupport::ScopedCurrentDirectory cwd(dir.Path());
        g_Answer = c.answer;
        EXPECT_EXIT(
            {
                dbInit(0x2, false);
                dbSetLogFile("fatal.log");
                SetAssertAnswerCallback(&CountingAnswer);
                HandleAssert("fatal check", "fatal.cpp", 9, c.flags);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << c.name;
        EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), std::string(1, '\0')) << c.name;
        const std::string logged = testsupport::ReadWholeFile(dir.File("fatal.log"));
        const bool reported = logged.find("fatal.cpp:9 fatal check") != std::string::npos;
        EXPECT_EQ(reported, (c.flags & e_AssertNoBugReport) == 0) << c.name;
    }
}

TEST(AssertDeathTest, FatalContinuesWhenTheAnswerIsContinue)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    g_Answer = e_AssertAnswerContinue;
    SetAssertAnswerCallback(&CountingAnswer);
    EXPECT_EQ(HandleAssert("survives", "s.cpp", 1, e_AssertFatal), 1);
    SetAssertAnswerCallback(nullptr);
    EXPECT_EQ(testsupport::ReadWholeFile(dir.File("status.bin")), "");
}

namespace
{
__attribute__((noinline)) int32_t FailWideAtSiteD(const wchar_t* expression)
{
    volatile int32_t result = HandleAssertW(expression, L"w\u00e9.cpp", 40, e_AssertSilent);
    return result;
}
__attribute__((noinline)) int32_t FailWideAtSiteE(const wchar_t* expression)
{
    volatile int32_t result = HandleAssertW(expression, nullptr, 50, e_AssertSilent);
    return result;
}
} // namespace

// The wide form converts to UTF-8 and keeps the caller's call site, so that two wide checks in
// different places are both reported, each once.
TEST_F(AssertTest, WideTextsAreConvertedAndSitesKept)
{
    FailWideAtSiteD(L"\u00fcber \U0001F600");
    EXPECT_STREQ(GetAssertExpression(), "\xc3\xbc"
                                        "ber \xf0\x9f\x98\x80");
    EXPECT_STREQ(GetAssertFile(), "w\xc3\xa9.cpp");
    FailWideAtSiteE(nullptr);
    EXPECT_STREQ(GetAssertFile(), "Unknown File");
    EXPECT_STREQ(GetAssertExpression(), "");
    FailWideAtSiteD(L"again");
    FailWideAtSiteE(L"again");
    EXPECT_EQ(ReportLines(), 2u) << Logged();
}

TEST_F(AssertTest, LibraryExceptionsReportAsSilentChecks)
{
    testsupport::AssertSink sink;
    ReportLibraryException(std::runtime_error("bad allocation"));
    ASSERT_EQ(sink.Count(), 1u);
    const testsupport::AssertReport report = sink.Reports()[0];
    EXPECT_EQ(report.expression, "false\nboost::throw_exception: bad allocation\n");
    EXPECT_EQ(report.file, "EngineCode/CoreLibraries/Core/CoreExceptions");
    EXPECT_EQ(report.line, 19);
    EXPECT_EQ(report.flags, uint32_t(e_AssertSilent));
}

TEST(AssertSettings, BugReportTextsAreCutToTheirSizes)
{
    struct Case
    {
        void (*set)(const char*);
        const char* (*get)();
        size_t size;
    };
    const Case cases[] = {
        {&SetBugReportType, &GetBugReportType, 512},
        {&SetBugReportComment, &GetBugReportComment, 65536},
        {&SetBugReportEmail, &GetBugReportEmail, 1024},
    };
    for (const Case& c : cases)
    {
        c.set("short");
        EXPECT_STREQ(c.get(), "short");
        const std::string longText(c.size + 100, 'x');
        c.set(longText.c_str());
        EXPECT_EQ(std::string(c.get()), std::string(c.size - 1, 'x')) << c.size;
        c.set(nullptr);
        EXPECT_STREQ(c.get(), "") << c.size;
    }
}
