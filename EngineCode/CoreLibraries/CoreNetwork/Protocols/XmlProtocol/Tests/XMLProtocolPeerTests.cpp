#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/XmlProtocol/XMLProtocol.h"

#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/NetTestEnvironment.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/Tests/ByteStreamPeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const ::testing::Environment* const g_Network = ::testing::AddGlobalTestEnvironment(new nettest::NetworkEnvironment);

using net::protocol::XMLProtocol;

class Recorder : public SignalTarget
{
public:
    explicit Recorder(net::NetServerBase& server)
    {
        server.m_SignalMessage.Connect(this, &Recorder::OnMessage);
        server.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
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

TEST(XmlServerWithPeer, FramesSplitDocumentsThenRepliesToANestedRootAndDrops)
{
    net::NetServer<XMLProtocol> server;
    Recorder recorder(server);
    ASSERT_TRUE(server.Listen(0));
    nettest::ByteStreamPeer peer("client", std::to_string(server.GetListenPort()));
    ASSERT_TRUE(peer.WaitConnected());

    peer.Send("<message>");
    peer.Send("hello</message>\r\n<message/>");
    peer.Send("\n");
    ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Messages.size() == 2; }));
    EXPECT_EQ(recorder.m_Messages, (std::vector<std::string>{"<message>hello</message>", "<message/>"}));

    // The owner answers on the connection through the protocol's own send.
    XMLProtocol* xml = dynamic_cast<XMLProtocol*>(recorder.m_Connection.Get());
    ASSERT_NE(xml, nullptr);
    xml->SendText(String("<message ok=\"1\"/>"));
    EXPECT_EQ(peer.Receive(18), "<message ok=\"1\"/>");

    peer.Send("<message><message/></message>");
    const std::string reply = XMLProtocol::FormatError(
        String("xml contains nested nodes with same name as root node! <message>.  This is not allowed."), 0)
                                  .c_str();
    EXPECT_EQ(peer.Receive(reply.size()), reply);
    EXPECT_TRUE(peer.WaitClosed());
    ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Disconnected == 1; }));
    EXPECT_EQ(recorder.m_Messages.size(), 2u);
}
} // namespace
