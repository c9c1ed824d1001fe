#include "EngineCode/CoreLibraries/Core/Utils/URLWrapper.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/CapturedLog.h"
#include "EngineCode/TestSupport/ScriptServer.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The Python server of this folder, started once for all transfer tests: it writes its port to
// a file when it listens, is killed when the tests end and ends by itself after a minute anyway.
class TestServer
{
public:
    TestServer() = default;
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int Port() const { return m_Server.Port(); }
    String Url(const char* path) const { return String::MakeFormatted("http://127.0.0.1:%d%s", Port(), path); }

private:
    testsupport::TempDir m_Dir;
    // The build names the script by its absolute path: __FILE__ may be relative to the build
    // folder when the compiler cache rewrites paths.
    testsupport::ScriptServer m_Server{PAVO_HTTP_TEST_SERVER_SCRIPT, m_Dir.File("port"), {"120"}};
};

class URLWrapperTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Server = new TestServer; }
    static void TearDownTestSuite()
    {
        delete s_Server;
        s_Server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(0, s_Server->Port()) << "the test server did not start";
        m_Log = std::make_unique<testsupport::CapturedLog>(dbCODEWARNING);
    }
    void TearDown() override { m_Log.reset(); }

    bool Logged(const std::string& text) { return m_Log->Count(text) != 0; }
    static String Url(const char* path) { return s_Server->Url(path); }
    // A local port nobody listens on.
    static String ClosedPortUrl()
    {
        return String::MakeFormatted("http://127.0.0.1:%d/", s_Server->Port() == 1 ? 2 : 1);
    }

    static TestServer* s_Server;
    std::unique_ptr<testsupport::CapturedLog> m_Log;
};
TestServer* URLWrapperTest::s_Server = nullptr;

std::string Body(const URLWrapper& w)
{
    return w.GetDataAsString().GetStdString();
}

TEST_F(URLWrapperTest, PlainTransfers)
{
    struct Case
    {
        const char* path;
        bool follow;
        int32_t responseCode;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/ok", false, 200, "hello"},
        {"/redirect", true, 200, "hello"},
        {"/redirect", false, 302, ""},
        {"/missing", false, 404, "not here"},
    };
    for (const Case& c : cases)
    {
        URLWrapper w;
        if (c.follow)
            w.SetFollowLocation();
        EXPECT_TRUE(w.Perform(Url(c.path))) << c.path;
        EXPECT_EQ(URLWrapper::e_Ok, w.GetResult()) << c.path;
        EXPECT_EQ(c.responseCode, w.GetResponseCode()) << c.path;
        EXPECT_EQ(c.body, Body(w)) << c.path;
    }
    EXPECT_FALSE(Logged("Unknown CURL warning"));
}

TEST_F(URLWrapperTest, FailedTransfersMapToResultCodes)
{
    struct Case
    {
        const char* name;
        String url;
        const char* proxy;
        int32_t result;
        bool unknownWarning;
    };
    const std::vector<Case> cases = {
        {"unknown host", "http://no-such-host.invalid/", nullptr, URLWrapper::e_HostNotResolved, false},
        {"unknown proxy", Url("/ok"), "no-such-proxy.invalid", URLWrapper::e_ProxyNotResolved, false},
        {"refused", ClosedPortUrl(), nullptr, URLWrapper::e_ConnectFailed, false},
        {"scheme not allowed", "ftp://127.0.0.1/", nullptr, URLWrapper::e_OtherError, true},
    };
    for (const Case& c : cases)
    {
        URLWrapper w;
        w.SetConnectTimeout(5);
        w.SetHttpOnly();
        if (c.proxy)
            w.SetProxy(c.proxy, 8080);
        EXPECT_FALSE(w.Perform(c.url)) << c.name;
        EXPECT_EQ(c.result, w.GetResult()) << c.name;
        EXPECT_EQ(c.unknownWarning, Logged("Unknown CURL warning occurred: ")) << c.name;
        EXPECT_FALSE(w.GetErrorText().IsEmpty()) << c.name;
    }
}

TEST_F(URLWrapperTest, StalledReplyTimesOut)
{
    URLWrapper w;
    w.SetTimeout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.Perform(Url("/stall")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(URLWrapper::e_OtherError, w.GetResult());
    EXPECT_TRUE(Logged("Unknown CURL warning occurred: 28"));
}

TEST_F(URLWrapperTest, AbortRequestEndsASlowBody)
{
    struct Case
    {
        const char* name;
        bool noProgress;
        bool aborted;
    };
    // With the progress meter off the abort cannot be seen, so only the time-out ends that
    // transfer; the abort must end the other one well before.
    const std::vector<Case> cases = {{"abort", false, true}, {"progress off", true, false}};
    for (const Case& c : cases)
    {
        URLWrapper w;
        // A safety net: a transfer the abort misses ends after this, and the timing check fails.
        w.SetTimeout(2);
        if (c.noProgress)
            w.SetNoProgress();
        std::thread aborter(
            [&w]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                w.SetAbort(true);
            });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(w.Perform(Url("/slow"))) << c.name;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        aborter.join();
        EXPECT_EQ(URLWrapper::e_OtherError, w.GetResult()) << c.name;
        EXPECT_EQ(c.aborted, elapsed < std::chrono::milliseconds(1500)) << c.name;
        EXPECT_FALSE(Body(w).empty()) << c.name;
        EXPECT_EQ(Body(w).find_first_not_of('s'), std::string::npos) << c.name;
    }
}

TEST_F(URLWrapperTest, EmptyUrlKeepsTheOneSetBefore)
{
    URLWrapper w;
    w.SetURL(Url("/ok"));
    EXPECT_TRUE(w.Perform(""));
    EXPECT_EQ("hello", Body(w));
    // The body is emptied before every transfer, never appended to.
    EXPECT_TRUE(w.Perform(""));
    EXPECT_EQ("hello", Body(w));
    EXPECT_TRUE(w.Perform(Url("/missing")));
    EXPECT_EQ("not here", Body(w));
}

struct CallbackRecord
{
    std::string bytes;
    int calls = 0;
    int shortBy = 0;
};

int RecordingCallback(IOBuffer* data, URLWrapper* wrapper)
{
    CallbackRecord* record = static_cast<CallbackRecord*>(wrapper->GetUserData());
    const uint64_t size = data->GetSize();
    EXPECT_EQ(0u, data->Tell());
    std::string chunk(size, '\0');
    data->Read(chunk.data(), size);
    record->bytes += chunk;
    ++record->calls;
    return static_cast<int>(size) - record->shortBy;
}

TEST_F(URLWrapperTest, DataCallbackTakesTheBody)
{
    struct Case
    {
        const char* name;
        int shortBy;
        bool ok;
    };
    const std::vector<Case> cases = {{"takes all", 0, true}, {"takes less", 1, false}};
    std::string pattern;
    for (int i = 0; i < 18750; ++i)
        pattern += "0123456789abcdef";
    for (const Case& c : cases)
    {
        CallbackRecord record;
        record.shortBy = c.shortBy;
        URLWrapper w;
        w.SetUserData(&record);
        w.SetDataCallback(RecordingCallback);
        EXPECT_EQ(c.ok, w.Perform(Url("/big"))) << c.name;
        EXPECT_EQ(c.ok ? URLWrapper::e_Ok : URLWrapper::e_OtherError, w.GetResult()) << c.name;
        EXPECT_TRUE(Body(w).empty()) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(pattern, record.bytes);
            EXPECT_GT(record.calls, 1);
        }
        else
        {
            EXPECT_EQ(1, record.calls);
        }
    }
}

TEST_F(URLWrapperTest, HeaderCallbackSeesTheResponseHeaders)
{
    CallbackRecord record;
    URLWrapper w;
    w.SetUserData(&record);
    w.SetHeaderCallback(RecordingCallback);
    EXPECT_TRUE(w.Perform(Url("/missing")));
    EXPECT_EQ(0u, record.bytes.find("HTTP/1.1 404"));
    EXPECT_NE(std::string::npos, record.bytes.find("Content-Length: 8\r\n"));
    EXPECT_EQ("not here", Body(w));
}

TEST_F(URLWrapperTest, PostSendsFormAndHeadersAndResetMakesAPlainGet)
{
    URLWrapper w;
    w.AddHeader("X-Test", "yes");
    w.SetPostData("a=1&b=two");
    ASSERT_TRUE(w.Perform(Url("/echo")));
    const std::string posted = Body(w);
    EXPECT_EQ(0u, posted.find("POST\n")) << posted;
    for (const char* line :
         {"X-Test: yes\n", "Content-Type: application/x-www-form-urlencoded\n", "Content-Length: 9\n"})
        EXPECT_NE(std::string::npos, posted.find(line)) << line;
    EXPECT_EQ(posted.size() - 9, posted.rfind("\n\na=1&b=two") + 2) << posted;

    w.Reset();
    ASSERT_TRUE(w.Perform(Url("/echo")));
    const std::string got = Body(w);
    EXPECT_EQ(0u, got.find("GET\n")) << got;
    EXPECT_EQ(std::string::npos, got.find("X-Test")) << got;
    EXPECT_EQ(std::string::npos, got.find("a=1")) << got;
}

TEST_F(URLWrapperTest, PostBodyIsSentWhole)
{
    const std::vector<std::string> bodies = {"", "k=v", std::string("nul\0inside", 10), std::string(70000, 'p')};
    for (const std::string& body : bodies)
    {
        URLWrapper w;
        w.SetTimeout(5); // a body shorter than its announced length would otherwise wait forever
        w.SetPostData(String(body.data(), body.size()));
        ASSERT_TRUE(w.Perform(Url("/echo")));
        const std::string echoed = Body(w);
        EXPECT_EQ(0u, echoed.find("POST\n")) << body.size();
        EXPECT_NE(std::string::npos, echoed.find("Content-Length: " + std::to_string(body.size()) + "\n"));
        ASSERT_GE(echoed.size(), body.size());
        EXPECT_EQ(body, echoed.substr(echoed.size() - body.size())) << body.size();
    }
}

TEST_F(URLWrapperTest, ResponseCodeBeforeAnyTransferIsZero)
{
    URLWrapper w;
    EXPECT_EQ(0, w.GetResponseCode());
    EXPECT_EQ(URLWrapper::e_NotDone, w.GetResult());
    EXPECT_TRUE(w.GetErrorText().IsEmpty());
}

TEST_F(URLWrapperTest, RefusedOptionsAreLoggedWithTheirCall)
{
    struct Case
    {
        void (*set)(URLWrapper&);
        const char* text;
    };
    const std::vector<Case> cases = {
        {[](URLWrapper& w) { w.SetTimeout(-1); }, "curl_easy_setopt(m_Data->m_Curl, CURLOPT_TIMEOUT, seconds)"},
        {[](URLWrapper& w) { w.SetConnectTimeout(-1); },
         "curl_easy_setopt(m_Data->m_Curl, CURLOPT_CONNECTTIMEOUT, seconds)"},
        {[](URLWrapper& w) { w.SetLowSpeedLimit(-1); },
         "curl_easy_setopt(m_Data->m_Curl, CURLOPT_LOW_SPEED_LIMIT, bytesPerSec)"},
        {[](URLWrapper& w) { w.SetLowSpeedTime(-1); },
         "curl_easy_setopt(m_Data->m_Curl, CURLOPT_LOW_SPEED_TIME, seconds)"},
        {[](URLWrapper& w) { w.SetMaxRedirects(-2); },
         "curl_easy_setopt(m_Data->m_Curl, CURLOPT_MAXREDIRS, redirects)"},
    };
    for (const Case& c : cases)
    {
        URLWrapper w;
        c.set(w);
        EXPECT_TRUE(Logged(std::string(c.text) + " returned error : 43")) << c.text;
    }
    // The receive-speed limit is not logged.
    URLWrapper w;
    w.SetMaxReceiveSpeed(-1);
    EXPECT_FALSE(Logged("CURLOPT_MAX_RECV_SPEED_LARGE"));
}

TEST_F(URLWrapperTest, MultiRunsTransfersSideBySide)
{
    struct Case
    {
        String url;
        int32_t result;
        int32_t responseCode;
        size_t bodySize;
        bool resolved;
    };
    const std::vector<Case> cases = {
        {Url("/ok"), URLWrapper::e_Ok, 200, 5, true},
        {Url("/missing"), URLWrapper::e_Ok, 404, 8, true},
        {Url("/big"), URLWrapper::e_Ok, 200, 300000, true},
        {"http://no-such-host.invalid/", URLWrapper::e_HostNotResolved, 0, 0, false},
    };
    URLMultiWrapper multi;
    ASSERT_TRUE(multi.IsValid());
    multi.EnablePipelining();
    std::vector<std::unique_ptr<URLWrapper>> wrappers;
    for (const Case& c : cases)
    {
        wrappers.push_back(std::make_unique<URLWrapper>());
        wrappers.back()->SetURL(c.url);
        wrappers.back()->SetConnectTimeout(5);
        multi.Add(wrappers.back().get());
    }
    std::vector<URLWrapper*> finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (finished.size() < cases.size() && std::chrono::steady_clock::now() < deadline)
    {
        for (URLWrapper* w : multi.Update())
            finished.push_back(w);
        if (finished.size() < cases.size())
            multi.Wait();
    }
    ASSERT_EQ(cases.size(), finished.size());
    const String local = String::MakeFormatted("127.0.0.1:%d", s_Server->Port());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        URLWrapper& w = *wrappers[i];
        EXPECT_EQ(cases[i].result, w.GetResult()) << i;
        EXPECT_EQ(cases[i].responseCode, w.GetResponseCode()) << i;
        EXPECT_EQ(cases[i].bodySize, Body(w).size()) << i;
        EXPECT_EQ(cases[i].resolved ? local : String("unresolved ip address"), w.GetRemoteAddress()) << i;
    }
    // Finished transfers are reported once; after removal nothing is left to report.
    EXPECT_TRUE(multi.Update().empty());
    for (auto& w : wrappers)
        multi.Remove(w.get());
    EXPECT_TRUE(multi.Update().empty());
    EXPECT_EQ(32, URLMultiWrapper::GetMaxTransfers());
}
} // namespace
