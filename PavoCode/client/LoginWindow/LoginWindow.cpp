#include "PavoCode/client/LoginWindow/LoginWindow.h"

#include "PavoCode/client/Platforms/Platform.h"
#include "PavoCode/client/WebBrowser/WebBrowser.h"

#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/LoginCache.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreLocalization/ldbface.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

extern char** environ;

namespace
{
// The developers' test login page, used in developer universes when no login page is set.
constexpr char k_DeveloperLoginPage[] = "http://127.0.0.1:8000/login.html";

// The launcher hand-off leaves at once: nothing of the client has started yet.
void DefaultExit(int32_t exitCode)
{
    Platform_c::ExitProcess(exitCode);
}

// The player leaves from the login window: the same orderly end as an interruption, taken by
// the frame loop outside the browser's callbacks.
void DefaultQuit(int32_t exitCode)
{
    Platform_c* platform = Platform_c::GetInstance();
    if (platform == nullptr)
        Platform_c::ExitProcess(exitCode);
    platform->SetExitCode(exitCode);
    Platform_c::RequestTermination();
}

// A test's replacement of both; null keeps the defaults.
LoginWindow::ExitFunction g_Exit = nullptr;

void Quit(int32_t exitCode)
{
    (g_Exit != nullptr ? g_Exit : &DefaultQuit)(exitCode);
}

void LeaveForLauncher(int32_t exitCode)
{
    (g_Exit != nullptr ? g_Exit : &DefaultExit)(exitCode);
}
std::function<void()> g_LoginStarter;

void StartLogin()
{
    if (g_LoginStarter)
    {
        g_LoginStarter();
        return;
    }
    if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
        flow->BeginLogin();
}

void ClearCredentials()
{
    FlowControlModule_t::s_LoginUserName = String();
    FlowControlModule_t::s_LoginPassword = String();
    FlowControlModule_t::s_LoginKind = 0;
}

std::string CurrentLanguageCode()
{
    if (!LDBface::HasInstance())
        return {};
    return LDBface::GetInstance().GetLanguage().m_Code.c_str();
}

std::string CurrentInstallType()
{
    const String key("InstallType");
    if (!DistributedValue_c::IsDefined(key))
        return {};
    return DistributedValue_c::GetDValue(key).ToString().c_str();
}

void Assert(const char* expressionAndText)
{
    HandleAssert(expressionAndText, __FILE__, __LINE__, e_AssertSilent);
}
} // namespace

LoginWindow& LoginWindow::GetInstance()
{
    static LoginWindow* s_pInstance = new LoginWindow();
    return *s_pInstance;
}

void LoginWindow::SetExitFunction(ExitFunction exit)
{
    g_Exit = exit;
}

void LoginWindow::SetLoginStarter(std::function<void()> starter)
{
    g_LoginStarter = std::move(starter);
}

void LoginWindow::OpenLoginWindow(int32_t width, int32_t height)
{
    if (const auto cached = KorvoNet_n::LoginCache::Consume())
    {
        FlowControlModule_t::s_LoginUserName = String(cached->m_UserName.c_str());
        FlowControlModule_t::s_LoginPassword = String(cached->m_Password.c_str());
        FlowControlModule_t::s_LoginKind = int32_t(cached->m_LoginKind);
    }
    const std::string base = loginwindow::GetLoginPageBase();
    if (base.empty())
    {
        if (FlowControlModule_t::s_LoginUserName.IsEmpty())
            SlotLoginBrowserClosed();
        return;
    }
    if (!FlowControlModule_t::s_LoginUserName.IsEmpty() || m_pBrowser)
        return;
    ClearCredentials();

    const std::string address = loginwindow::BuildLoginPageAddress(base, CurrentLanguageCode(), CurrentInstallType());
    SendUsageEventValue(String("login_window"), String("open"));
    m_pBrowser = std::make_unique<WebBrowserInterface>();
    m_pBrowser->SignalWindowClosed.Connect(this, &LoginWindow::SlotLoginBrowserClosed);
    m_pBrowser->AddFunction("user", "login",
                            [this](const std::vector<std::string>& arguments) { JSCallbackLogin(arguments); });
    m_pBrowser->AddFunction("user", "quit", [this](const std::vector<std::string>&) { JSCallbackQuit(); });
    m_pBrowser->SetAllowedOrigin(base, UniversalConfig_t::IsDeveloperUniverse());
    if (!m_pBrowser->Create("Pavo ID", 0, 0, width, height))
    {
        // No window can be shown (no display): the player cannot sign in here.
        dbPrintf(dbCODEERROR, CodeName::LoginWindow, "%s", "The login window could not be created.\n");
        return;
    }
    m_pBrowser->Navigate(address);
}

void LoginWindow::JSCallbackLogin(const std::vector<std::string>& arguments)
{
    static uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "WindowsPlatform_c::JSCallbackLogin", CodeName::Browser);
    if (arguments.size() == 2)
    {
        FlowControlModule_t::s_LoginUserName = String(arguments[0].c_str());
        FlowControlModule_t::s_LoginPassword = String(arguments[1].c_str());
        FlowControlModule_t::s_LoginKind = 2;
        if (arguments[0].empty())
            Assert("!arguments[0].empty()\nUsername is empty");
        if (arguments[1].empty())
            Assert("!arguments[1].empty()\nPassword is empty");
    }
    else
    {
        Assert("false\nUsername/password is not set correctly!");
    }
    if (m_pBrowser)
        m_pBrowser->Close();
}

void LoginWindow::JSCallbackQuit()
{
    dbPrintf(dbIMPORTANT, CodeName::LoginWindow, "%s", "The login page asked to quit (user.quit); the client ends.\n");
    ClearCredentials();
    if (m_pBrowser)
        m_pBrowser->Close();
}

void LoginWindow::SlotLoginBrowserClosed()
{
    static uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "WindowsPlatform_c::SlotLoginBrowserClosed", CodeName::Browser);
    if (m_pBrowser)
        m_pBrowser->SignalWindowClosed.Disconnect(this, &LoginWindow::SlotLoginBrowserClosed);
    if (FlowControlModule_t::s_LoginUserName.IsEmpty())
    {
        SendUsageEventValue(String("login_window"), String("exit"));
        Quit(0);
        return;
    }
    SendUsageEventValue(String("login_window"), String("login_ok"));
    StartLogin();
}

void LoginWindow::OnLoginStateChanged(FlowControlModule_t::LoginState state)
{
    if (!m_pBrowser || state == FlowControlModule_t::e_LoginStateLoggedOut)
        return;
    dbPrintf(dbIMPORTANT, CodeName::Client, "%s", "Hiding loginwindow");
    m_pBrowser->Show(false);
    if (state == FlowControlModule_t::e_LoginStateClientPatching ||
        state == FlowControlModule_t::e_LoginStateClientPatched)
    {
        dbPrintf(dbIMPORTANT, CodeName::Client, "%s", "Destroying loginwindow");
        m_pBrowser->Close();
    }
    if (state == FlowControlModule_t::e_LoginStateInPlay)
        m_pBrowser.reset();
}

void LoginWindow::Hide()
{
    if (m_pBrowser)
        m_pBrowser->Show(false);
}

void LoginWindow::Destroy()
{
    m_pBrowser.reset();
}

namespace loginwindow
{
std::string PercentEncode(const std::string& text)
{
    static const char k_Hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
        {
            out += char(c);
            continue;
        }
        out += '%';
        out += k_Hex[c >> 4];
        out += k_Hex[c & 15];
    }
    return out;
}

std::string BuildLoginPageAddress(const std::string& base, const std::string& language, const std::string& installType)
{
    const std::string type = (installType.empty() || installType == "void") ? "unknown" : installType;
    return base + "?platform=pc&language=" + PercentEncode(language) + "&installtype=" + PercentEncode(type);
}

std::string GetLoginPageBase()
{
    std::string base = UniversalConfig_t::GetStringAbsolute("Universe/Client/LoginURL", "");
    if (base.empty() && UniversalConfig_t::IsDeveloperUniverse())
        base = k_DeveloperLoginPage;
    return base;
}

std::string LauncherPathFor(const std::string& programPath)
{
    const size_t slash = programPath.find_last_of("\\/");
    if (slash == std::string::npos)
        return {};
    return programPath.substr(0, slash) + "/Launcher.exe";
}

bool StartLauncher()
{
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return false;
    path[length] = '\0';
    const std::string launcher = LauncherPathFor(path);
    struct stat info
    {
    };
    if (launcher.empty() || stat(launcher.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::string folder = launcher.substr(0, launcher.find_last_of('/'));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The launcher works in its own folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char* const arguments[] = {const_cast<char*>(launcher.c_str()), nullptr};
    pid_t child = 0;
    const int result = posix_spawn(&child, launcher.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;
    LeaveForLauncher(0);
    return true;
}
} // namespace loginwindow
