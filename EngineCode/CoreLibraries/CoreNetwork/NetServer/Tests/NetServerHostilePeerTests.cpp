// A server built on the server base against peers that try to make it grow without bound: each
// attack ends with the attacking link dropped where a bound applies (one log line), nothing kept
// of closed links, the well-behaved link still answered, and (outside sanitizer builds) the
// resident memory within 64 MiB of its size before the attack.

#include "EngineCode/CoreLibraries/CoreNetwork/NetServer/NetServer.h"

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

using PacketServer = net::NetServer<net::protocol::PacketConnection>;

class Recorder : public SignalTarget
{
public:
    explicit Recorder(net::NetServerBase& server)
    {
        server.m_SignalAccepted.Connect(this, &Recorder::OnAccepted);
        server.m_SignalDisconnected.Connect(this, &Recorder::OnDisconnected);
        server.m_SignalMessage.Connect(this, &Recorder::OnMessage);
    }
    void OnAccepted(Ptr<net::Connection> connection)
    {
        ++m_Accepted;
        if (!m_First)
            m_First = connection;
    }
    void OnDisconnected(Ptr<net::Connection>) { ++m_Disconnected; }
    void OnMessage(const Ptr<net::Connection>& connection, const BinaryStreamData& data)
    {
        if (connection == m_First)
            m_GoodSizes.push_back(data.GetSize());
    }
    int m_Accepted = 0;
    int m_Disconnected = 0;
    Ptr<net::Connection> m_First; // the well-behaved peer, connected first
    std::vector<uint32_t> m_GoodSizes;
};

struct Attack
{
    const char* name;
    const char* attack;
    int count;
    const char* line; // the one line of the bound that drops the link; null: no bound applies
};

TEST(NetServerHostilePeerTest, AttacksAreBoundedAndTheOtherLinkIsStillAnswered)
{
    const std::vector<Attack> attacks = {
        {"compressed run of empty frames", "framerun", 10000000, "HandleRead false, inflated data exceeds"},
        {"compressed pings, never reading", "pings", 3000000, "HandleRead false, inflated data exceeds"},
        {"switch-over and one frame, then close", "switchone", 2000, nullptr},
        {"opened and reset", "reset", 30000, nullptr},
    };
    for (const Attack& attack : attacks)
    {
        SCOPED_TRACE(attack.name);
        // Only the warnings and errors: a capture of every line of 30,000 links would itself
        // be the growth this test looks for. It outlives the server: the log is set up and
        // shut down while no other thread writes to it.
        nettest::CapturedLog log(dbCODEWARNING);
        PacketServer server;
        Recorder recorder(server);
        ASSERT_TRUE(server.Listen(0));
        const std::string port = std::to_string(server.GetListenPort());
        nettest::PythonPeer good({PAVO_NETCLIENT_TESTS_DIR "/PacketPeer.py", "client", port});
        ASSERT_TRUE(good.WaitFor("connected"));
        ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Accepted == 1; }));

        const uint64_t before = nettest::ResidentBytes();
        log.Take();
        nettest::PythonPeer hostile(
            {PAVO_NETCLIENT_TESTS_DIR "/HostilePeer.py", "client", port, attack.attack, std::to_string(attack.count)});
        const bool many = attack.line == nullptr;
        ASSERT_TRUE(nettest::DrainUntilPeerSays(server, hostile, many ? "done" : "sent"));
        if (!many)
        {
            // The attacking link is dropped: only the good one is left.
            ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_Disconnected == 1; }));
            EXPECT_EQ(log.Count(attack.line), 1u);
        }
        else
        {
            ASSERT_TRUE(nettest::DrainUntil(
                server, [&] { return recorder.m_Disconnected == attack.count && server.GetConnectionCount() == 1; }));
        }
        // Closed links are not kept until their time-out.
        EXPECT_EQ(server.GetConnectionCount(), 1u);
        EXPECT_EQ(server.GetUnauthenticatedCount(), 1u);
        if (!nettest::IsSanitizerBuild())
        {
            EXPECT_LE(nettest::ResidentBytes(), before + nettest::k_AttackMemoryAllowance)
                << "before " << before << " bytes";
        }

        // The well-behaved link is still answered, both ways.
        good.Command("send 10");
        ASSERT_TRUE(nettest::DrainUntil(server, [&] { return recorder.m_GoodSizes.size() == 1; }));
        server.SendToConnection(recorder.m_First->GetID(), BinaryStreamData("ok", 2));
        EXPECT_TRUE(good.WaitFor("frame 2"));
        recorder.m_First = nullptr;
    }
}
} // namespace
