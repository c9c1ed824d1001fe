#include "PavoCode/client/LoginWindow/LoginWindow.h"

#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/LoginCache.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
int32_t g_ExitCode = -1;
int32_t g_Logins = 0;

class LoginWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ExitCode = -1;
        g_Logins = 0;
        LoginWindow::SetExitFunction([](int32_t code) { g_ExitCode = code; });
        LoginWindow::SetLoginStarter([] { ++g_Logins; });
        FlowControlModule_t::s_LoginUserName = String();
        FlowControlModule_t::s_LoginPassword = String();
        FlowControlModule_t::s_LoginKind = 0;
        KorvoNet_n::LoginCache::SetDirectory(m_Dir.Path());
    }
    void TearDown() override
    {
        LoginWindow::SetExitFunction(nullptr);
        LoginWindow::SetLoginStarter(nullptr);
        KorvoNet_n::LoginCache::SetDirectory("");
        KorvoNet_n::LoginCache::SetSealer(nullptr);
        LoginWindow::GetInstance().Destroy();
    }
    testsupport::TempDir m_Dir;
};

class PlainSealer final : public KorvoNet_n::LoginCacheSealer
{
public:
    std::optional<std::string> Seal(const std::string& plain) override { return "S" + plain; }
    std::optional<std::string> Unseal(const std::string& sealed) override { return sealed.substr(1); }
};
} // namespace

TEST(LoginPageAddressTest, QueryValuesArePercentEncoded)
{
    struct Case
    {
        const char* language;
        const char* installType;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"en", "steam", "https://l/p?platform=pc&language=en&installtype=steam"},
        {"de", "void", "https://l/p?platform=pc&language=de&installtype=unknown"},
        {"", "", "https://l/p?platform=pc&language=&installtype=unknown"},
        {"en&admin=1", "a b/c", "https://l/p?platform=pc&language=en%26admin%3D1&installtype=a%20b%2Fc"},
        {"fr#x", "\xC3\xA9~", "https://l/p?platform=pc&language=fr%23x&installtype=%C3%A9~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loginwindow::BuildLoginPageAddress("https://l/p", c.language, c.installType), c.expected);
}

TEST(LauncherTest, LauncherIsLookedUpBesideTheProgram)
{
    EXPECT_EQ(loginwindow::LauncherPathFor("/opt/pavo/bin/Pavo"), "/opt/pavo/bin/Launcher.exe");
    EXPECT_EQ(loginwindow::LauncherPathFor("Pavo"), "");
}

TEST_F(LoginWindowTest, LoginWithTwoArgumentsKeepsTheCredentialsOfTheLoginPage)
{
    testsupport::AssertSink sink;
    LoginWindow::GetInstance().JSCallbackLogin({"alice", "secret"});
    EXPECT_EQ(std::string(FlowControlModule_t::s_LoginUserName.c_str()), "alice");
    EXPECT_EQ(std::string(FlowControlModule_t::s_LoginPassword.c_str()), "secret");
    EXPECT_EQ(FlowControlModule_t::s_LoginKind, 2);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST_F(LoginWindowTest, WrongLoginCallsAssertWithTheirTexts)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* assertion;
        bool credentialsChanged;
    };
    const std::vector<Case> cases = {
        {{"", "pw"}, "Username is empty", true},
        {{"name", ""}, "Password is empty", true},
        {{"a", "b", "c"}, "Username/password is not set correctly!", false},
        {{}, "Username/password is not set correctly!", false},
    };
    for (const Case& c : cases)
    {
        FlowControlModule_t::s_LoginUserName = String();
        FlowControlModule_t::s_LoginKind = 0;
        testsupport::AssertSink sink;
        LoginWindow::GetInstance().JSCallbackLogin(c.arguments);
        EXPECT_EQ(sink.CountContaining(c.assertion), 1u) << c.assertion;
        EXPECT_EQ(FlowControlModule_t::s_LoginKind, c.credentialsChanged ? 2 : 0) << c.assertion;
    }
}

TEST_F(LoginWindowTest, ClosingWithoutANameExitsWithZeroAndWithANameStartsTheLogin)
{
    LoginWindow& window = LoginWindow::GetInstance();
    window.JSCallbackQuit();
    window.SlotLoginBrowserClosed();
    EXPECT_EQ(g_ExitCode, 0);
    EXPECT_EQ(g_Logins, 0);

    g_ExitCode = -1;
    window.JSCallbackLogin({"alice", "secret"});
    window.SlotLoginBrowserClosed();
    EXPECT_EQ(g_ExitCode, -1);
    EXPECT_EQ(g_Logins, 1);

    // A three-argument login leaves the earlier (empty) credentials: the program ends.
    window.JSCallbackQuit();
    testsupport::AssertSink sink;
    window.JSCallbackLogin({"a", "b", "c"});
    window.SlotLoginBrowserClosed();
    EXPECT_EQ(g_ExitCode, 0);
}

TEST_F(LoginWindowTest, WithoutALoginPageOrCredentialsTheProgramEnds)
{
    LoginWindow::GetInstance().OpenLoginWindow(800, 600);
    EXPECT_EQ(g_ExitCode, 0);
    EXPECT_EQ(LoginWindow::GetInstance().GetBrowser(), nullptr);
}

TEST_F(LoginWindowTest, LoginCacheSuppliesTheCredentialsAndIsConsumed)
{
    PlainSealer sealer;
    KorvoNet_n::LoginCache::SetSealer(&sealer);
    ASSERT_TRUE(KorvoNet_n::LoginCache::Save({"cached", "pw", 7}));
    LoginWindow::GetInstance().OpenLoginWindow(800, 600);
    EXPECT_EQ(g_ExitCode, -1);
    EXPECT_EQ(LoginWindow::GetInstance().GetBrowser(), nullptr);
    EXPECT_EQ(std::string(FlowControlModule_t::s_LoginUserName.c_str()), "cached");
    EXPECT_EQ(FlowControlModule_t::s_LoginKind, 7);
    EXPECT_FALSE(KorvoNet_n::LoginCache::Consume());
}
