#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"

#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/PythonPeer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <gtest/gtest.h>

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
} // namespace
