#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/StreamConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/ToolConnectionProtocol.h"

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/Tests/ByteStreamPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

using net::protocol::RawProtocol;
using net::protocol::StreamConnection;
using net::protocol::ToolConnectionProtocol;

// What a client or server base hands to the frame thread.
class Recorder : public SignalTarget
{
public:
    template <typename Base> explicit Recorder(Base& base)
    {
        base.m_SignalMessage.Connect(this, &Recorder::OnMessage);
        base.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
    }
    void OnMessage(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
    {
        m_Messages.push_back(nettest::ToString(data));
        m_Connection = connection;
    }
    void OnDisconnected(Ptr<net::Connection>) { ++m_Disconnected; }

    std::vector<std::string> m_Messages;
    Ptr<net::Connection> m_Connection;
    int m_Disconnected = 0;
};

class AcceptRecorder : public SignalTarget
{
public:
    explicit AcceptRecorder(net::NetServerBase& server) { server.m_SignalAccepted.Connect(this, &AcceptRecorder::OnAccepted); }
    void OnAccepted(Ptr<net::Connection> connection) { m_Accepted = connection; }
    Ptr<net::Connection> m_Accepted;
};

std::string Prefix(uint32_t length)
{
    return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                       static_cast<char>(length)};
}

TEST(ToolServerWithPeer, ReassemblesSplitFramesAnswersAndDropsALengthOverTheLimit)
{
    net::NetServer<ToolConnectionProtocol> server;
    Recorder recorder(server);
    AcceptRecorder accepts(server);
    ASSERT_TRUE(server.Listen(0));
    nettest::ByteStreamPeer peer("client", std::to_string(server.GetListenPort()));
    ASSERT_TRUE(peer.WaitConnected());
    ASSERT_TRUE(nettest::DrainUntil(server, [&] { return accepts.m_Accepted != nullptr; }));
    // Authenticated from the start: the time-out list never holds it.
    EXPECT_TRUE(accepts.m_Accepted->IsAuthenticated());
    EXPECT_EQ(server.GetUnauthenticatedCount(), 0u);

    peer.Send(Prefix(5).substr(0, 2));
    peer.Send(Prefix(5).substr(2) + "hel");
    peer.Send("lo" + Prefix(0) + Prefix(1));
    peer.Send("z");
    ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Messages.size() == 3; }));
    EXPECT_EQ(recorder.m_Messages, (std::vector<std::string>{"hello", "", "z"}));

    const uint32_t id = accepts.m_Accepted->GetID();
    server.SendToConnection(id, ToolConnectionProtocol::MakeMessage(BinaryStreamData("pong", 4)));
    EXPECT_EQ(peer.Receive(8), Prefix(4) + "pong");

    ToolConnectionProtocol* tool = dynamic_cast<ToolConnectionProtocol*>(accepts.m_Accepted.Get());
    ASSERT_NE(tool, nullptr);
    tool->SetMaximumMessageLength(16);
    peer.Send(Prefix(17));
    EXPECT_TRUE(peer.WaitClosed());
    ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Disconnected == 1; }));
    EXPECT_EQ(recorder.m_Messages.size(), 3u);
}

TEST(RawClientWithPeer, DeliversEachReadAndSendsBytesUnchanged)
{
    nettest::ByteStreamPeer peer("server");
    const std::string port = peer.Port();
    ASSERT_FALSE(port.empty());
    net::NetClient<RawProtocol> client;
    Recorder recorder(client);
    ASSERT_TRUE(client.Connect(String("127.0.0.1"), String(port.c_str())));
    ASSERT_TRUE(peer.WaitConnected());
    EXPECT_TRUE(client.GetConnection()->IsAuthenticated());

    peer.Send("ab");
    peer.Send(std::string("c\0d", 3));
    ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Messages.size() == 2; }));
    EXPECT_EQ(recorder.m_Messages, (std::vector<std::string>{"ab", std::string("c\0d", 3)}));

    client.SendText(String("hi\r\n"));
    EXPECT_EQ(peer.Receive(4), "hi\r\n");
}

TEST(StreamClientWithPeer, DeliversLinesAcrossReadsAndDropsAnOverlongLine)
{
    nettest::ByteStreamPeer peer("server");
    const std::string port = peer.Port();
    ASSERT_FALSE(port.empty());
    net::NetClient<StreamConnection> client;
    Recorder recorder(client);
    ASSERT_TRUE(client.Connect(String("127.0.0.1"), String(port.c_str())));
    ASSERT_TRUE(peer.WaitConnected());

    peer.Send("one\ntw");
    peer.Send("o\n");
    peer.Send("\x04");
    ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Messages.size() == 3; }));
    EXPECT_EQ(recorder.m_Messages, (std::vector<std::string>{"one\n", "two\n", "\x04"}));

    Ptr<net::Connection> connection = client.GetConnection();
    StreamConnection* stream = dynamic_cast<StreamConnection*>(connection.Get());
    ASSERT_NE(stream, nullptr);
    stream->SetMaximumLineLength(8);
    peer.Send("12345678");
    peer.Send("9");
    ASSERT_TRUE(nettest::DrainUntil(client, [&] { return recorder.m_Disconnected == 1; }));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(recorder.m_Messages.size(), 3u);
}
} // namespace
