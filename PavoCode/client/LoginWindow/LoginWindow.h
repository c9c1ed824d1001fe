#pragma once
// The login browser window: when the client reaches LoggedOut without credentials, the player
// signs in on a web page in the embedded browser. The page's script object "user" has "login"
// (user name, password) and "quit"; login stores the credentials and starts the account login
// through flow control, quit (logged) or closing the window ends the program through the orderly
// end with exit code 0. Only
// pages of the login page's own origin may call them (https outside developer universes).
//
// The login page address is the setting "Universe/Client/LoginURL" (a built-in developer page in
// developer universes when it is empty) with the query
// "?platform=pc&language=<code>&installtype=<type>", its values percent-encoded.
//
// The launcher hand-off (StartLauncher) leaves the client for the launcher program beside the
// program file.
//
// Threads: the pump thread (the frame thread of threading mode 1), where the browser lives and
// where flow control's login state changes arrive. One login window per process.

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WebBrowserInterface;

class LoginWindow : public SignalTarget
{
public:
    static LoginWindow& GetInstance();

    // Opens the window unless credentials came from the login cache, one is open already or no
    // login page exists (then the program ends as if the player had closed the window).
    // `width` and `height` are the main window's size.
    void OpenLoginWindow(int32_t width, int32_t height);
    // The page's "login" and "quit".
    void JSCallbackLogin(const std::vector<std::string>& arguments);
    void JSCallbackQuit();
    // Runs once per window: without a user name the program ends (exit code 0), otherwise the
    // account login starts.
    void SlotLoginBrowserClosed();
    // The window follows the login state: hidden on every state but LoggedOut, closed on
    // ClientPatching and ClientPatched, deleted on InPlay.
    void OnLoginStateChanged(FlowControlModule_t::LoginState state);
    // Demo mode and the overlay hide it.
    void Hide();
    // Deletes the browser (the platform's Terminate).
    void Destroy();

    WebBrowserInterface* GetBrowser() const { return m_pBrowser.get(); }

    // Test seams: how the process ends and how the account login starts. Null restores the
    // defaults: the closed window asks the platform for the orderly end with its exit code
    // (Platform_c::RequestTermination), the launcher hand-off leaves at once
    // (Platform_c::ExitProcess); the login is FlowControlModule_t::BeginLogin.
    using ExitFunction = void (*)(int32_t exitCode);
    static void SetExitFunction(ExitFunction exit);
    static void SetLoginStarter(std::function<void()> starter);

private:
    LoginWindow() = default;
    std::unique_ptr<WebBrowserInterface> m_pBrowser;
};

namespace loginwindow
{
// RFC 3986 percent-encoding: everything but letters, digits and "-._~" becomes %XX.
std::string PercentEncode(const std::string& text);
// "<base>?platform=pc&language=<language>&installtype=<type>"; the type is "unknown" when empty
// or "void".
std::string BuildLoginPageAddress(const std::string& base, const std::string& language, const std::string& installType);
// The setting, or in developer universes the built-in developer page when it is empty.
std::string GetLoginPageBase();
// The launcher beside `programPath`: its folder followed by "/Launcher.exe"; empty when the
// path has no folder.
std::string LauncherPathFor(const std::string& programPath);
// Starts the launcher beside the program file and ends the process with exit code 0; false when
// the program path is unknown or there is no launcher (nothing is logged).
bool StartLauncher();
} // namespace loginwindow
