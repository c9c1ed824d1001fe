#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Tests/PacketTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace packettest;
using net::protocol::PacketConnection;

TEST(PacketFrameHeaderTest, LengthCountsTheCrcAndTheControlFlagIsBit31)
{
    struct Case
    {
        std::string payload;
        bool control;
    };
    for (const Case& c : std::vector<Case>{{"", false}, {"\x01", true}, {std::string(1000, 'q'), false}})
    {
        const BinaryStreamData header = PacketConnection::WriteFrameHeader(
            BinaryStreamData(c.payload.data(), uint32_t(c.payload.size())), c.control);
        EXPECT_EQ(nettest::ToString(header), Frame(c.payload, c.control).substr(0, 8)) << c.payload.size();
    }
    // The empty payload: L = 4 and the CRC of nothing is 0.
    EXPECT_EQ(Frame(""), std::string("\0\0\0\x04\0\0\0\0", 8));
}

TEST(PacketConnectionIdTest, IdsRunFromOneMillionAndWrapAfterTenMillion)
{
    const uint32_t first = PacketConnection::NextConnectionID();
    EXPECT_GE(first, 1000000u);
    EXPECT_LE(first, 10000000u);
    EXPECT_EQ(PacketConnection::NextConnectionID(), first + 1);
}

class PacketReaderTest : public PacketFixture
{
};

// Nothing is delivered before a frame is whole, however the stream is cut.
TEST_F(PacketReaderTest, FramesAreDeliveredWholeAtAnySplit)
{
    const std::string stream = Frame("first") + Frame("") + Frame(std::string(700, 'x')) + Frame("last");
    const std::vector<std::string> expected = {"first", "", std::string(700, 'x'), "last"};
    for (size_t piece : {size_t{1}, size_t{3}, size_t{5}, size_t{8}, size_t{13}, stream.size()})
    {
        Make();
        for (size_t at = 0; at < stream.size(); at += piece)
            ASSERT_TRUE(Read(stream.substr(at, piece))) << piece;
        EXPECT_EQ(m_Owner.Messages(), expected) << "pieces of " << piece;
        m_Owner.m_Messages.clear();
    }
}

TEST_F(PacketReaderTest, HeaderSplitThreeAndFiveIsParsedOnTheEighthByte)
{
    const std::string frame = Frame("hi");
    ASSERT_TRUE(Read(frame.substr(0, 3)));
    ASSERT_TRUE(Read(frame.substr(3, 5)));
    EXPECT_TRUE(m_Owner.Messages().empty());
    ASSERT_TRUE(Read(frame.substr(8)));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"hi"}));
}

TEST_F(PacketReaderTest, TwoFramesInOneReadArriveInOrder)
{
    ASSERT_TRUE(Read(Frame("a") + Frame("b")));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"a", "b"}));
}

// The length word against the limits: 65536 before authentication, the cap after it.
TEST_F(PacketReaderTest, LengthLimits)
{
    struct Case
    {
        bool authenticated;
        uint32_t ownerLimit;
        uint32_t length;
        bool accepted;
    };
    const uint32_t cap = PacketConnection::GetAuthenticatedLengthCap();
    const std::vector<Case> cases = {
        {false, 0, 3, false},
        {false, 0, 4, true},
        {false, 0, 65536, true},
        {false, 0, 65537, false},
        {true, 1048576, 1048576, true},
        {true, 1048576, 1048577, false},
        {true, 0, cap, true},
        {true, 0, cap + 1, false},
        {true, 0x7FFFFFFF, cap + 1, false},
    };
    for (const Case& c : cases)
    {
        Make(c.authenticated);
        m_Connection->SetMaximumAuthenticatedLength(c.ownerLimit);
        nettest::LogCapture log;
        // Only the header: a frame within the limit waits for its payload.
        const bool accepted = Read(BigEndian(c.length) + BigEndian(0));
        EXPECT_EQ(accepted, c.accepted) << c.length;
        if (!c.accepted)
        {
            EXPECT_EQ(log.CountContaining(
                          "HandleRead false, incorrect data packet payload=" + std::to_string(c.length) + ", max="),
                      1u);
        }
    }
    // The largest payload before authentication is delivered.
    Make();
    ASSERT_TRUE(Read(Frame(std::string(65532, 'z'))));
    ASSERT_EQ(m_Owner.Messages().size(), 1u);
    EXPECT_EQ(m_Owner.Messages()[0].size(), 65532u);
}

TEST(PacketLengthCapTest, CapIsClampedToSixteenToSixtyFourMebibytes)
{
    const uint32_t saved = PacketConnection::GetAuthenticatedLengthCap();
    for (const auto& [asked, kept] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0, 16u << 20}, {20u << 20, 20u << 20}, {0xFFFFFFFFu, 64u << 20}})
    {
        PacketConnection::SetAuthenticatedLengthCap(asked);
        EXPECT_EQ(PacketConnection::GetAuthenticatedLengthCap(), kept);
    }
    PacketConnection::SetAuthenticatedLengthCap(saved);
}

TEST_F(PacketReaderTest, CorruptedPayloadIsNotDeliveredAndDropsTheLink)
{
    std::string frame = Frame("payload");
    frame[10] ^= 0x20;
    nettest::LogCapture log;
    char expected[96];
    std::snprintf(expected, sizeof(expected), "ProcessMessageblock() crc did not match (%08x != %08x) payload=7",
                  Crc(frame.substr(8)), Crc("payload"));
    EXPECT_FALSE(Read(Frame("ok") + frame + Frame("after")));
    EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(log.CountContaining(expected), 1u);
    EXPECT_EQ(m_Owner.m_DropRequests, (std::vector<uint32_t>{1000001}));
    EXPECT_FALSE(m_Socket->HasRead());
}

TEST_F(PacketReaderTest, ControlFramesAnsweredIgnoredOrRefused)
{
    struct Case
    {
        std::string frame;
        bool accepted;
        std::string written;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {Control(1), true, Control(2), ""},                                 // ping: answered at once
        {Frame("\x01 extra", true), true, Control(2), ""},                  // bytes behind the code ignored
        {Control(7), false, "", "Unrecognized control message: 7"},         // unknown code
        {Frame("", true), false, "", "Unrecognized control message: none"}, // no code at all
    };
    for (const Case& c : cases)
    {
        Make();
        nettest::LogCapture log;
        EXPECT_EQ(Read(c.frame + Frame("next")), c.accepted);
        EXPECT_EQ(m_Socket->m_Writes,
                  c.written.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.written});
        EXPECT_EQ(m_Owner.Messages().size(), c.accepted ? 1u : 0u);
        if (!c.logged.empty())
        {
            EXPECT_EQ(log.CountContaining(c.logged), 1u);
        }
    }
}

TEST_F(PacketReaderTest, SentMessagesAreFramedAndBatched)
{
    m_Connection->Send(Bytes("one"));
    m_Connection->Send(Bytes("two"));
    m_Connection->Send(Bytes(""));
    ASSERT_EQ(m_Socket->m_Writes, (std::vector<std::string>{Frame("one")}));
    m_Socket->CompleteWrite();
    EXPECT_EQ(m_Socket->m_Writes.back(), Frame("two") + Frame(""));
    EXPECT_EQ(m_Owner.m_BytesQueued, 3u + 3u + 0u + 3u * 8u);
}
} // namespace

// A frame spread over several reads: its checksum covers every piece, and a limit lowered while
// its payload is still arriving refuses it.
TEST_F(PacketReaderTest, FramesSpanningSeveralReadsAreCheckedWhole)
{
    const std::string payload(40000, 'p');
    {
        SCOPED_TRACE("a byte changed in the last read");
        Make(true);
        std::string frame = Frame(payload);
        frame[frame.size() - 3] ^= 0x01;
        nettest::LogCapture log;
        EXPECT_FALSE(Read(frame.substr(0, 16384)) && Read(frame.substr(16384, 16384)) && Read(frame.substr(32768)));
        EXPECT_TRUE(m_Owner.Messages().empty());
        EXPECT_EQ(log.CountContaining("ProcessMessageblock() crc did not match"), 1u);
    }
    {
        SCOPED_TRACE("the limit lowered mid-frame");
        Make(true);
        m_Connection->SetMaximumAuthenticatedLength(1048576);
        const std::string frame = Frame(payload);
        ASSERT_TRUE(Read(frame.substr(0, 10000)));
        m_Connection->SetMaximumAuthenticatedLength(20000);
        EXPECT_FALSE(Read(frame.substr(10000)));
        EXPECT_TRUE(m_Owner.Messages().empty());
    }
    {
        SCOPED_TRACE("intact");
        Make(true);
        const std::string frame = Frame(payload);
        ASSERT_TRUE(Read(frame.substr(0, 7)));
        ASSERT_TRUE(Read(frame.substr(7, 30000)));
        ASSERT_TRUE(Read(frame.substr(30007)));
        EXPECT_EQ(m_Owner.Messages(), (std::vector<std::string>{payload}));
    }
}
