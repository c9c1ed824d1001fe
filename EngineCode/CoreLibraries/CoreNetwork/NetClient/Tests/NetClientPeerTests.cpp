#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/Tests/NetTestLog.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/HostilePeerSupport.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

using PacketClient = net::NetClient<net::protocol::PacketConnection>;

class Recorder : public SignalTarget
{
public:
    explicit Recorder(net::NetClientBase& client)
    {
        client.m_SignalConnected.Connect(this, &Recorder::OnConnected);
        client.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
        client.m_SignalMessage.Connect(this, &Recorder::OnMessage);
    }
    void OnConnected(Ptr<net::Connection>) { ++m_Connected; }
    void OnDisconnected(Ptr<net::Connection>) { ++m_Disconnected; }
    void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData& data) { m_Sizes.push_back(data.GetSize()); }
    int m_Connected = 0;
    int m_Disconnected = 0;
    std::vector<uint32_t> m_Sizes;
};

std::string StartEchoPeer(nettest::PythonPeer& peer)
{
    std::optional<std::string> line = peer.ReadLine();
    if (!line || line->rfind("port ", 0) != 0)
        return std::string();
    return line->substr(5);
}

TEST(NetClientPeerTest, ExchangesFramesWithAnIndependentPeer)
{
    for (bool async : {false, true})
    {
        nettest::PythonPeer peer({PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "server", "--echo"});
        const std::string port = StartEchoPeer(peer);
        ASSERT_FALSE(port.empty());

        PacketClient client;
        Recorder recorder(client);
        if (async)
        {
            ASSERT_TRUE(client.ConnectAsync(String("127.0.0.1:" + port)));
            ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Connected == 1; }));
        }
        else
            ASSERT_TRUE(client.Connect(String("127.0.0.1"), String(port)));
        EXPECT_TRUE(client.IsConnected());
        ASSERT_TRUE(peer.WaitFor("connected"));

        const std::vector<uint32_t> sizes = {0, 100, 70000};
        for (uint32_t size : sizes)
            client.SendToConnection(0, BinaryStreamData(std::string(size, 'q').data(), size));
        for (uint32_t size : sizes)
            ASSERT_TRUE(peer.WaitFor("frame " + std::to_string(size)));
        ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Sizes.size() == sizes.size(); }));
        EXPECT_EQ(recorder.m_Sizes, sizes);
        EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_MessagesReceived), 3);
        EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_BytesReceived), 70100 + 3 * 8);

        // The peer goes away: the frame thread hears it once.
        peer.Command("quit");
        ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Disconnected == 1; }));
        EXPECT_FALSE(client.IsConnected());
    }
}

TEST(NetClientPeerTest, RefusedAsyncConnectReportsADisconnection)
{
    // Find a free port, then leave it without a listener.
    std::string port;
    {
        nettest::PythonPeer peer({PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "server"});
        port = StartEchoPeer(peer);
    }
    ASSERT_FALSE(port.empty());
    PacketClient client;
    Recorder recorder(client);
    ASSERT_TRUE(client.ConnectAsync(String("127.0.0.1"), String(port)));
    ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Disconnected == 1; }));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IsConnecting());
    EXPECT_EQ(recorder.m_Connected, 0);
}

// The old link fails with a protocol error on the "Network" thread while the frame thread,
// reconnecting from the slot of the first message, waits for that link to go idle: neither
// thread may wait for the other.
TEST(NetClientPeerTest, ReconnectWhileTheOldLinkFailsNeverHangs)
{
    nettest::PythonPeer peer({PAVO_NETCLIENT_TESTS_DIR "/HostilePeer.py", "server", "reconnect", "10000000"});
    const std::string port = StartEchoPeer(peer);
    ASSERT_FALSE(port.empty());
    const String address("127.0.0.1:" + port);

    class Reconnector : public SignalTarget
    {
    public:
        Reconnector(PacketClient& client, const String& address) : m_Client(client), m_Address(address)
        {
            client.m_SignalConnected.Connect(this, &Reconnector::OnConnected);
            client.m_SignalMessage.Connect(this, &Reconnector::OnMessage);
        }
        void OnConnected(Ptr<net::Connection>) { ++m_Connected; }
        void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData&)
        {
            if (!m_Reconnected)
                m_Reconnected = m_Client.ConnectAsync(m_Address);
        }
        PacketClient& m_Client;
        String m_Address;
        int m_Connected = 0;
        bool m_Reconnected = false;
    };

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        PacketClient client;
        Reconnector reconnector(client, address);
        ASSERT_TRUE(client.ConnectAsync(address));
        ASSERT_TRUE(nettest::DrainUntil(client, [&] { return reconnector.m_Connected == 2; }));
        EXPECT_TRUE(reconnector.m_Reconnected);
    }
}

// A hostile server against the client base: the link is dropped with one line of the bound, and
// another link of the process is still answered.
TEST(NetClientPeerTest, HostileServerIsBounded)
{
    const struct
    {
        const char* attack;
        int count;
    } attacks[] = {{"framerun", 10000000}, {"pings", 3000000}};
    for (const auto& attack : attacks)
    {
        SCOPED_TRACE(attack.attack);
        // Set up before and shut down after every link: no other thread writes to the log then.
        nettest::CapturedLog log(dbCODEWARNING);
        nettest::PythonPeer echo({PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "server", "--echo"});
        const std::string echoPort = StartEchoPeer(echo);
        ASSERT_FALSE(echoPort.empty());
        PacketClient good;
        Recorder goodRecorder(good);
        ASSERT_TRUE(good.Connect(String("127.0.0.1"), String(echoPort)));

        nettest::PythonPeer hostile(
            {PAVO_NETCLIENT_TESTS_DIR "/HostilePeer.py", "server", attack.attack, std::to_string(attack.count)});
        const std::string port = StartEchoPeer(hostile);
        ASSERT_FALSE(port.empty());
        const uint64_t before = nettest::ResidentBytes();
        log.Take();
        PacketClient client;
        Recorder recorder(client);
        ASSERT_TRUE(client.Connect(String("127.0.0.1"), String(port)));
        ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Disconnected == 1; }));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(log.Count("dropped: more than 65536 frames in one read."), 1u);
        if (!nettest::IsSanitizerBuild())
        {
            EXPECT_LE(nettest::ResidentBytes(), before + nettest::k_AttackMemoryAllowance)
                << "before " << before << " bytes";
        }

        good.SendToConnection(0, BinaryStreamData("still here", 10));
        EXPECT_TRUE(nettest::DrainUntil(good, [&] { return goodRecorder.m_Sizes == std::vector<uint32_t>{10}; }));
    }
}
} // namespace
