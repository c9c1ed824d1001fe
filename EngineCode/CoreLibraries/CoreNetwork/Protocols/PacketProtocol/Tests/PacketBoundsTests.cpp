// The bounds a peer meets on one packet link: frames and inflated bytes per read, one waiting
// ping reply, unsent bytes, and the compression state of a closed link.

#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Tests/PacketTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace packettest;
using net::protocol::PacketConnection;

class PacketBoundsTest : public PacketFixture
{
protected:
    static std::string EmptyFrames(uint32_t count)
    {
        std::string run;
        run.reserve(size_t{count} * 8);
        for (uint32_t i = 0; i < count; ++i)
            run += Frame("");
        return run;
    }
};

// Many tiny frames inflate from a few bytes: the frames and the inflated bytes are counted across
// all frames of one read, so the run is refused whatever the size of each frame.
TEST_F(PacketBoundsTest, ARunOfSmallCompressedFramesIsCountedAcrossFrames)
{
    const struct
    {
        bool authenticated;
        uint32_t frames;
        bool accepted;
        const char* line;
    } cases[] = {
        // Before authentication the inflated bytes bound (65536 + 8 + 65536) comes first.
        {false, 16000, true, nullptr},
        {false, 17000, false, "HandleRead false, inflated data exceeds 131080 bytes"},
        // After it, the frame count does (the switch-over is one frame of the read too).
        {true, PacketConnection::k_MaximumFramesPerRead - 1, true, nullptr},
        {true, PacketConnection::k_MaximumFramesPerRead, false,
         "Connection 1000001 (127.0.0.1:4242) dropped: more than 65536 frames in one read."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frames);
        Make(c.authenticated);
        PeerDeflater peer;
        const std::string bytes = Control(0) + peer.Write(EmptyFrames(c.frames));
        ASSERT_LE(bytes.size(), net::Connection::k_ReadBufferSize) << "one read";
        nettest::LogCapture log;
        EXPECT_EQ(Read(bytes), c.accepted);
        if (c.accepted)
            EXPECT_EQ(m_Owner.Messages().size(), c.frames);
        else
        {
            EXPECT_FALSE(m_Connection->IsConnected());
            EXPECT_EQ(log.CountContaining(c.line), 1u);
        }
    }
}

// A peer that pings without reading gets one reply at a time: a ping answered while a reply
// waits adds nothing.
TEST_F(PacketBoundsTest, AtMostOnePingReplyWaits)
{
    m_Connection->Send(Bytes("busy")); // the write stays outstanding
    ASSERT_TRUE(Read(Control(1) + Control(1) + Control(1)));
    EXPECT_TRUE(m_Connection->IsPingReplyQueued());
    const uint64_t unsent = m_Connection->GetUnsentBytes();
    ASSERT_TRUE(Read(Control(1) + Control(1)));
    EXPECT_EQ(m_Connection->GetUnsentBytes(), unsent);

    m_Socket->CompleteWrite();
    ASSERT_EQ(m_Socket->m_Writes.size(), 2u);
    EXPECT_EQ(m_Socket->m_Writes[1], Control(2));
    EXPECT_FALSE(m_Connection->IsPingReplyQueued());
    // The next ping is answered again.
    ASSERT_TRUE(Read(Control(1)));
    m_Socket->CompleteWrite();
    ASSERT_EQ(m_Socket->m_Writes.size(), 3u);
    EXPECT_EQ(m_Socket->m_Writes[2], Control(2));
    m_Socket->CompleteWrite();
    EXPECT_EQ(m_Connection->GetUnsentBytes(), 0u);
}

// One message of any size goes; past the bound on unsent bytes the link is dropped with one line.
TEST_F(PacketBoundsTest, UnsentBytesPastTheBoundDropTheLink)
{
    const uint32_t size = 20u * 1024 * 1024;
    const std::string big(size, 'b');
    nettest::LogCapture log;
    m_Connection->Send(Bytes(big)); // in flight, never completed: the peer does not read
    EXPECT_EQ(m_Connection->GetUnsentBytes(), uint64_t{size} + 8);
    m_Connection->Send(Bytes(big));
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_EQ(m_Owner.m_Disconnected, 1);
    EXPECT_EQ(log.CountContaining("Connection 1000001 (127.0.0.1:4242) dropped: more than 33554432 bytes waiting "
                                  "to be sent."),
              1u);
    EXPECT_EQ(m_Connection->GetUnsentBytes(), uint64_t{size} + 8);
}

// A closed link keeps no zlib stream once its reader has stopped.
TEST_F(PacketBoundsTest, ClosedLinkFreesItsCompressionState)
{
    ASSERT_TRUE(Read(Control(0)));
    EXPECT_TRUE(m_Connection->HasReadCompressionState());
    m_Socket->CompleteRead("", net::Result::e_ConnectionReset);
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_FALSE(m_Connection->HasReadCompressionState());
    EXPECT_EQ(m_Connection->m_AsyncReadOperations.load(), 0);
}
} // namespace
