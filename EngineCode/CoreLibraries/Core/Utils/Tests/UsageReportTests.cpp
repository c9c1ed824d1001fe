#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"

#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/Tests/RecordingHTTPPusher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const char* const k_Collector = "http://127.0.0.1:9/funnel";

class UsageReportTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetUsageEvents(); }
    void TearDown() override { ResetUsageEvents(); }

    void SendAllForms()
    {
        SendUsageEvent("started");
        SendUsageEventValue("login", "ok");
        SendUsageEventSubscription("quit", 42);
        SendUsageEventValueSubscription("login_window", "open", 7);
    }

    testsupport::RecordingHTTPPusher m_Pusher;
};

TEST_F(UsageReportTest, NothingIsQueuedWithoutACollector)
{
    SendAllForms();
    EXPECT_TRUE(m_Pusher.Urls().empty());
    EXPECT_EQ(0, m_Pusher.Initializations());
    EXPECT_FALSE(AreUsageEventsEnabled());
}

TEST_F(UsageReportTest, AnEmptySetUpArgumentKeepsReportingOff)
{
    struct Case
    {
        const char* address;
        const char* category;
        const char* platform;
    };
    const std::vector<Case> cases = {{"", "client", "pc"}, {k_Collector, "", "pc"}, {k_Collector, "client", ""}};
    for (const Case& c : cases)
    {
        InitUsageEvents(c.address, c.category, c.platform);
        SendAllForms();
    }
    EXPECT_TRUE(m_Pusher.Urls().empty());
    EXPECT_EQ(0, m_Pusher.Initializations());
}

TEST_F(UsageReportTest, BuildsTheFourUrlForms)
{
    InitUsageEvents(k_Collector, "client", "pc");
    EXPECT_EQ(1, m_Pusher.Initializations());
    SendAllForms();
    SendUsageEventValue("enter_splashscreen", "1000:7");
    SendUsageEventSubscription("neg", -3);

    const std::string prefix = std::string(k_Collector) + "?category=client&platform=pc&action=";
    const std::vector<std::string> expected = {
        prefix + "started",
        prefix + "login&value=ok",
        prefix + "quit&subscription_id=42",
        prefix + "login_window&value=open&subscription_id=7",
        prefix + "enter_splashscreen&value=1000:7",
        prefix + "neg&subscription_id=-3",
    };
    EXPECT_EQ(expected, m_Pusher.Urls());
}

TEST_F(UsageReportTest, EscapesActionAndValueSoTheyCannotAddParameters)
{
    InitUsageEvents(k_Collector, "client", "pc");
    SendUsageEventValue("a&b=c", "x y/z?%#");
    SendUsageEventValue("", "");
    const std::string prefix = std::string(k_Collector) + "?category=client&platform=pc&action=";
    const std::vector<std::string> expected = {
        prefix + "a%26b%3Dc&value=x%20y%2Fz%3F%25%23",
        prefix + "&value=",
    };
    EXPECT_EQ(expected, m_Pusher.Urls());
}

TEST(UsageReportEscape, KeepsOnlyTheSafeCharacters)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"AZaz09-._~:", "AZaz09-._~:"},
        {"sending_inplay", "sending_inplay"},
        {"+", "%2B"},
        {std::string("a\0b", 3), "a%00b"},
        {"\x7f\x80\xff", "%7F%80%FF"},
        {"\xc3\xa9", "%C3%A9"},
        {"\r\n", "%0D%0A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.out, EscapeUsageEventText(String(c.in)).GetStdString()) << c.in;
}

TEST_F(UsageReportTest, ResetTurnsReportingOffAgain)
{
    InitUsageEvents(k_Collector, "client", "pc");
    EXPECT_TRUE(AreUsageEventsEnabled());
    ResetUsageEvents();
    SendAllForms();
    EXPECT_TRUE(m_Pusher.Urls().empty());
}
} // namespace
