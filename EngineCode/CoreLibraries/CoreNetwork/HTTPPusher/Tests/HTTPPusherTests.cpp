#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"
#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/Tests/RecordingHTTPPusher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Before Initialize (and after Shutdown) there is no pusher: nothing is queued or counted.
TEST(HTTPPusherAbsent, RefusesEveryCallAndReportsZeros)
{
    HTTPPusher::Shutdown();
    EXPECT_FALSE(HTTPPusher::Push("http://127.0.0.1/a"));
    EXPECT_FALSE(HTTPPusher::Push(String("http://127.0.0.1/b")));
    EXPECT_FALSE(HTTPPusher::Push(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(HTTPPusher::PushImportant("http://127.0.0.1/c"));
    EXPECT_FALSE(HTTPPusher::Post(String(), String("http://127.0.0.1/d"), String("x=1")));
    const HTTPPusher::Statistics statistics = HTTPPusher::GetStatistics();
    EXPECT_EQ(statistics.succeeded, 0);
    EXPECT_EQ(statistics.dropped, 0);
    EXPECT_EQ(statistics.failed, 0);
    EXPECT_EQ(statistics.pending, 0);
    HTTPPusher::Shutdown();
}

TEST(HTTPPusherBackendSeam, PassesUrlsUpToTheItemSizeAndCutsLongerOnes)
{
    struct Case
    {
        size_t length;
        size_t expected;
    };
    const std::vector<Case> cases = {{0, 0}, {20, 20}, {0xfffe, 0xfffe}, {0xffff, 0xfffe}, {0x20000, 0xfffe}};
    testsupport::RecordingHTTPPusher recorder;
    for (const Case& c : cases)
    {
        const std::string url(c.length, 'u');
        EXPECT_TRUE(HTTPPusher::Push(url.c_str()));
        ASSERT_FALSE(recorder.Urls().empty());
        EXPECT_EQ(c.expected, recorder.Urls().back().size()) << "length " << c.length;
    }
    HTTPPusher::Initialize();
    EXPECT_EQ(1, recorder.Initializations());
}

TEST(HTTPPusherBackendSeam, ReportsTheBackendsRefusal)
{
    testsupport::RecordingHTTPPusher refusing(false);
    EXPECT_FALSE(HTTPPusher::Push("http://127.0.0.1/x"));
    EXPECT_EQ(1u, refusing.Urls().size());
}
} // namespace
