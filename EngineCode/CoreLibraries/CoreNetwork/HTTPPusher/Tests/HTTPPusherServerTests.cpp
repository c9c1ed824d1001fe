#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
// Polls the pusher's counters until `done` holds them (true) or ten seconds passed (false).
template <typename Done> bool WaitForStatistics(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (done(HTTPPusher::GetStatistics()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A running pusher and the local server it talks to.
class PusherWithServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::optional<std::string> line = m_Server.ReadLine();
        ASSERT_TRUE(line && line->rfind("port ", 0) == 0);
        m_Base = "http://127.0.0.1:" + line->substr(5);
        HTTPPusher::Initialize();
    }
    void TearDown() override { HTTPPusher::Shutdown(); }

    // The server's next report line, or "(none)" when none came in time.
    std::string NextRequest() { return m_Server.ReadLine().value_or("(none)"); }

    nettest::PythonPeer m_Server{{PAVO_PUSHER_SERVER_SCRIPT}};
    std::string m_Base;
    testsupport::CapturedLog m_Log;
};

TEST_F(PusherWithServer, PerformsRequestsInQueueOrder)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(HTTPPusher::Push(String((m_Base + "/get?i=" + std::to_string(i)).c_str())));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(NextRequest(), "GET /get?i=" + std::to_string(i) + " auth=- body=");
    ASSERT_TRUE(WaitForStatistics([](const HTTPPusher::Statistics& s) { return s.succeeded == 5; }));
    const HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.failed, 0);
    EXPECT_EQ(statistics.dropped, 0);
    EXPECT_EQ(statistics.pending, 0);
    EXPECT_EQ(m_Log.Count("Successfully requested " + m_Base + "/get?i=4"), 1u);
}

TEST_F(PusherWithServer, PostsWithTheAuthorizationHeaderOnlyWhenGiven)
{
    EXPECT_TRUE(HTTPPusher::Post(String("Bearer t0k"), String((m_Base + "/p1").c_str()), String("a=1&b=2")));
    EXPECT_TRUE(HTTPPusher::Post(String(), String((m_Base + "/p2").c_str()), String("x")));
    // The request object is reset after a POST: the next GET carries neither header nor body.
    EXPECT_TRUE(HTTPPusher::Push(String((m_Base + "/g").c_str())));
    // A line break in the authorization would add header lines of the caller's choosing.
    EXPECT_FALSE(HTTPPusher::Post(String("x\r\nEvil: 1"), String((m_Base + "/p3").c_str()), String("y")));

    EXPECT_EQ(NextRequest(), "POST /p1 auth=Bearer t0k body=613d3126623d32");
    EXPECT_EQ(NextRequest(), "POST /p2 auth=- body=78");
    EXPECT_EQ(NextRequest(), "GET /g auth=- body=");
    ASSERT_TRUE(WaitForStatistics([](const HTTPPusher::Statistics& s) { return s.succeeded == 3; }));
    EXPECT_EQ(m_Log.Count("Successfully posted " + m_Base + "/p2"), 1u);
}

TEST_F(PusherWithServer, NormalQueueDropsThe129thItemWhileTheWorkerIsBlocked)
{
    ASSERT_TRUE(HTTPPusher::Push(String((m_Base + "/hold").c_str())));
    ASSERT_EQ(NextRequest(), "GET /hold auth=- body=");
    for (uint32_t i = 0; i < HTTPPusher::k_NormalQueueLimit; ++i)
        ASSERT_TRUE(HTTPPusher::Push(String((m_Base + "/q?i=" + std::to_string(i)).c_str()))) << i;
    EXPECT_FALSE(HTTPPusher::Push(String((m_Base + "/q?i=overflow").c_str())));
    HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.dropped, 1);
    EXPECT_EQ(statistics.pending, 128);
    // The important queue has its own worker, which is not blocked.
    EXPECT_TRUE(HTTPPusher::PushImportant(String((m_Base + "/important").c_str())));
    EXPECT_EQ(NextRequest(), "GET /important auth=- body=");

    m_Server.Command("release");
    ASSERT_TRUE(WaitForStatistics([](const HTTPPusher::Statistics& s) { return s.succeeded == 130; }));
    statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.pending, 0);
    EXPECT_EQ(statistics.dropped, 1);
    // A silent drop: only the important queue names what it dropped.
    EXPECT_EQ(m_Log.Count("dropped"), 0u);
}

TEST_F(PusherWithServer, ImportantQueueIsCappedInBytes)
{
    ASSERT_TRUE(HTTPPusher::PushImportant(String((m_Base + "/hold").c_str())));
    ASSERT_EQ(NextRequest(), "GET /hold auth=- body=");

    const std::string url = m_Base + "/big?" + std::string(60000, 'b');
    HTTPPusher::Item item;
    item.url = String(url.c_str());
    const uint64_t expected = HTTPPusher::k_ImportantQueueByteLimit / item.GetByteCost();
    uint64_t queued = 0;
    while (HTTPPusher::PushImportant(String(url.c_str())) && queued <= expected)
        ++queued;
    EXPECT_EQ(queued, expected);
    HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.dropped, 1);
    EXPECT_EQ(statistics.pending, static_cast<int32_t>(expected));
    EXPECT_EQ(m_Log.Count("Important message was dropped with URL " + m_Base + "/big?bbb"), 1u);
    // The normal queue is unaffected.
    EXPECT_TRUE(HTTPPusher::Push(String((m_Base + "/normal").c_str())));
    EXPECT_EQ(NextRequest(), "GET /normal auth=- body=");
    m_Server.Command("release");
}

TEST_F(PusherWithServer, CountsFailuresWithoutRetrying)
{
    // Port 1 on loopback refuses; other schemes are never tried.
    EXPECT_TRUE(HTTPPusher::Push("http://127.0.0.1:1/refused"));
    EXPECT_TRUE(HTTPPusher::Push(String(("ftp" + m_Base.substr(4) + "/file").c_str())));
    EXPECT_TRUE(HTTPPusher::Push(String((m_Base + "/after").c_str())));
    EXPECT_EQ(NextRequest(), "GET /after auth=- body=");
    ASSERT_TRUE(WaitForStatistics([](const HTTPPusher::Statistics& s) { return s.succeeded == 1; }));
    const HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.failed, 2);
    EXPECT_EQ(m_Log.Count("Failed to perform url request. Error: "), 2u);
    EXPECT_EQ(m_Log.Count("Failed to perform url request. Error: Unsupported protocol"), 1u);
}

TEST_F(PusherWithServer, ShutdownDropsWhatIsStillQueued)
{
    ASSERT_TRUE(HTTPPusher::Push(String((m_Base + "/hold").c_str())));
    ASSERT_EQ(NextRequest(), "GET /hold auth=- body=");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(HTTPPusher::Push(String((m_Base + "/late").c_str())));
    m_Server.Command("release");
    HTTPPusher::Shutdown();
    const HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.pending, 0);
    EXPECT_FALSE(HTTPPusher::Push(String((m_Base + "/gone").c_str())));
    // Initialize starts a fresh pusher with fresh counters.
    HTTPPusher::Initialize();
    EXPECT_TRUE(HTTPPusher::Push(String((m_Base + "/again").c_str())));
    std::string line;
    do
        line = NextRequest();
    while (line == "GET /late auth=- body=");
    EXPECT_EQ(line, "GET /again auth=- body=");
}
} // namespace
