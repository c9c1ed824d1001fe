#include "PavoCode/client/ErrorHandling/ErrorDialogs.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ClientErrorHandling;

namespace
{
// Sets or removes environment variables for one test and restores them afterwards.
class ScopedEnvironment
{
public:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_Saved.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
        {
            if (it->m_Had)
                setenv(it->m_Name.c_str(), it->m_Value.c_str(), 1);
            else
                unsetenv(it->m_Name.c_str());
        }
    }

private:
    struct Saved
    {
        std::string m_Name;
        bool m_Had;
        std::string m_Value;
    };
    std::vector<Saved> m_Saved;
};

HookSources MakeSources(bool loaded, bool on, const char* userName)
{
    HookSources sources;
    sources.m_ConfigurationLoaded = [loaded] { return loaded; };
    sources.m_BugReportOn = [on] { return on; };
    const std::string name = userName;
    sources.m_AutoLoginUserName = [name] { return name; };
    return sources;
}

TEST(ReporterAnswerTest, ParsesOnlyWholeAnswers)
{
    struct Case
    {
        std::string m_Text;
        bool m_Valid;
        int32_t m_Result;
        bool m_NoReport;
        std::string m_Comment;
        std::string m_Email;
    };
    const std::vector<Case> cases = {
        {"result 1\nnoreport 0\ncomment 5\nhello\nemail 7\na@b.org\n", true, 1, false, "hello", "a@b.org"},
        {"result 3\nnoreport 1\ncomment 3\na\nb\nemail 0\n\n", true, 3, true, "a\nb", ""},
        {"result 5\nnoreport 0\ncomment 0\n\nemail 0\n\n", true, 5, false, "", ""},
        {"result 6\nnoreport 0\ncomment 0\n\nemail 0\n\n", false, 0, false, "", ""},
        {"result 0\nnoreport 0\ncomment 0\n\nemail 0\n\n", false, 0, false, "", ""},
        {"result 1\nnoreport 2\ncomment 0\n\nemail 0\n\n", false, 0, false, "", ""},
        {"result 1\nnoreport 0\ncomment 99\nshort\nemail 0\n\n", false, 0, false, "", ""},
        {"result 1\nnoreport 0\ncomment 18446744073709551615\nx\n", false, 0, false, "", ""},
        {"result 1\nnoreport 0\ncomment 1\nxy\nemail 0\n\n", false, 0, false, "", ""},
        {"result 1\nnoreport 0\ncomment 0\n\nemail 0\n\ntrailing", false, 0, false, "", ""},
        {"result 1\nnoreport 0\ncomment 0\n\nemail 1024\n" + std::string(1024, 'e') + "\n", false, 0, false, "", ""},
        {"result -1\nnoreport 0\ncomment 0\n\nemail 0\n\n", false, 0, false, "", ""},
        {"result 1", false, 0, false, "", ""},
        {"", false, 0, false, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        ReporterAnswer answer;
        answer.m_Result = 99;
        EXPECT_EQ(ParseReporterAnswer(c.m_Text, answer), c.m_Valid);
        if (!c.m_Valid)
        {
            EXPECT_EQ(answer.m_Result, 99); // untouched
            continue;
        }
        EXPECT_EQ(answer.m_Result, c.m_Result);
        EXPECT_EQ(answer.m_NoReport, c.m_NoReport);
        EXPECT_EQ(answer.m_Comment, c.m_Comment);
        EXPECT_EQ(answer.m_Email, c.m_Email);
    }
}

TEST(RememberedEmailTest, SurvivesInTheUserRegistry)
{
    testsupport::TempDir dir;
    ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", dir.Path().c_str());
    EXPECT_EQ(ReadRememberedEmail(), "");
    WriteRememberedEmail("player@example.org");
    EXPECT_EQ(ReadRememberedEmail(), "player@example.org");
    // Also an empty address is written; a line end cannot be stored and the old value stays.
    WriteRememberedEmail("");
    EXPECT_EQ(ReadRememberedEmail(), "");
    WriteRememberedEmail("first");
    WriteRememberedEmail("two\nlines");
    EXPECT_EQ(ReadRememberedEmail(), "first");
    EXPECT_NE(testsupport::ReadWholeFile(dir.Path() + "/Pavo/Registry.ini").find("BugReportEmailAddress=first"),
              std::string::npos);
}

// Without a dialog: the assertion hook answers 4, the crash hook follows the configuration, and
// an automatic login always sends.
TEST(NoDialogTest, HooksAnswerFromTheConfiguration)
{
    ScopedEnvironment environment;
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    struct Case
    {
        const char* m_Label;
        bool m_Loaded;
        bool m_On;
        const char* m_UserName;
        int32_t m_Assert;
        int32_t m_Crash;
    };
    const std::vector<Case> cases = {
        {"configuration not loaded", false, true, "", e_DialogNone, e_DialogSend},
        {"bug reports on", true, true, "", e_DialogNone, e_DialogSend},
        {"bug reports off", true, false, "", e_DialogNone, e_DialogNone},
        {"automatic login", true, false, "autouser", e_DialogNone, e_DialogSend},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        SetHookSources(MakeSources(c.m_Loaded, c.m_On, c.m_UserName));
        EXPECT_EQ(ShowAssertionDialog(), c.m_Assert);
        EXPECT_EQ(ShowCrashDialog(), c.m_Crash);
    }
    SetHookSources(HookSources());
}

// A reporter that cannot start, or dies without an answer, means no dialog.
TEST(NoDialogTest, BrokenReporterGivesNoAnswer)
{
    ScopedEnvironment environment;
    environment.Set("DISPLAY", ":99");
    const std::string saved = GetReporterProgramPath();
    for (const char* program : {"/nonexistent/PavoBugReporter", "/bin/false", "/bin/true"})
    {
        SCOPED_TRACE(program);
        SetReporterProgramPath(program);
        ReporterAnswer answer;
        EXPECT_FALSE(RunReporter({"crash", ""}, answer));
    }
    SetReporterProgramPath(saved);
}

// ---- the real reporter program under a display (run by the Xvfb test; skipped without one) ----
class ReporterUnderDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "needs a display (run by PavoClientErrorHandling.ReporterUnderXvfb)";
        m_Environment.Set("XDG_CONFIG_HOME", m_Dir.Path().c_str());
        SetReporterProgramPath(PAVO_BUGREPORTER_PATH);
        SetHookSources(MakeSources(true, true, ""));
    }
    void TearDown() override { SetHookSources(HookSources()); }
    void Drive(const char* comment, const char* email, const char* noReport, const char* press,
               const char* clear = nullptr)
    {
        m_Environment.Set("PAVO_BUGREPORTER_TEST_CLEAR", clear);
        m_Environment.Set("PAVO_BUGREPORTER_TEST_COMMENT", comment);
        m_Environment.Set("PAVO_BUGREPORTER_TEST_EMAIL", email);
        m_Environment.Set("PAVO_BUGREPORTER_TEST_NOREPORT", noReport);
        m_Environment.Set("PAVO_BUGREPORTER_TEST_PRESS", press);
    }

    testsupport::TempDir m_Dir;
    ScopedEnvironment m_Environment;
};

TEST_F(ReporterUnderDisplay, ButtonsFollowTheFailureAndTheDebugger)
{
    struct Case
    {
        const char* m_Label;
        const char* m_CanContinue;
        const char* m_Debugger;
        const char* m_NoReport;
        const char* m_Press;
        bool m_Answered;
        int32_t m_Result;
        bool m_NoReportAnswer;
    };
    const std::vector<Case> cases = {
        {"continue", "1", "0", nullptr, "continue", true, 1, false},
        {"quit", "1", "0", nullptr, "quit", true, 3, false},
        {"no debugger: no Debug button", "1", "0", nullptr, "debug", false, 0, false},
        {"no debugger: no check box", "1", "0", "1", "continue", false, 0, false},
        {"cannot continue: only quit", "0", "0", nullptr, "continue", false, 0, false},
        {"cannot continue, quit", "0", "0", nullptr, "quit", true, 3, false},
        {"debugger: Debug", "1", "1", nullptr, "debug", true, 2, false},
        {"debugger: no report", "1", "1", "1", "continue", true, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        Drive("a comment", "me@example.org", c.m_NoReport, c.m_Press);
        ReporterAnswer answer;
        ASSERT_EQ(RunReporter({"assert", "file.cpp (12)", "x > 0", c.m_CanContinue, c.m_Debugger, ""}, answer),
                  c.m_Answered);
        if (!c.m_Answered)
            continue;
        EXPECT_EQ(answer.m_Result, c.m_Result);
        EXPECT_EQ(answer.m_NoReport, c.m_NoReportAnswer);
        EXPECT_EQ(answer.m_Comment, "a comment");
        EXPECT_EQ(answer.m_Email, "me@example.org");
    }
}

// The assertion hook end to end: the answer reaches the report texts and the remembered address.
TEST_F(ReporterUnderDisplay, AssertionHookStoresTheChoice)
{
    Drive("what I did", "tester@example.org", nullptr, "continue");
    const AssertAnswerCallback saved = GetAssertAnswerCallback();
    SetAssertAnswerCallback(&ShowAssertionDialog);
    EXPECT_EQ(HandleAssert("value == 3", "Source.cpp", 77, e_AssertIgnoreReportedSites), 1);
    SetAssertAnswerCallback(saved);
    EXPECT_STREQ(GetBugReportType(), "ClientAssert");
    EXPECT_STREQ(GetBugReportComment(), "what I did");
    EXPECT_STREQ(GetBugReportEmail(), "tester@example.org");
    EXPECT_EQ(ReadRememberedEmail(), "tester@example.org");
}

// "Do Not Send" only while both boxes are empty; the remembered address fills the next dialog.
TEST_F(ReporterUnderDisplay, CrashDialogSendsOnceSomethingWasTyped)
{
    struct Case
    {
        const char* m_Label;
        const char* m_Comment;
        const char* m_Email;
        const char* m_Press;
        const char* m_Clear;
        int32_t m_Result; // 0: the button could not be pressed, so no answer (the hook then sends)
    };
    const std::vector<Case> cases = {
        {"nothing typed, do not send", nullptr, nullptr, "dontsend", nullptr, e_DialogNone},
        {"comment typed, do not send is disabled", "x", nullptr, "dontsend", nullptr, 0},
        {"address typed, do not send is disabled", nullptr, "a@b.org", "dontsend", nullptr, 0},
        {"comment typed and deleted again", "x", nullptr, "dontsend", "1", e_DialogNone},
        {"send with an address", "it crashed", "crash@example.org", "send", nullptr, e_DialogSend},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        Drive(c.m_Comment, c.m_Email, nullptr, c.m_Press, c.m_Clear);
        ReporterAnswer answer;
        EXPECT_EQ(RunReporter({"crash", ""}, answer), c.m_Result != 0);
        if (c.m_Result != 0)
        {
            EXPECT_EQ(answer.m_Result, c.m_Result);
        }
    }
    // The hook: sending stores the texts and remembers the address, which fills the next dialog.
    Drive("it crashed", "crash@example.org", nullptr, "send");
    EXPECT_EQ(ShowCrashDialog(), e_DialogSend);
    EXPECT_STREQ(GetBugReportComment(), "it crashed");
    EXPECT_EQ(ReadRememberedEmail(), "crash@example.org");
    Drive(nullptr, nullptr, nullptr, "send");
    EXPECT_EQ(ShowCrashDialog(), e_DialogSend);
    EXPECT_STREQ(GetBugReportEmail(), "crash@example.org");
    // With the address pre-filled "Do Not Send" is disabled.
    Drive(nullptr, nullptr, nullptr, "dontsend");
    ReporterAnswer answer;
    EXPECT_FALSE(RunReporter({"crash", ReadRememberedEmail()}, answer));
}
} // namespace
