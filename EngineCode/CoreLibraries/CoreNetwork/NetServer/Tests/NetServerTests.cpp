#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/Tests/NetTestLog.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

class PacketServer : public net::NetServer<net::protocol::PacketConnection>
{
public:
    // Before this class's part goes: a connection may still call the server from the Network thread.
    ~PacketServer() override { Shutdown(); }
    using NetServerBase::IsTransientAcceptError;
};

class Recorder : public SignalTarget
{
public:
    explicit Recorder(net::NetServerBase& server)
    {
        server.m_SignalAccepted.Connect(this, &Recorder::OnAccepted);
        server.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
        server.m_SignalMessage.Connect(this, &Recorder::OnMessage);
    }
    void OnAccepted(Ptr<net::Connection> connection) { m_Accepted.push_back(connection); }
    void OnDisconnected(Ptr<net::Connection>) { ++m_Disconnected; }
    void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData& data) { m_Sizes.push_back(data.GetSize()); }
    std::vector<Ptr<net::Connection>> m_Accepted;
    int m_Disconnected = 0;
    std::vector<uint32_t> m_Sizes;
};

// A listening packet server on an ephemeral loopback port, its clock in whole seconds set by the
// test, and one peer connected to it.
class NetServerTest : public ::testing::Test
{
protected:
    void Start(int32_t authenticationTimeout, bool silentPeer = false)
    {
        m_Server = std::make_unique<PacketServer>();
        m_Server->SetClock([this] { return TimeValue(m_Seconds.load(), 0); });
        m_Server->SetAuthenticationTimeout(authenticationTimeout);
        m_Recorder = std::make_unique<Recorder>(*m_Server);
        ASSERT_TRUE(m_Server->Listen(0));
        const std::string port = std::to_string(m_Server->GetListenPort());
        std::vector<std::string> args = {PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "client", port};
        if (silentPeer)
            args.push_back("--silent");
        m_Peer = std::make_unique<nettest::PythonPeer>(args);
        ASSERT_TRUE(m_Peer->WaitFor("connected"));
        ASSERT_TRUE(Drain([&] { return m_Recorder->m_Accepted.size() == 1; }));
        m_Connection = m_Recorder->m_Accepted[0];
    }
    void TearDown() override
    {
        m_Connection = nullptr;
        m_Recorder.reset();
        m_Server.reset();
    }
    template <typename Done> bool Drain(Done done) { return nettest::DrainUntil(*m_Server, done); }
    // Moves the clock and lets a few service ticks see it.
    void SetTime(int32_t seconds)
    {
        m_Seconds.store(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    net::protocol::PacketConnection& Packet() { return static_cast<net::protocol::PacketConnection&>(*m_Connection); }

    std::atomic<int32_t> m_Seconds{0};
    std::unique_ptr<PacketServer> m_Server;
    std::unique_ptr<Recorder> m_Recorder;
    std::unique_ptr<nettest::PythonPeer> m_Peer;
    Ptr<net::Connection> m_Connection;
};

TEST_F(NetServerTest, FrameLimitBeforeAuthentication)
{
    Start(0);
    EXPECT_FALSE(m_Connection->IsAuthenticated());
    m_Peer->Command("send 65532"); // L = 65536: the largest frame allowed
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Sizes.size() == 1; }));
    EXPECT_EQ(m_Recorder->m_Sizes[0], 65532u);
    m_Peer->Command("header 65537");
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(m_Server->GetConnectionCount(), 0u);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_ConnectionsCurrent), 0);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_ConnectionsTotal), 1);
}

TEST_F(NetServerTest, AuthenticatedConnectionTakesLargerFramesUnderItsNewId)
{
    Start(60);
    const uint32_t oldId = m_Connection->GetID();
    EXPECT_FALSE(m_Server->AuthenticateConnection(12345, 7));
    ASSERT_TRUE(m_Server->AuthenticateConnection(oldId, 7));
    EXPECT_TRUE(m_Connection->IsAuthenticated());
    EXPECT_EQ(m_Server->GetConnection(7).Get(), m_Connection.Get());
    EXPECT_TRUE(m_Server->GetConnection(oldId).IsEmpty());
    m_Peer->Command("send 100000");
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Sizes.size() == 1; }));
    EXPECT_EQ(m_Recorder->m_Sizes[0], 100000u);

    // Past the time-out an authenticated connection simply leaves the list.
    SetTime(61);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 0u);
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, UnauthenticatedConnectionIsClosedAfterTheTimeout)
{
    nettest::CapturedLog log;
    Start(60);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 1u);
    EXPECT_EQ(log.Count("will be closed in 60 seconds unless it authenticates."), 1u);
    SetTime(30);
    EXPECT_TRUE(m_Connection->IsConnected());
    SetTime(60);
    EXPECT_TRUE(m_Connection->IsConnected());
    // Checks run at most every 5 s: the next one after the time-out closes it.
    SetTime(66);
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("Disconnecting unauthenticated client 127.0.0.1:"), 1u);
}

TEST_F(NetServerTest, ZeroTimeoutKeepsNoList)
{
    Start(0);
    EXPECT_EQ(m_Server->GetUnauthenticatedCount(), 0u);
    SetTime(1000);
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, KeepAlivePingsAnsweringPeer)
{
    Start(0);
    SetTime(61);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    ASSERT_TRUE(Drain([&] { return Packet().GetPingAnswered().GetSeconds() == 61; }));
    // The next check after more than 60 s since the last ping pings again and keeps the link.
    SetTime(122);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    EXPECT_TRUE(m_Connection->IsConnected());
}

TEST_F(NetServerTest, KeepAliveDropsSilentPeerAfterItsUnansweredPing)
{
    nettest::CapturedLog log;
    Start(0, true);
    SetTime(61);
    ASSERT_TRUE(m_Peer->WaitFor("ping"));
    SetTime(66); // checks every 5 s; 5 s unanswered is not yet a time-out
    EXPECT_TRUE(m_Connection->IsConnected());
    SetTime(122);
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("timed out ("), 1u);
}

TEST_F(NetServerTest, SendsFromAnyThreadLeaveInOrderAndGracefulDisconnectWaitsForThem)
{
    nettest::CapturedLog log;
    Start(0);
    const uint32_t id = m_Connection->GetID();
    std::thread sender(
        [&]
        {
            for (uint32_t size : {10u, 20u, 30u})
                m_Server->SendToConnection(id, BinaryStreamData(std::string(size, 's').data(), size));
        });
    sender.join();
    m_Server->DisconnectConnection(999999); // unknown: dropped at the tick
    m_Server->DisconnectClient(id, true);
    for (const char* line : {"frame 10", "frame 20", "frame 30", "closed"})
        ASSERT_TRUE(m_Peer->WaitFor(line)) << line;
    EXPECT_EQ(log.Count("Scheduling client " + std::to_string(id) + " for disconnect, once send queue is completed."),
              1u);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_MessagesSent), 3);
    EXPECT_EQ(m_Server->GetStatistics().Get(net::StatisticsInterface::e_BytesQueued), 60 + 3 * 8);
}

TEST_F(NetServerTest, StopClosesConnectionsAndAbortedAcceptLogsNothing)
{
    nettest::CapturedLog log;
    Start(0);
    EXPECT_TRUE(m_Server->IsListening());
    m_Server->Stop();
    EXPECT_FALSE(m_Server->IsListening());
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
    ASSERT_TRUE(Drain([&] { return m_Recorder->m_Disconnected == 1; }));
    EXPECT_EQ(log.Count("HandleAccept() - error"), 0u);
}

TEST_F(NetServerTest, DestructionWaitsForBusyConnections)
{
    Start(0);
    // Traffic in both directions while the server dies.
    for (int i = 0; i < 20; ++i)
    {
        m_Peer->Command("send 5000");
        m_Server->SendToConnection(m_Connection->GetID(), BinaryStreamData(std::string(5000, 'd').data(), 5000));
    }
    m_Connection = nullptr;
    m_Recorder.reset();
    m_Server.reset();
    ASSERT_TRUE(m_Peer->WaitFor("closed"));
}

TEST(NetServerStandaloneTest, RegistersStatisticsWhileItLives)
{
    const size_t before = net::StatisticsInterface::GetRegistry().size();
    {
        PacketServer server;
        ASSERT_TRUE(server.Listen(0));
        auto registry = net::StatisticsInterface::GetRegistry();
        ASSERT_EQ(registry.size(), before + 1);
        EXPECT_EQ(server.GetStatistics().GetKind(), 0);
        EXPECT_EQ(server.GetStatistics().GetPort(), server.GetListenPort());
    }
    EXPECT_EQ(net::StatisticsInterface::GetRegistry().size(), before);
}

TEST(NetServerStandaloneTest, BindFailureLeavesNoListener)
{
    nettest::CapturedLog log;
    PacketServer first;
    ASSERT_TRUE(first.Listen(0));
    PacketServer second;
    EXPECT_FALSE(second.Listen(first.GetListenPort()));
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(log.Count("Acceptor Error: "), 1u);
}

TEST(NetServerStandaloneTest, TransientAcceptErrorsAreTold)
{
    struct Case
    {
        boost::system::errc::errc_t error;
        bool transient;
    };
    const std::vector<Case> cases = {
        {boost::system::errc::connection_aborted, true},
        {boost::system::errc::too_many_files_open, true},
        {boost::system::errc::too_many_files_open_in_system, true},
        {boost::system::errc::no_buffer_space, true},
        {boost::system::errc::not_enough_memory, true},
        {boost::system::errc::bad_file_descriptor, false},
        {boost::system::errc::invalid_argument, false},
    };
    for (const Case& c : cases)
    {
        net::BoostResult result(boost::system::errc::make_error_code(c.error));
        EXPECT_EQ(PacketServer::IsTransientAcceptError(result), c.transient) << c.error;
    }
}
} // namespace
