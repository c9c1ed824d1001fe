#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/NetClient.h"

#include "EngineCode/CoreLibraries/CoreNetwork/EndpointID/Tests/NetTestLog.h"
#include "EngineCode/CoreLibraries/CoreNetwork/NetClient/Tests/FakeSocket.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
using nettest::FakeSocket;

// Counts the frame-thread hooks so a test can see which connection they reached.
class CountingConnection : public net::Connection
{
public:
    using Connection::Connection;
    void OnClosed() override { ++m_Closed; }
    void ProcessIncoming(const BinaryStreamData&) override { ++m_Incoming; }
    int m_Closed = 0;
    int m_Incoming = 0;
};

// A client whose connections sit on socket doubles; every connect result is chosen by the test.
class FakeClient : public net::NetClientBase
{
public:
    ~FakeClient() override { Shutdown(); }

    Ptr<net::Connection> CreateConnection() override
    {
        m_Socket = ptr_new_cast(new FakeSocket());
        m_Socket->m_ConnectResult = m_NextResult;
        m_Last = ptr_new_cast(new CountingConnection(++m_Created, this, m_Socket));
        return m_Last;
    }
    using NetClientBase::PushEntry;

    net::Result m_NextResult;
    Ptr<FakeSocket> m_Socket;
    Ptr<CountingConnection> m_Last;
    uint32_t m_Created = 0;
};

// Records what the client's signals deliver on the frame thread.
class Listener : public SignalTarget
{
public:
    explicit Listener(net::NetClientBase& client)
    {
        client.m_SignalConnected.Connect(this, &Listener::OnConnected);
        client.m_SignalDisconnected.Connect(this, &Listener::OnDisconnected);
        client.m_SignalMessage.Connect(this, &Listener::OnMessage);
        client.m_SignalAuthenticated.Connect(this, &Listener::OnAuthenticated);
    }
    void OnConnected(Ptr<net::Connection> connection) { m_Connected.push_back(connection.Get()); }
    void OnDisconnected(Ptr<net::Connection> connection) { m_Disconnected.push_back(connection.Get()); }
    void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData& data) { m_Sizes.push_back(data.GetSize()); }
    void OnAuthenticated() { ++m_Authenticated; }

    std::vector<net::Connection*> m_Connected;
    std::vector<net::Connection*> m_Disconnected;
    std::vector<uint32_t> m_Sizes;
    int m_Authenticated = 0;
};

TEST(NetClientTest, AsyncConnectOutcomesReachTheFrameThreadThroughTheQueue)
{
    struct Case
    {
        int32_t kind;
        bool connected;
        size_t connectedSignals;
        size_t disconnectedSignals;
        const char* log; // expected line part, or null for none
    };
    const std::vector<Case> cases = {
        {net::Result::e_Success, true, 1, 0, nullptr},
        {net::Result::e_ConnectionRefused, false, 0, 1, "HandleAsyncConnect error: Connection refused"},
        // A cancelled connect neither logs nor queues.
        {net::Result::e_Aborted, false, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        nettest::CapturedLog log;
        FakeClient client;
        Listener listener(client);
        ASSERT_TRUE(client.ConnectAsync(String("127.0.0.1"), String("1")));
        EXPECT_TRUE(client.IsConnecting());
        EXPECT_TRUE(client.IsDoingAsyncConnect());
        // A second connect while one is outstanding changes nothing.
        EXPECT_FALSE(client.ConnectAsync(String("127.0.0.1:2")));
        EXPECT_EQ(client.m_Created, 1u);

        client.m_Socket->CompleteConnect(net::Result(c.kind));
        EXPECT_EQ(client.IsConnected(), c.connected) << c.kind;
        // Mended: a cancelled connect is over, so the next one may start.
        EXPECT_FALSE(client.IsConnecting()) << c.kind;
        EXPECT_FALSE(client.IsDoingAsyncConnect());
        // Nothing fires before the frame thread drains.
        EXPECT_TRUE(listener.m_Connected.empty());
        client.ProcessMessageQueue(1000000, 0);
        EXPECT_EQ(listener.m_Connected.size(), c.connectedSignals) << c.kind;
        EXPECT_EQ(listener.m_Disconnected.size(), c.disconnectedSignals) << c.kind;
        EXPECT_EQ(log.Count("HandleAsyncConnect error"), c.log ? 1u : 0u) << c.kind;
        if (c.log)
        {
            EXPECT_EQ(log.Count(c.log), 1u);
        }
        EXPECT_TRUE(client.ConnectAsync(String("127.0.0.1"), String("3")));
        client.m_Socket->CompleteConnect(net::Result(net::Result::e_Aborted));
    }
}

TEST(NetClientTest, DisconnectCancelsAnOutstandingConnect)
{
    FakeClient client;
    ASSERT_TRUE(client.ConnectAsync(String("127.0.0.1:5")));
    ASSERT_TRUE(client.m_Socket->HasPendingConnect());
    client.Disconnect(false);
    EXPECT_FALSE(client.IsDoingAsyncConnect());
    EXPECT_FALSE(client.IsConnecting());
    EXPECT_FALSE(client.m_Socket->IsOpen());
    EXPECT_EQ(client.GetQueuedEntryCount(), 0u);
}

TEST(NetClientTest, SynchronousConnectFiresAtOnce)
{
    struct Case
    {
        bool textForm;
        int32_t kind;
        const char* log;
    };
    const std::vector<Case> cases = {
        {false, net::Result::e_Success, nullptr},
        {false, net::Result::e_ConnectionRefused, "Connect Error: Connection refused"},
        {true, net::Result::e_ConnectionRefused, "Connect Error while connecting to 10.0.0.1:77 : Connection refused"},
    };
    for (const Case& c : cases)
    {
        nettest::CapturedLog log;
        FakeClient client;
        Listener listener(client);
        client.m_NextResult = net::Result(c.kind);
        const bool ok =
            c.textForm ? client.Connect(String("10.0.0.1:77")) : client.Connect(net::Address{0x0A000001, 77});
        EXPECT_EQ(ok, c.kind == net::Result::e_Success);
        EXPECT_EQ(client.IsConnected(), ok);
        EXPECT_FALSE(client.IsConnecting());
        EXPECT_EQ(listener.m_Connected.size(), ok ? 1u : 0u);
        EXPECT_EQ(listener.m_Disconnected.size(), ok ? 0u : 1u);
        if (c.log)
        {
            EXPECT_EQ(log.Count(c.log), 1u) << c.log;
        }
        EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_ConnectionsTotal), 1);
        // A client trusts its server.
        EXPECT_TRUE(client.m_Last->IsAuthenticated());
    }
}

TEST(NetClientTest, ConnectionTextWithoutColonConnectsNothing)
{
    nettest::CapturedLog log;
    FakeClient client;
    EXPECT_FALSE(client.Connect(String("nocolon")));
    EXPECT_FALSE(client.ConnectAsync(String("nocolon")));
    EXPECT_EQ(client.m_Created, 0u);
    EXPECT_EQ(log.Count("Failed tokenizing connection string 'nocolon'."), 1u);
}

TEST(NetClientTest, ReplacedConnectionsLateDisconnectTouchesOnlyItself)
{
    FakeClient client;
    Listener listener(client);
    ASSERT_TRUE(client.Connect(String("h:1")));
    Ptr<CountingConnection> first = client.m_Last;
    // Reconnecting closes the first connection; its disconnection is still queued.
    ASSERT_TRUE(client.Connect(String("h:2")));
    Ptr<CountingConnection> second = client.m_Last;
    ASSERT_NE(first.Get(), second.Get());
    client.ProcessMessageQueue(0, 0);
    EXPECT_EQ(first->m_Closed, 1);
    EXPECT_EQ(second->m_Closed, 0);
    ASSERT_EQ(listener.m_Disconnected.size(), 1u);
    EXPECT_EQ(listener.m_Disconnected[0], first.Get());
    EXPECT_TRUE(client.IsConnected());
}

TEST(NetClientTest, DisconnectionOfAForeignConnectionIsLoggedAndIgnored)
{
    nettest::CapturedLog log;
    FakeClient client;
    ASSERT_TRUE(client.Connect(String("h:1")));
    Ptr<net::Connection> stranger = ptr_new_cast(new net::Connection(99, &client, ptr_new_cast(new FakeSocket())));
    client.OnConnectionDisconnected(stranger);
    EXPECT_EQ(log.Count("Got disconnection callback with the wrong connection object"), 1u);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(client.GetQueuedEntryCount(), 0u);
}

TEST(NetClientTest, SendingCountsFiresTheSentSignalAndWrites)
{
    FakeClient client;
    // Without a connection a send does nothing.
    client.SendToConnection(1, BinaryStreamData("x", 1));
    EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_MessagesSent), 0);

    ASSERT_TRUE(client.Connect(String("h:1")));
    struct SentListener : SignalTarget
    {
        void OnSent(const Ptr<net::Connection>&, const BinaryStreamData& data) { m_Sizes.push_back(data.GetSize()); }
        std::vector<uint32_t> m_Sizes;
    } sent;
    client.m_SignalSent.Connect(&sent, &SentListener::OnSent);
    client.SendText(String("hello"));
    client.SendToInstance(77, BinaryStreamData("abc", 3));
    EXPECT_EQ(sent.m_Sizes, (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_MessagesSent), 2);
    EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_BytesQueued), 8);
    // The first send started the only write; the second waits for it.
    EXPECT_EQ(client.m_Socket->m_Writes, 1);
    client.m_Socket->CompleteWrite();
    EXPECT_EQ(client.m_Socket->m_Writes, 2);
    client.m_Socket->CompleteWrite();
    EXPECT_EQ(client.GetStatistics().Get(net::StatisticsInterface::e_BytesWritten), 8);
}

// An error on a replaced link (its id) must never close the fresh one; the current id is a
// graceful disconnect.
TEST(NetClientTest, DisconnectConnectionActsOnlyOnItsId)
{
    FakeClient client;
    Listener listener(client);
    ASSERT_TRUE(client.Connect(String("h:1")));
    const uint32_t oldId = client.m_Last->GetID();
    ASSERT_TRUE(client.Connect(String("h:1")));
    const uint32_t currentId = client.m_Last->GetID();
    ASSERT_NE(oldId, currentId);

    for (uint32_t otherId : {oldId, currentId + 1000})
    {
        client.DisconnectConnection(otherId);
        EXPECT_TRUE(client.m_Last->IsConnected()) << otherId;
        EXPECT_TRUE(client.m_Socket->IsOpen()) << otherId;
    }

    client.SendText(String("last words"));
    client.DisconnectConnection(currentId);
    // Still writing: the connection waits for its queue to run dry.
    EXPECT_TRUE(client.m_Last->IsConnected());
    client.m_Socket->CompleteWrite();
    EXPECT_FALSE(client.m_Last->IsConnected());
    EXPECT_FALSE(client.IsConnected());
    client.ProcessMessageQueue(0, 0);
    // The first link's close (at the reconnect) and the current one's.
    EXPECT_EQ(listener.m_Disconnected.size(), 2u);
}

TEST(NetClientTest, SetAuthenticatedLogsAndSignals)
{
    nettest::CapturedLog log;
    FakeClient client;
    Listener listener(client);
    ASSERT_TRUE(client.Connect(String("h:1")));
    client.SetAuthenticated(true);
    EXPECT_TRUE(client.IsAuthenticated());
    EXPECT_EQ(listener.m_Authenticated, 1);
    EXPECT_EQ(log.Count("Connection with  127.0.0.1:4242 is now authenticated."), 1u);
    client.SetAuthenticated(false);
    EXPECT_EQ(listener.m_Authenticated, 1);
}

// The drain's time limit under a clock that advances one second per reading.
class QueueLimitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Client.SetClock(
            [this]
            {
                ++m_Reads;
                return TimeValue(m_Seconds++, 0);
            });
        ASSERT_TRUE(m_Client.Connect(String("h:1")));
        m_Client.ProcessMessageQueue(0, 0);
        m_Reads = 0;
    }
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Client.SlotConnectionMessage(m_Client.m_Last, BinaryStreamData("m", 1));
    }

    FakeClient m_Client;
    Listener m_Listener{m_Client};
    int32_t m_Seconds = 0;
    int m_Reads = 0;
};

TEST_F(QueueLimitTest, EmptyQueueReturnsWithoutReadingTheClock)
{
    m_Client.ProcessMessageQueue(1000000, 0);
    EXPECT_EQ(m_Reads, 0);
}

TEST_F(QueueLimitTest, LimitAndThresholdDecideHowManyEntriesRun)
{
    struct Case
    {
        uint32_t limit;
        uint32_t threshold;
        int queued;
        size_t processed;
    };
    const std::vector<Case> cases = {
        {0, 0, 5, 5},        // no limit: everything
        {1500000, 0, 5, 2},  // 1 s after the first entry, 2 s after the second
        {500000, 0, 5, 1},   // at least one entry per call
        {1500000, 3, 10, 9}, // the backlog is worked down below 3 first
        {1500000, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        nettest::CapturedLog log;
        m_Listener.m_Sizes.clear();
        Fill(c.queued);
        m_Client.ProcessMessageQueue(c.limit, c.threshold);
        EXPECT_EQ(m_Listener.m_Sizes.size(), c.processed) << c.limit << "/" << c.threshold;
        const size_t left = static_cast<size_t>(c.queued) - c.processed;
        EXPECT_EQ(m_Client.GetQueuedEntryCount(), left);
        EXPECT_EQ(m_Client.m_Last->m_Incoming, static_cast<int>(c.processed));
        const std::string stopped = "Stopped ProcessMessageQueue(), time-limit of " + std::to_string(c.limit) +
                                    "us reached.  Still have " + std::to_string(left) +
                                    " network messages unprocessed.";
        EXPECT_EQ(log.Count(left != 0 ? stopped : "Stopped ProcessMessageQueue()"), left != 0 ? 1u : 0u);
        m_Client.ProcessMessageQueue(0, 0);
        m_Client.m_Last->m_Incoming = 0;
    }
}

TEST(NetClientTest, SlotThatDestroysTheClientEndsTheDrain)
{
    struct Killer : SignalTarget
    {
        void OnMessage(const Ptr<net::Connection>&, const BinaryStreamData&)
        {
            ++m_Calls;
            delete m_Client;
        }
        FakeClient* m_Client = nullptr;
        int m_Calls = 0;
    } killer;
    auto* client = new FakeClient();
    killer.m_Client = client;
    ASSERT_TRUE(client->Connect(String("h:1")));
    client->ProcessMessageQueue(0, 0);
    client->m_SignalMessage.Connect(&killer, &Killer::OnMessage);
    for (int i = 0; i < 3; ++i)
        client->SlotConnectionMessage(client->m_Last, BinaryStreamData("m", 1));
    client->ProcessMessageQueue(0, 0);
    EXPECT_EQ(killer.m_Calls, 1);
}

TEST(NetClientTest, FlagsAreAtomicWords)
{
    static_assert(std::is_same_v<decltype(std::declval<FakeClient&>().IsConnecting()), bool>);
    FakeClient client;
    // Read from another thread while the frame thread connects: no lock needed.
    std::atomic<bool> stop{false};
    std::thread reader(
        [&]
        {
            while (!stop.load())
                (void)(client.IsConnected() || client.IsConnecting() || client.IsAuthenticated() ||
                       client.IsDoingAsyncConnect());
        });
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_TRUE(client.ConnectAsync(String("h:1")));
        client.m_Socket->CompleteConnect(net::Result());
        client.Disconnect(false);
    }
    stop.store(true);
    reader.join();
}
} // namespace
