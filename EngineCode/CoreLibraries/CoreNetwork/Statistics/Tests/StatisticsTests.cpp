#include "EngineCode/CoreLibraries/CoreNetwork/Statistics/Statistics.h"

#include "EngineCode/CoreLibraries/CoreNetwork/NetworkReactor/NetworkReactor.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using net::StatisticsInterface;

TEST(StatisticsTest, FormatBytesScalesOnTheQuotientOfTheSmallerUnit)
{
    struct Case
    {
        uint64_t value;
        bool scale;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, true, "0b"},
        {1024, true, "1024b"},
        {1025, true, "1kb"},
        {1048577, true, "1024kb"},
        {1049600, true, "1mb"},
        {1ull << 30, true, "1024mb"},
        {(1ull << 30) + (1ull << 21), true, "1gb"},
        {5000, false, "5000b"},
        {~0ull, false, "18446744073709551615b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatisticsInterface::FormatBytes(c.value, c.scale), c.text) << c.value << " scale " << c.scale;
    EXPECT_STREQ(StatisticsInterface::FormatKind(1), "Client");
    EXPECT_STREQ(StatisticsInterface::FormatKind(0), "Server");
}

TEST(StatisticsTest, RegistryFollowsRegistrationAndDestruction)
{
    const size_t before = StatisticsInterface::GetRegistry().size();
    {
        StatisticsInterface stats(StatisticsInterface::e_KindServer);
        stats.Add(StatisticsInterface::e_MessagesSent, 5);
        stats.Register();
        stats.Register();
        auto registry = StatisticsInterface::GetRegistry();
        ASSERT_EQ(registry.size(), before + 1);
        // The snapshot is taken at registration.
        EXPECT_EQ(registry.at(&stats)[StatisticsInterface::e_MessagesSent], 5);
        stats.Unregister();
        EXPECT_EQ(StatisticsInterface::GetRegistry().size(), before);
        stats.Register();
        EXPECT_TRUE(stats.IsRegistered());
    }
    // The destructor unregisters.
    EXPECT_EQ(StatisticsInterface::GetRegistry().size(), before);
}

class StatusReportTest : public ::testing::Test
{
protected:
    void SetUp() override { StatisticsInterface::ResetReportTime(); }

    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        const std::string text = testsupport::ReadWholeFile(m_Dir.File("status-net.txt"));
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    testsupport::TempDir m_Dir;
};

TEST_F(StatusReportTest, LinesShowRatesTotalsAndRatios)
{
    StatisticsInterface stats(StatisticsInterface::e_KindServer);
    stats.SetName("srv");
    stats.SetPort(1234);
    stats.Register();
    stats.Add(StatisticsInterface::e_BytesQueued, 4000);
    stats.Add(StatisticsInterface::e_BytesWritten, 2000);
    stats.Add(StatisticsInterface::e_BytesReceived, 10000);
    stats.Add(StatisticsInterface::e_BytesRead, 5000);
    stats.Add(StatisticsInterface::e_MessagesReceived, 30);
    stats.Add(StatisticsInterface::e_MessagesSent, 20);
    stats.Add(StatisticsInterface::e_ConnectionsTotal, 3);
    stats.Add(StatisticsInterface::e_ConnectionsCurrent, 2);

    StatisticsInterface::WriteStatusReport(TimeValue(2, 0), m_Dir.File("status-net.txt"));
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Global Send: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(", buffers: "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "Server:srv:1234 - Send: 1000b/s (cmp: 50%), Tot: 4000b/2000b (cmp: 50%) "
                        "Recv: 2kb/s (cmp: 50%) Tot: 10000b/5000b (cmp: 50%) Msg/s: 15/10 Handler: 2(3)");
    StatisticsInterface::GlobalStatistics global = StatisticsInterface::GetGlobalStatistics();
    EXPECT_EQ(global.m_Totals[StatisticsInterface::e_BytesWritten], 2000);
    EXPECT_EQ(global.m_BytesWrittenPerSecond, 1000);
    EXPECT_EQ(global.m_BytesReadPerSecond, 2500);
    EXPECT_EQ(global.m_MessagesReceivedPerSecond, 15);
    EXPECT_EQ(global.m_MessagesSentPerSecond, 10);

    // No traffic since: rates and their ratios are 0, the totals stay.
    StatisticsInterface::WriteStatusReport(TimeValue(3, 0), m_Dir.File("status-net.txt"));
    lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Server:srv:1234 - Send: 0b/s (cmp: 0%), Tot: 4000b/2000b (cmp: 50%) "
                        "Recv: 0b/s (cmp: 0%) Tot: 10000b/5000b (cmp: 50%) Msg/s: 0/0 Handler: 2(3)");
}

TEST_F(StatusReportTest, IdleObjectAndRepeatedReportAtOneInstant)
{
    StatisticsInterface stats(StatisticsInterface::e_KindClient);
    stats.Register();
    // Two reports at the same instant must not divide by zero.
    StatisticsInterface::WriteStatusReport(TimeValue(0, 0), m_Dir.File("status-net.txt"));
    StatisticsInterface::WriteStatusReport(TimeValue(0, 0), m_Dir.File("status-net.txt"));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Client::0 - Send: 0b/s (cmp: 0%), Tot: 0b/0b (cmp: 0%) "
                        "Recv: 0b/s (cmp: 0%) Tot: 0b/0b (cmp: 0%) Msg/s: 0/0 Handler: 0(0)");
}

TEST_F(StatusReportTest, UnopenableFileChangesNothing)
{
    StatisticsInterface stats(StatisticsInterface::e_KindServer);
    stats.Register();
    stats.Add(StatisticsInterface::e_BytesWritten, 100);
    StatisticsInterface::WriteStatusReport(TimeValue(1, 0), m_Dir.File("missing/status-net.txt"));
    EXPECT_EQ(StatisticsInterface::GetRegistry().at(&stats)[StatisticsInterface::e_BytesWritten], 0);
    StatisticsInterface::WriteStatusReport(TimeValue(1, 0), m_Dir.File("status-net.txt"));
    EXPECT_EQ(StatisticsInterface::GetRegistry().at(&stats)[StatisticsInterface::e_BytesWritten], 100);
}
TEST_F(StatusReportTest, TimerWritesTheFileEverySecondUntilStopped)
{
    testsupport::ScopedCurrentDirectory cwd(m_Dir.Path());
    net::NetworkReactor& reactor = net::NetworkReactor::GetInstance();
    reactor.AddWorker();
    StatisticsInterface stats(StatisticsInterface::e_KindServer);
    stats.SetName("timed");
    stats.Register();
    StatisticsInterface::StartStatusReport();
    bool written = false;
    for (int i = 0; i < 100 && !written; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        written =
            testsupport::ReadWholeFile(m_Dir.File("status-net.txt")).find("Server:timed:0 - ") != std::string::npos;
    }
    StatisticsInterface::StopStatusReport();
    reactor.Stop();
    EXPECT_TRUE(written);
}
} // namespace
