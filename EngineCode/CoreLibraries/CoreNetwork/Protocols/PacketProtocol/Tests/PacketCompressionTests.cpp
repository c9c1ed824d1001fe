#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketProtocolAlloc.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Tests/PacketTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace packettest;
using net::protocol::PacketConnection;

class PacketReadCompressionTest : public PacketFixture
{
};

// Where the switch-over sits relative to the reads must not matter: the bytes behind it are
// inflated, whether they share its read or come later.
TEST_F(PacketReadCompressionTest, SwitchOverAnywhereInTheStream)
{
    PeerDeflater peer;
    const std::string plain = Frame("before") + Control(0);
    std::string compressed = peer.Write(Frame("after") + Frame(std::string(3000, 'r')));
    compressed += peer.Write(Frame("last"));
    const std::string stream = plain + compressed;
    const std::vector<std::string> expected = {"before", "after", std::string(3000, 'r'), "last"};
    std::vector<size_t> cuts = {plain.size(), plain.size() - 1, plain.size() + 1, plain.size() + 5, stream.size()};
    for (size_t cut : cuts)
    {
        Make(true);
        ASSERT_TRUE(Read(stream.substr(0, cut))) << cut;
        ASSERT_TRUE(Read(stream.substr(cut))) << cut;
        EXPECT_EQ(m_Owner.Messages(), expected) << "cut at " << cut;
        EXPECT_TRUE(m_Connection->IsReadCompressionEnabled());
        m_Owner.m_Messages.clear();
    }
}

TEST_F(PacketReadCompressionTest, ByteByByteCompressedStream)
{
    PeerDeflater peer;
    const std::string stream = Control(0) + peer.Write(Frame("x") + Control(1) + Frame("y"));
    for (char byte : stream)
        ASSERT_TRUE(Read(std::string(1, byte)));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(m_Socket->m_Writes, (std::vector<std::string>{Control(2)})); // the ping inside was answered
}

TEST_F(PacketReadCompressionTest, SecondSwitchOverOnlyWarns)
{
    PeerDeflater peer;
    nettest::LogCapture log;
    ASSERT_TRUE(Read(Control(0) + peer.Write(Frame("a") + Control(0) + Frame("b"))));
    ASSERT_TRUE(Read(peer.Write(Frame("c"))));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(log.CountContaining("received e_EnableCompression, but compression was already enabled."), 1u);
}

TEST_F(PacketReadCompressionTest, InflatedOutputOfExactlyOneChunkIsAccepted)
{
    PeerDeflater peer;
    // A frame of 65536 bytes in all inflates to exactly one chunk at the end of the read.
    Make(true);
    const std::string payload(65536 - 8, 'k');
    ASSERT_TRUE(Read(Control(0) + peer.Write(Frame(payload))));
    ASSERT_EQ(m_Owner.Messages().size(), 1u);
    EXPECT_EQ(m_Owner.Messages()[0], payload);
}

TEST_F(PacketReadCompressionTest, BrokenCompressedBytesDropTheLink)
{
    nettest::LogCapture log;
    EXPECT_FALSE(Read(Control(0) + std::string("\xFF\xFF\xFF\xFF garbage", 12)));
    EXPECT_EQ(log.CountContaining(" decompression failed: "), 1u);
}

// A small read that inflates far beyond the limit (a compression bomb) is refused at the header
// before the output is buffered.
TEST_F(PacketReadCompressionTest, InflationIsBoundedByTheLengthLimit)
{
    PeerDeflater peer;
    const std::string bomb = peer.Write(Frame(std::string(1 << 20, '\0')));
    ASSERT_LT(bomb.size(), 16384u);
    Make(false); // limit 65536
    EXPECT_FALSE(Read(Control(0) + bomb));
    EXPECT_TRUE(m_Owner.Messages().empty());

    // Zeros alone give a zero length word: refused as well, without inflating all of them.
    Make(true);
    PeerDeflater zeros;
    EXPECT_FALSE(Read(Control(0) + zeros.Write(std::string(8 << 20, '\0'))));
}

TEST(PacketDecompressTest, DecompressWithoutAStreamFails)
{
    nettest::RecordingOwner owner;
    Ptr<nettest::FakeSocket> socket = ptr_new<nettest::FakeSocket>();
    Ptr<PacketConnection> connection =
        ptr_new<PacketConnection>(uint32_t{1}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
    net::Connection::ReceiveQueue queue;
    const uint8_t byte = 0;
    EXPECT_FALSE(connection->Decompress(&byte, 1, queue));
}

class PacketWriteCompressionTest : public PacketFixture
{
};

// [message, switch-over, message] in one batch: the first two go out plain, the last through
// the deflate stream, in queue order.
TEST_F(PacketWriteCompressionTest, SwitchOverInsideABatch)
{
    m_Connection->Send(Bytes("busy")); // keeps a write outstanding so the next three form one batch
    m_Connection->Send(Bytes("plain"));
    m_Connection->EnableCompression();
    m_Connection->EnableCompression(); // once only
    m_Connection->Send(Bytes("packed"));
    m_Socket->CompleteWrite();
    ASSERT_EQ(m_Socket->m_Writes.size(), 2u);
    const std::string batch = m_Socket->m_Writes[1];
    const std::string plain = Frame("plain") + Control(0);
    ASSERT_EQ(batch.substr(0, plain.size()), plain);
    PeerInflater peer;
    bool ok = false;
    EXPECT_EQ(peer.Read(batch.substr(plain.size()), ok), Frame("packed"));
    EXPECT_TRUE(ok);

    // Later batches continue the same stream; a ping goes through it as well.
    m_Socket->CompleteWrite();
    m_Connection->Send(Bytes("more"));
    m_Connection->SendPing();
    m_Socket->CompleteWrite();
    m_Connection->EnableCompression(); // already on: nothing queued
    ASSERT_EQ(m_Socket->m_Writes.size(), 4u);
    EXPECT_EQ(peer.Read(m_Socket->m_Writes[2], ok), Frame("more"));
    EXPECT_EQ(peer.Read(m_Socket->m_Writes[3], ok), Control(1));
    EXPECT_TRUE(ok);
}

TEST_F(PacketWriteCompressionTest, LargeMessagesCompressAcrossChunks)
{
    m_Connection->EnableCompression();
    m_Socket->CompleteWrite();
    PeerInflater peer;
    bool ok = false;
    // The switch-over batch ends with the stream's first (empty) flush.
    EXPECT_EQ(peer.Read(m_Socket->m_Writes[0].substr(Control(0).size()), ok), "");
    std::mt19937 random(7);
    std::string payload(200000, '\0');
    for (char& c : payload)
        c = static_cast<char>(random() % 7);
    m_Connection->Send(Bytes(payload));
    EXPECT_TRUE(peer.Read(m_Socket->m_Writes.back(), ok) == Frame(payload));
    EXPECT_TRUE(ok);
}

TEST_F(PacketWriteCompressionTest, StreamsAreEndedOnClose)
{
    const int32_t before = packetprotocol::GetZlibAllocations();
    PeerDeflater peer;
    m_Connection->EnableCompression();
    ASSERT_TRUE(Read(Control(0) + peer.Write(Frame("z"))));
    EXPECT_GT(packetprotocol::GetZlibAllocations(), before);
    m_Socket->CompleteWrite();
    m_Connection->Close();
    m_Socket->CompleteRead("", net::Result::e_Aborted);
    m_Connection->OnClosed();
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), before);
}
} // namespace
