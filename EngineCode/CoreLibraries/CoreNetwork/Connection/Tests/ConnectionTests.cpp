#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using nettest::FakeSocket;
using nettest::RecordingOwner;

// A plain connection on a fake socket, connected.
class ConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Socket = ptr_new<FakeSocket>();
        m_Connection =
            ptr_new<net::Connection>(uint32_t{7}, static_cast<net::NetBase*>(&m_Owner), Ptr<net::Socket>(m_Socket));
        m_Connection->OnConnected();
    }
    void TearDown() override { m_Socket->Forget(); }

    static BinaryStreamData Bytes(const std::string& text)
    {
        return BinaryStreamData(text.data(), static_cast<uint32_t>(text.size()));
    }

    RecordingOwner m_Owner;
    Ptr<FakeSocket> m_Socket;
    Ptr<net::Connection> m_Connection;
};

TEST_F(ConnectionTest, EveryReadIsOneMessageAndAnEmptyReadOnlyReadsAgain)
{
    EXPECT_TRUE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->m_AsyncReadOperations.load(), 1);
    m_Socket->CompleteRead("abc");
    m_Socket->CompleteRead("");
    m_Socket->CompleteRead("de");
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"abc", "de"}));
    EXPECT_EQ(m_Socket->m_Reads, 4);
    EXPECT_EQ(m_Owner.m_BytesRead, 5u);
    EXPECT_EQ(m_Connection->m_AsyncReadOperations.load(), 1);
}

// How each read outcome ends the connection: disconnected once, read counter back at zero.
TEST_F(ConnectionTest, ReadOutcomesCloseAtMostOnce)
{
    struct Case
    {
        int32_t kind;
        int disconnections;
        size_t errorLines;
    };
    const std::vector<Case> cases = {
        {net::Result::e_EndOfFile, 1, 0},
        {net::Result::e_ConnectionReset, 1, 0},
        {net::Result::e_Other, 1, 1},
        {net::Result::e_Aborted, 0, 0},
    };
    for (const Case& c : cases)
    {
        RecordingOwner owner;
        Ptr<FakeSocket> socket = ptr_new<FakeSocket>();
        Ptr<net::Connection> connection =
            ptr_new<net::Connection>(uint32_t{1}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
        connection->OnConnected();
        nettest::LogCapture log;
        socket->CompleteRead("", c.kind);
        EXPECT_EQ(owner.m_Disconnected, c.disconnections) << c.kind;
        EXPECT_EQ(log.CountContaining("::HandleRead Error: test error"), c.errorLines) << c.kind;
        EXPECT_EQ(connection->m_AsyncReadOperations.load(), 0) << c.kind;
        EXPECT_FALSE(socket->HasRead()) << c.kind;
        // Closing afterwards (say a write error on the same dead socket) never reports twice.
        connection->Close();
        connection->Close();
        EXPECT_EQ(owner.m_Disconnected, 1) << c.kind;
    }
}

TEST_F(ConnectionTest, ClosingTwiceReportsOneDisconnection)
{
    m_Connection->Close();
    m_Connection->Close();
    EXPECT_EQ(m_Owner.m_Disconnected, 1);
    EXPECT_TRUE(m_Socket->m_Closed);
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->GetRemoteAddress(), String());
}

TEST_F(ConnectionTest, RefusedBytesAskTheOwnerToDropAndStopReading)
{
    class Refusing : public net::Connection
    {
    public:
        using Connection::Connection;
        bool OnHandleRead(const uint8_t*, uint32_t) override { return false; }
    };
    Ptr<FakeSocket> socket = ptr_new<FakeSocket>();
    RecordingOwner owner;
    Ptr<Refusing> connection =
        ptr_new<Refusing>(uint32_t{55}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
    connection->OnConnected();
    nettest::LogCapture log;
    socket->CompleteRead("x");
    EXPECT_EQ(owner.m_DropRequests, (std::vector<uint32_t>{55}));
    EXPECT_FALSE(socket->HasRead());
    EXPECT_EQ(connection->m_AsyncReadOperations.load(), 0);
    EXPECT_EQ(log.CountContaining("::OnHandleRead() told us to disconnect client 55 protocol error."), 1u);
}

TEST_F(ConnectionTest, MessagesQueuedDuringAWriteGoOutTogetherInOrder)
{
    m_Connection->Send(Bytes("one"));
    m_Connection->Send(Bytes("two"));
    m_Connection->Send(Bytes("three"));
    ASSERT_EQ(m_Socket->m_Writes, (std::vector<std::string>{"one"}));
    EXPECT_TRUE(m_Connection->IsBusy());
    m_Socket->CompleteWrite();
    EXPECT_EQ(m_Socket->m_Writes, (std::vector<std::string>{"one", "twothree"}));
    m_Socket->CompleteWrite();
    EXPECT_FALSE(m_Socket->HasWrite());
    EXPECT_EQ(m_Connection->m_AsyncWriteOperations.load(), 0);
    EXPECT_EQ(m_Owner.m_BytesQueued, 11u);
    EXPECT_EQ(m_Owner.m_BytesWritten, 11u);
}

TEST_F(ConnectionTest, WriteErrorsCloseButAnAbortIsSilent)
{
    nettest::LogCapture log;
    m_Connection->Send(Bytes("a"));
    m_Socket->CompleteWrite(net::Result::e_Aborted);
    EXPECT_EQ(m_Owner.m_Disconnected, 0);
    m_Connection->Send(Bytes("b"));
    m_Socket->CompleteWrite(net::Result::e_Other);
    EXPECT_EQ(m_Owner.m_Disconnected, 1);
    EXPECT_EQ(log.CountContaining("::HandleWrite Error: test error"), 1u);
}

TEST_F(ConnectionTest, DisconnectWhenSentClosesOnceTheQueueRanDry)
{
    // Nothing queued, nothing in flight: at once.
    m_Connection->DisconnectWhenSent();
    EXPECT_EQ(m_Owner.m_Disconnected, 1);

    RecordingOwner owner;
    Ptr<FakeSocket> socket = ptr_new<FakeSocket>();
    Ptr<net::Connection> busy =
        ptr_new<net::Connection>(uint32_t{2}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
    busy->OnConnected();
    busy->Send(Bytes("first"));
    busy->Send(Bytes("second"));
    busy->DisconnectWhenSent();
    busy->Send(Bytes("dropped"));
    EXPECT_EQ(owner.m_Disconnected, 0);
    socket->CompleteWrite();
    EXPECT_EQ(owner.m_Disconnected, 0);
    socket->CompleteWrite();
    EXPECT_EQ(owner.m_Disconnected, 1);
    EXPECT_EQ(socket->m_Writes, (std::vector<std::string>{"first", "second"}));
    socket->Forget();
}

TEST_F(ConnectionTest, OwnerHearsAuthenticationChangesAndEveryIdChange)
{
    m_Connection->SetAuthenticated(true);
    m_Connection->SetAuthenticated(true);
    EXPECT_EQ(m_Owner.m_Authenticated, 1);
    m_Connection->SetAuthenticated(false);
    EXPECT_EQ(m_Owner.m_Authenticated, 2);
    m_Connection->SetID(9);
    m_Connection->SetID(9);
    EXPECT_EQ(m_Owner.m_IdChanges, (std::vector<std::pair<uint32_t, uint32_t>>{{9, 7}, {9, 9}}));
    EXPECT_EQ(m_Connection->GetID(), 9u);
}

TEST_F(ConnectionTest, RemoteAddressIsTextWhileConnected)
{
    EXPECT_EQ(m_Connection->GetRemoteAddress(), String("127.0.0.1:4242"));
}

// Received messages waiting for the owner's thread are bounded per link in messages and bytes;
// one message always fits, and what the owner takes makes room again.
TEST_F(ConnectionTest, OwnerQueueIsBoundedInMessagesAndBytes)
{
    const uint64_t bytes = net::Connection::k_MaximumOwnerQueuedBytes;
    const uint32_t messages = net::Connection::k_MaximumOwnerQueuedMessages;
    const struct
    {
        const char* name;
        uint32_t first;     // messages of `firstSize` bytes reserved first
        uint64_t firstSize;
        uint64_t nextSize;  // the one that is asked for next
        bool fits;
    } cases[] = {
        {"one message larger than the bound alone", 0, 0, bytes + 1, true},
        {"bytes up to the bound", 1, bytes / 2, bytes / 2, true},
        {"bytes past the bound", 1, bytes / 2, bytes / 2 + 1, false},
        {"messages up to the bound", messages - 1, 0, 0, true},
        {"messages past the bound", messages, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ptr<FakeSocket> socket = ptr_new<FakeSocket>();
        RecordingOwner owner;
        Ptr<net::Connection> connection =
            ptr_new<net::Connection>(uint32_t{7}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
        connection->OnConnected();
        for (uint32_t i = 0; i < c.first; ++i)
            ASSERT_TRUE(connection->ReserveOwnerQueue(static_cast<uint32_t>(c.firstSize)));
        nettest::LogCapture log;
        EXPECT_EQ(connection->ReserveOwnerQueue(static_cast<uint32_t>(c.nextSize)), c.fits);
        EXPECT_EQ(log.CountContaining("Connection 7 (127.0.0.1:4242) dropped: more than 65536 messages or 8388608 "
                                      "bytes received and not yet processed."),
                  c.fits ? 0u : 1u);
        if (!c.fits && c.first > 0)
        {
            // The owner took one: there is room again.
            connection->ReleaseOwnerQueue(static_cast<uint32_t>(c.firstSize));
            EXPECT_TRUE(connection->ReserveOwnerQueue(static_cast<uint32_t>(c.nextSize)));
        }
        socket->Forget();
    }
}

TEST(ConnectionStandInTest, AConnectionWithoutSocketDoesNothing)
{
    Ptr<net::Connection> connection = ptr_new<net::Connection>();
    connection->OnConnected();
    EXPECT_TRUE(connection->Send(BinaryStreamData("x", 1)));
    connection->Close();
    connection->PlaybackDataReceived(BinaryStreamData("y", 1));
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_FALSE(connection->IsBusy());
}
} // namespace
