#include "PavoCode/client/WebBrowser/JSObject.h"
#include "PavoCode/client/WebBrowser/WebBrowser.h"

#include "EngineCode/CoreLibraries/CorePhysics/ModalDialogHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace webbrowser;

TEST(JSObjectTest, FirstRegistrationWinsAndNamesMatchExactly)
{
    JSObject object("user");
    std::vector<std::string> calls;
    const int32_t login = object.AddFunction("login", [&](const std::vector<std::string>&) { calls.push_back("1"); });
    EXPECT_EQ(object.AddFunction("login", [&](const std::vector<std::string>&) { calls.push_back("2"); }), login);
    const int32_t quit = object.AddFunction("quit", nullptr);
    EXPECT_GT(quit, login);

    std::vector<int32_t> ids;
    EXPECT_EQ(object.GetIDsOfNames({"login"}, ids), CallResult::Ok);
    EXPECT_EQ(object.Invoke(ids[0], true, {}), CallResult::Ok);
    EXPECT_EQ(calls, std::vector<std::string>{"1"});

    // Every name is looked up; a wrong letter case is an unknown name.
    EXPECT_EQ(object.GetIDsOfNames({"Login", "quit"}, ids), CallResult::UnknownName);
    EXPECT_EQ(ids, (std::vector<int32_t>{JSObject::k_UnknownId, quit}));
}

TEST(JSObjectTest, InvokeDeliversArgumentsInCallOrderAndRefusesOtherCalls)
{
    JSObject object("user");
    std::vector<std::string> received;
    const int32_t id = object.AddFunction("login", [&](const std::vector<std::string>& args) { received = args; });
    EXPECT_EQ(object.Invoke(id, true, {"a", "b"}), CallResult::Ok);
    EXPECT_EQ(received, (std::vector<std::string>{"a", "b"}));
    received.clear();
    EXPECT_EQ(object.Invoke(id, false, {"x"}), CallResult::NotAMethod);
    EXPECT_EQ(object.Invoke(id + 1000, true, {"x"}), CallResult::MemberNotFound);
    EXPECT_TRUE(received.empty());
}

TEST(JSObjectTest, DispatchIdsAreUniqueAcrossObjects)
{
    JSObject first("a");
    JSObject second("b");
    const int32_t one = first.AddFunction("f", nullptr);
    const int32_t two = second.AddFunction("f", nullptr);
    EXPECT_NE(one, two);
    std::vector<int32_t> ids;
    first.GetIDsOfNames({"f"}, ids);
    EXPECT_EQ(ids[0], one);
}

TEST(NavigationTest, ExecuteAddressesAreCancelledInAnyCase)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"EXECUTE://run/", true}, {"execute://run", true},         {"ExEcUtE://", true},
        {"EXECUTE:/", false},     {"https://a/EXECUTE://", false}, {"", false},
    };
    WebformDispatchImpl handler;
    for (const auto& [address, cancelled] : cases)
    {
        bool cancel = !cancelled;
        handler.BeforeNavigate(address, cancel);
        EXPECT_EQ(cancel, cancelled) << address;
    }
    WebformDispatchHandler base;
    bool cancel = false;
    base.BeforeNavigate("EXECUTE://x", cancel);
    EXPECT_FALSE(cancel);
}

TEST(OriginTest, OriginOfAddresses)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://Login.Example.com/path?q=1", "https://login.example.com"},
        {"HTTPS://login.example.com:443/", "https://login.example.com"},
        {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
        {"http://host:80", "http://host"},
        {"https://user:pw@host/", "https://host"},
        {"https://evil.com#@host/", "https://evil.com"},
        {"file:///tmp/login.html", "file://"},
        {"https://host:0/", ""},
        {"https://host:99999/", ""},
        {"https://host:8a/", ""},
        {"https:///path", ""},
        {"no scheme", ""},
        {"://host", ""},
    };
    for (const auto& [address, origin] : cases)
        EXPECT_EQ(OriginOf(address), origin) << address;
}

TEST(OriginTest, OnlyTheLoginOriginMayCallAndHttpsOutsideDevelopment)
{
    struct Case
    {
        const char* page;
        const char* allowed;
        bool developer;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"https://login.example.com/page?x", "https://login.example.com/", false, true},
        {"https://login.example.com/", "https://login.example.com", true, true},
        {"https://evil.example.com/", "https://login.example.com", false, false},
        {"https://login.example.com:8443/", "https://login.example.com", false, false},
        {"http://login.example.com/", "http://login.example.com", false, false},
        {"http://login.example.com/", "http://login.example.com", true, true},
        {"http://127.0.0.1:8001/", "http://127.0.0.1:8000/", true, false},
        {"file:///srv/login.html", "file:///srv/login.html", true, true},
        {"file:///srv/login.html", "file:///srv/login.html", false, false},
        {"about:blank", "https://login.example.com", true, false},
        {"", "", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOriginAllowed(c.page, c.allowed, c.developer), c.expected) << c.page << " vs " << c.allowed;
}

TEST(UserScriptTest, NamesAreQuotedSoTheyCannotBreakOutOfTheScript)
{
    const std::string script = BuildUserScript("user", {"login", "a\"b</script>"}, "pavoBridge", "t0k");
    EXPECT_NE(script.find("window[\"user\"] = object;"), std::string::npos);
    EXPECT_NE(script.find("object[\"login\"] = method(\"login\");"), std::string::npos);
    EXPECT_NE(script.find("\"a\\\"b\\u003c/script\\u003e\""), std::string::npos);
    EXPECT_EQ(script.find("</script>"), std::string::npos);
    EXPECT_NE(script.find("var token = \"t0k\";"), std::string::npos);
}

// The interface's own rules, without a window (no display needed).
TEST(WebBrowserInterfaceTest, ScriptCallsNeedTheTokenAndTheAllowedOrigin)
{
    WebBrowserInterface browser;
    std::vector<std::string> received;
    int32_t calls = 0;
    browser.AddFunction("user", "login", [&](const std::vector<std::string>& args) { received = args, ++calls; });
    browser.AddFunction("other", "steal", [&](const std::vector<std::string>&) { ++calls; });
    ASSERT_NE(browser.GetScriptObject(), nullptr);
    EXPECT_EQ(browser.GetScriptObject()->GetFunctionNames(), std::vector<std::string>{"login"});
    browser.SetAllowedOrigin("https://login.example.com/start", false);
    const std::string token = browser.GetToken();
    EXPECT_EQ(token.size(), 32u);

    EXPECT_EQ(browser.DeliverScriptCall("https://login.example.com/p", token, "login", {"n", "p"}), CallResult::Ok);
    EXPECT_EQ(received, (std::vector<std::string>{"n", "p"}));
    EXPECT_EQ(browser.DeliverScriptCall("https://evil.example.com/", token, "login", {}), CallResult::UnknownName);
    EXPECT_EQ(browser.DeliverScriptCall("https://login.example.com/", "guess", "login", {}), CallResult::UnknownName);
    EXPECT_EQ(browser.DeliverScriptCall("https://login.example.com/", token, "steal", {}), CallResult::UnknownName);
    EXPECT_EQ(calls, 1);

    browser.RemoveObject("other");
    EXPECT_NE(browser.GetScriptObject(), nullptr);
    browser.RemoveObject("user");
    EXPECT_EQ(browser.GetScriptObject(), nullptr);
    EXPECT_EQ(browser.DeliverScriptCall("https://login.example.com/", token, "login", {}), CallResult::UnknownName);
}

TEST(WebBrowserInterfaceTest, WithoutAWindowCloseEmitsNothingAndExecuteIsRefused)
{
    WebBrowserInterface browser;
    struct Counter : SignalTarget
    {
        int32_t m_Count = 0;
        void On() { ++m_Count; }
    } closed;
    browser.SignalWindowClosed.Connect(&closed, &Counter::On);
    browser.Close();
    EXPECT_FALSE(browser.IsClosed());
    EXPECT_EQ(closed.m_Count, 0);
    EXPECT_FALSE(browser.OnBeforeNavigate("execute://quit"));
    EXPECT_TRUE(browser.OnBeforeNavigate("https://login.example.com/"));
}

TEST(ModalDialogHelperTest, FirstAnnouncesTrueAndLastFalse)
{
    std::vector<bool> announced;
    struct Listener : SignalTarget
    {
        std::vector<bool>* m_pOut = nullptr;
        void On(bool active) { m_pOut->push_back(active); }
    } listener;
    listener.m_pOut = &announced;
    ModalDialogHelper::GetModalDialogSignal().Connect(&listener, &Listener::On);
    {
        ModalDialogHelper outer;
        {
            ModalDialogHelper inner;
            EXPECT_EQ(ModalDialogHelper::GetActiveCount(), 2);
        }
    }
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));
}
