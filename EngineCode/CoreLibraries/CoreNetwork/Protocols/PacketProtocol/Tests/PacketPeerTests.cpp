// A packet connection on real sockets against an independent peer written with Python's zlib.

#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Tests/PacketTestSupport.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/BoostSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace packettest;
using net::protocol::PacketConnection;

// One run of the peer script; it serves one connection and ends by itself.
class PythonPeer
{
public:
    explicit PythonPeer(const std::string& arguments)
    {
        const std::string command =
            "python3 '" + std::string(PAVO_PACKET_PROTOCOL_TESTS_DIR) + "/PacketPeer.py' " + arguments;
        m_Pipe = ::popen(command.c_str(), "r");
        char line[32] = {};
        if (m_Pipe != nullptr && std::fgets(line, sizeof(line), m_Pipe) != nullptr)
            m_Port = static_cast<uint16_t>(std::atoi(line));
    }
    ~PythonPeer()
    {
        if (m_Pipe != nullptr)
            ::pclose(m_Pipe);
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;
    uint16_t Port() const { return m_Port; }

private:
    FILE* m_Pipe = nullptr;
    uint16_t m_Port = 0;
};

// The owner drops a link the reader refused, as the client base does.
class ClosingOwner : public nettest::RecordingOwner
{
public:
    void DisconnectConnection(uint32_t id) override
    {
        RecordingOwner::DisconnectConnection(id);
        m_Dropped.store(true);
        if (m_Connection != nullptr)
            m_Connection->Close();
    }
    net::Connection* m_Connection = nullptr;
    std::atomic<bool> m_Dropped{false};
};

// Gives a test access to the write queue, to build a batch the pump takes in one pass.
class BatchingConnection : public PacketConnection
{
public:
    using PacketConnection::PacketConnection;
    void QueueWithoutPump(const std::string& bytes, int32_t kind)
    {
        PushWrite(WriteQueueEntry{BinaryStreamData(bytes.data(), uint32_t(bytes.size())), kind});
    }
};

class PacketPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Service = ptr_new<net::BoostIOService>();
        m_Thread = std::thread([service = m_Service] { service->Run(); });
    }
    void TearDown() override
    {
        if (m_Connection != nullptr)
            m_Connection->Close();
        // Let the aborted read finish before the service stops.
        WaitFor([&] { return m_Connection == nullptr || !m_Connection->IsBusy(); });
        m_Service->Stop();
        m_Thread.join();
        m_Connection = nullptr;
        m_Peer.reset(); // the peer ends once its link is gone
    }

    // Starts the peer script; its port, 0 when it did not start.
    uint16_t StartPeer(const std::string& arguments)
    {
        m_Peer = std::make_unique<PythonPeer>(arguments);
        return m_Peer->Port();
    }

    bool Connect(uint16_t port, bool authenticated)
    {
        m_Connection = ptr_new<BatchingConnection>(uint32_t{1000002}, static_cast<net::NetBase*>(&m_Owner),
                                                   m_Service->CreateSocket());
        m_Owner.m_Connection = m_Connection.Get();
        m_Connection->SetAuthenticated(authenticated);
        if (!m_Connection->GetSocket()->Connect(net::Address{0x7F000001u, port}).IsSuccess())
            return false;
        m_Connection->OnConnected();
        return true;
    }

    template <typename Predicate> static bool WaitFor(Predicate predicate)
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (predicate())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return predicate();
    }

    bool WaitForMessages(size_t count)
    {
        return WaitFor([&] { return m_Owner.Messages().size() >= count; });
    }

    std::unique_ptr<PythonPeer> m_Peer;
    Ptr<net::BoostIOService> m_Service;
    std::thread m_Thread;
    ClosingOwner m_Owner;
    Ptr<BatchingConnection> m_Connection;
};

TEST_F(PacketPeerTest, SessionWithSplitHeadersPingsAndCompressionBothWays)
{
    const uint16_t port = StartPeer("session");
    ASSERT_NE(port, 0);
    ASSERT_TRUE(Connect(port, true));

    // Split header, two frames in one write, the ping answered, a switch-over inside one write.
    ASSERT_TRUE(WaitForMessages(7));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"a", "b", "c", "pong-seen", "d", "e", "f"}));
    EXPECT_TRUE(m_Connection->IsReadCompressionEnabled());

    // Our switch-over inside one batch: [message, switch-over, message], then a later batch.
    m_Connection->QueueWithoutPump("x1", net::Connection::e_WriteMessage);
    m_Connection->QueueWithoutPump(Control(0), net::Connection::e_WriteFramedThenCompress);
    m_Connection->QueueWithoutPump("x2", net::Connection::e_WriteMessage);
    m_Connection->ProcessWriteQueue();
    ASSERT_TRUE(WaitForMessages(9));
    m_Connection->Send(BinaryStreamData("x3", 2));
    ASSERT_TRUE(WaitForMessages(10));
    const std::vector<std::string> messages = m_Owner.Messages();
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 7, messages.end()),
              (std::vector<std::string>{"echo:x1", "echo:x2", "echo:x3"}));
    EXPECT_TRUE(m_Connection->IsWriteCompressionEnabled());
    EXPECT_FALSE(m_Owner.m_Dropped.load());
}

TEST_F(PacketPeerTest, CorruptedFrameDropsTheLink)
{
    ASSERT_TRUE(Connect(StartPeer("crc"), true));
    ASSERT_TRUE(WaitFor([&] { return m_Owner.m_Dropped.load(); }));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(WaitFor([&] { return !m_Connection->IsConnected(); }));
}

TEST_F(PacketPeerTest, FrameAboveTheAuthenticatedCapDropsTheLink)
{
    ASSERT_TRUE(
        Connect(StartPeer("length " + std::to_string(PacketConnection::GetAuthenticatedLengthCap() + 1)), true));
    ASSERT_TRUE(WaitFor([&] { return m_Owner.m_Dropped.load(); }));
    EXPECT_TRUE(m_Owner.Messages().empty());
}

} // namespace
