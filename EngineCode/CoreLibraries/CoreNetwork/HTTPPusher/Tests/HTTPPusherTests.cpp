#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/HTTPPusher.h"
#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/Tests/RecordingHTTPPusher.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
class CapturingAppender final : public zrDebugInternals::LogAppender
{
public:
    explicit CapturingAppender(std::vector<std::string>* lines) : m_Lines(lines) {}
    void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override { m_Lines->push_back(text); }
    void Flush() override {}

private:
    std::vector<std::string>* m_Lines;
};

// The stand-in logs once per process, so everything about it is checked in one test.
TEST(HTTPPusherStandIn, RefusesEveryRequestAndSaysSoOnce)
{
    std::vector<std::string> lines;
    dbInit(0, false);
    dbSetEnabled(true);
    dbAddAppender(new CapturingAppender(&lines));

    HTTPPusher::Initialize();
    EXPECT_FALSE(HTTPPusher::Push("http://127.0.0.1/a"));
    EXPECT_FALSE(HTTPPusher::Push(String("http://127.0.0.1/b")));
    EXPECT_FALSE(HTTPPusher::Push(static_cast<const char*>(nullptr)));
    dbShutdown();

    const auto notice = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& line)
                                      { return line.find("HTTP pusher not available yet") != std::string::npos; });
    EXPECT_EQ(1, notice);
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
