// The browser window with the real WebKit under a virtual display: pages served by two loopback
// HTTP servers (two origins) call the page's script object.
#include "PavoCode/client/WebBrowser/WebBrowser.h"

#include "EngineCode/CoreLibraries/CorePhysics/ModalDialogHelper.h"

#include <gtest/gtest.h>
// After gtest: the X headers define macros (None, Bool) that gtest's own names would collide with.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Serves fixed pages by path on 127.0.0.1 until destroyed.
class PageServer
{
public:
    explicit PageServer(std::map<std::string, std::string> pages) : m_Pages(std::move(pages))
    {
        m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        listen(m_Socket, 16);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~PageServer()
    {
        m_Stop = true;
        m_Thread.join();
        close(m_Socket);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }

private:
    void Serve()
    {
        while (!m_Stop)
        {
            pollfd waiting{m_Socket, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            const size_t start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            path = path.substr(0, path.find('?'));
            const auto page = m_Pages.find(path);
            const std::string body = page != m_Pages.end() ? page->second : "";
            const std::string head =
                std::string(page != m_Pages.end() ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                "\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n";
            const std::string reply = head + body;
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(client);
        }
    }

    std::map<std::string, std::string> m_Pages;
    int m_Socket = -1;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

struct Events : SignalTarget
{
    int32_t m_Loaded = 0;
    int32_t m_Closed = 0;
    void OnLoaded() { ++m_Loaded; }
    void OnClosed() { ++m_Closed; }
};

// Pumps GTK on this thread until `done` or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        if (!webbrowser::ProcessGtkEvents())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

const char k_LoginPage[] = "<html><body><script>user.login('alice', 'secret');</script></body></html>";
// Tries to leave through the pseudo scheme first; the page is still there to report afterwards.
const char k_ExecutePage[] = "<html><body><script>location.href = 'EXECUTE://quit/';"
                             "setTimeout(function(){ user.login('stayed', location.pathname); }, 300);"
                             "</script></body></html>";
// The script object comes back after a reload.
const char k_ReloadPage[] = "<html><body><script>if (!sessionStorage.getItem('n')) {"
                            " sessionStorage.setItem('n', '1'); location.reload(); }"
                            " else { user.login('reloaded', 'x'); }</script></body></html>";
const char k_WrongCasePage[] = "<html><body><script>var ok = typeof user.Login === 'undefined';"
                               "user.login(String(ok), 'case');</script></body></html>";

class WebBrowserWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!webbrowser::InitializeGtk())
            GTEST_SKIP() << "no display";
    }

    std::unique_ptr<WebBrowserInterface> MakeBrowser(const std::string& allowedPage)
    {
        auto browser = std::make_unique<WebBrowserInterface>();
        browser->AddFunction("user", "login",
                             [this](const std::vector<std::string>& args) { m_Calls.push_back(args); });
        browser->SetAllowedOrigin(allowedPage, true);
        browser->SignalPageLoaded.Connect(&m_Events, &Events::OnLoaded);
        browser->SignalWindowClosed.Connect(&m_Events, &Events::OnClosed);
        EXPECT_TRUE(browser->Create("Pavo ID", 0, 0, 400, 300));
        return browser;
    }

    PageServer m_Login{{{"/login.html", k_LoginPage},
                        {"/exec.html", k_ExecutePage},
                        {"/reload.html", k_ReloadPage},
                        {"/case.html", k_WrongCasePage}}};
    PageServer m_Other{{{"/login.html", k_LoginPage}}};
    std::vector<std::vector<std::string>> m_Calls;
    Events m_Events;
};
} // namespace

TEST_F(WebBrowserWindowTest, LoginPageCallReachesTheCallbackAndShowsTheWindow)
{
    auto browser = MakeBrowser(m_Login.Url("/"));
    EXPECT_FALSE(browser->IsVisible());
    browser->Navigate(m_Login.Url("/login.html?platform=pc"));
    ASSERT_TRUE(PumpUntil([&] { return !m_Calls.empty() && m_Events.m_Loaded > 0; }));
    EXPECT_EQ(m_Calls[0], (std::vector<std::string>{"alice", "secret"}));
    EXPECT_TRUE(browser->IsVisible());
}

TEST_F(WebBrowserWindowTest, PageOfAnotherOriginCannotCall)
{
    auto browser = MakeBrowser(m_Login.Url("/"));
    browser->Navigate(m_Other.Url("/login.html"));
    ASSERT_TRUE(PumpUntil([&] { return m_Events.m_Loaded > 0; }));
    // Give a late script a moment.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(m_Calls.empty());
}

TEST_F(WebBrowserWindowTest, ExecuteNavigationIsCancelledAndReloadKeepsTheObject)
{
    auto browser = MakeBrowser(m_Login.Url("/"));
    browser->Navigate(m_Login.Url("/exec.html"));
    ASSERT_TRUE(PumpUntil([&] { return !m_Calls.empty(); }));
    EXPECT_EQ(m_Calls[0], (std::vector<std::string>{"stayed", "/exec.html"}));
    EXPECT_EQ(browser->GetCurrentAddress(), m_Login.Url("/exec.html"));

    m_Calls.clear();
    browser->Navigate(m_Login.Url("/reload.html"));
    ASSERT_TRUE(PumpUntil([&] { return !m_Calls.empty(); }));
    EXPECT_EQ(m_Calls[0], (std::vector<std::string>{"reloaded", "x"}));

    m_Calls.clear();
    browser->Navigate(m_Login.Url("/case.html"));
    ASSERT_TRUE(PumpUntil([&] { return !m_Calls.empty(); }));
    EXPECT_EQ(m_Calls[0], (std::vector<std::string>{"true", "case"}));
}

TEST_F(WebBrowserWindowTest, CloseTwiceEmitsOnceAndModalDialogsHideTheWindow)
{
    auto browser = MakeBrowser(m_Login.Url("/"));
    browser->Navigate(m_Login.Url("/login.html"));
    ASSERT_TRUE(PumpUntil([&] { return browser->IsVisible(); }));
    {
        ModalDialogHelper first;
        ModalDialogHelper second;
        EXPECT_FALSE(browser->IsVisible());
    }
    EXPECT_TRUE(browser->IsVisible());
    browser->Close();
    browser->Close();
    EXPECT_EQ(m_Events.m_Closed, 1);
    browser.reset();
    EXPECT_EQ(m_Events.m_Closed, 1);
}

TEST_F(WebBrowserWindowTest, DestroyingTheBrowserGivesTheFocusBack)
{
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(gdkDisplay))
        GTEST_SKIP() << "not an X display";
    Display* display = GDK_DISPLAY_XDISPLAY(gdkDisplay);
    struct Case
    {
        const char* name;
        bool focusedWindowGone;
    };
    const Case cases[] = {
        {"the window that had the focus gets it back", false},
        {"a window gone meanwhile is left alone", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The game's window holds the focus when the browser opens; another one takes it meanwhile.
        const Window game = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
        const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 80, 0, 64, 64, 0, 0, 0);
        XMapWindow(display, game);
        XMapWindow(display, other);
        XSync(display, False);
        XSetInputFocus(display, game, RevertToParent, CurrentTime);
        XSync(display, False);

        auto browser = MakeBrowser(m_Login.Url("/"));
        XSetInputFocus(display, other, RevertToParent, CurrentTime);
        if (c.focusedWindowGone)
            XDestroyWindow(display, game);
        XSync(display, False);
        browser.reset();
        XSync(display, False);

        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(display, &focus, &revertTo);
        EXPECT_EQ(focus, c.focusedWindowGone ? other : game);
        if (!c.focusedWindowGone)
            XDestroyWindow(display, game);
        XDestroyWindow(display, other);
        XSync(display, False);
    }
}
