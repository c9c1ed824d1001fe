#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/RawProtocol.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/StreamConnection.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/StreamProtocol/ToolConnectionProtocol.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Tests/NetTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using net::protocol::RawProtocol;
using net::protocol::StreamConnection;
using net::protocol::ToolConnectionProtocol;

struct FeedResult
{
    std::vector<std::string> messages;
    bool dropped = false;
};

// Hands each read to a fresh connection of class P in turn; `configure` may set limits first.
template <typename P, typename Configure>
FeedResult Feed(const std::vector<std::string>& reads, Configure configure)
{
    nettest::RecordingOwner owner;
    Ptr<nettest::FakeSocket> socket = ptr_new<nettest::FakeSocket>();
    FeedResult result;
    {
        Ptr<P> connection = ptr_new_cast(new P(7, &owner, Ptr<net::Socket>(socket)));
        configure(*connection);
        connection->OnConnected();
        for (const std::string& read : reads)
        {
            if (!socket->HasRead())
                break;
            socket->CompleteRead(read);
        }
        socket->Forget();
    }
    result.messages = owner.Messages();
    result.dropped = !owner.m_DropRequests.empty();
    return result;
}

template <typename P> FeedResult Feed(const std::vector<std::string>& reads)
{
    return Feed<P>(reads, [](P&) {});
}

std::string Prefix(uint32_t length)
{
    return std::string{static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
                       static_cast<char>(length)};
}

struct FramingCase
{
    const char* name;
    std::vector<std::string> reads;
    uint32_t limit;
    std::vector<std::string> messages;
    bool dropped;
};

void PrintTo(const FramingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToolFraming : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(ToolFraming, DeliversWholeMessagesAndRefusesLengthsOverTheLimit)
{
    const FramingCase& c = GetParam();
    const FeedResult result =
        Feed<ToolConnectionProtocol>(c.reads, [&](ToolConnectionProtocol& tool) { tool.SetMaximumMessageLength(c.limit); });
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.dropped, c.dropped);
}

constexpr uint32_t k_ToolLimit = ToolConnectionProtocol::k_DefaultMaximumMessageLength;

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolFraming,
    ::testing::Values(
        FramingCase{"EmptyMessage", {Prefix(0)}, k_ToolLimit, {""}, false},
        FramingCase{"PrefixSplitTwoAndTwo", {Prefix(3).substr(0, 2), Prefix(3).substr(2) + "abc"}, k_ToolLimit, {"abc"}, false},
        FramingCase{"TwoMessagesInOneRead", {Prefix(2) + "ab" + Prefix(1) + "c"}, k_ToolLimit, {"ab", "c"}, false},
        FramingCase{"PayloadSplitOverReads", {Prefix(5) + "he", "l", "lo" + Prefix(1)}, k_ToolLimit, {"hello"}, false},
        FramingCase{"UnfinishedMessageWaits", {Prefix(100) + "abc"}, k_ToolLimit, {}, false},
        FramingCase{"LengthAtTheLimit", {Prefix(4) + "abcd"}, 4, {"abcd"}, false},
        // The length alone decides: the link goes before any payload is buffered.
        FramingCase{"LengthOverTheLimit", {Prefix(2) + "ok" + Prefix(5) + "ab"}, 4, {"ok"}, true},
        FramingCase{"LargestLengthWithDefaultLimit", {Prefix(0xFFFFFFFFu)}, k_ToolLimit, {}, true}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

class StreamFraming : public ::testing::TestWithParam<FramingCase>
{
};

TEST_P(StreamFraming, DeliversLinesAndALoneEndOfTransmission)
{
    const FramingCase& c = GetParam();
    const FeedResult result =
        Feed<StreamConnection>(c.reads, [&](StreamConnection& stream) { stream.SetMaximumLineLength(c.limit); });
    EXPECT_EQ(result.messages, c.messages);
    EXPECT_EQ(result.dropped, c.dropped);
}

constexpr uint32_t k_LineLimit = StreamConnection::k_DefaultMaximumLineLength;

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamFraming,
    ::testing::Values(
        FramingCase{"TwoLinesInOneRead", {"one\ntwo\n"}, k_LineLimit, {"one\n", "two\n"}, false},
        FramingCase{"LineSplitOverReads", {"hel", "lo\nwor", "ld\n"}, k_LineLimit, {"hello\n", "world\n"}, false},
        FramingCase{"EndOfTransmissionAlone", {"\x04"}, k_LineLimit, {"\x04"}, false},
        FramingCase{"EndOfTransmissionAfterALine", {"done\n\x04"}, k_LineLimit, {"done\n", "\x04"}, false},
        FramingCase{"EndOfTransmissionAfterUnfinishedTextWaits", {"abc\x04"}, k_LineLimit, {}, false},
        FramingCase{"EndOfTransmissionInsideALine", {"abc\x04", "\n"}, k_LineLimit, {"abc\x04\n"}, false},
        FramingCase{"TwoEndOfTransmissionBytesWait", {"\x04\x04"}, k_LineLimit, {}, false},
        FramingCase{"LineAtTheLimit", {"abc\n"}, 4, {"abc\n"}, false},
        FramingCase{"FinishedLineOverTheLimit", {"ok\nabcd\n"}, 4, {"ok\n"}, true},
        FramingCase{"UnfinishedLineOverTheLimit", {"abc", "de"}, 4, {}, true}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(RawFraming, EveryReadIsOneMessage)
{
    const FeedResult result = Feed<RawProtocol>({"ab", "c", std::string("\0\n", 2)});
    EXPECT_EQ(result.messages, (std::vector<std::string>{"ab", "c", std::string("\0\n", 2)}));
    EXPECT_FALSE(result.dropped);
}

TEST(StreamProtocolFamily, LinksAreAuthenticatedFromCreationAndCountTheirOwnIds)
{
    nettest::RecordingOwner owner;
    Ptr<RawProtocol> raw = ptr_new_cast(new RawProtocol(1, &owner, Ptr<net::Socket>(ptr_new<nettest::FakeSocket>())));
    Ptr<ToolConnectionProtocol> tool =
        ptr_new_cast(new ToolConnectionProtocol(1, &owner, Ptr<net::Socket>(ptr_new<nettest::FakeSocket>())));
    Ptr<StreamConnection> stream =
        ptr_new_cast(new StreamConnection(1, &owner, Ptr<net::Socket>(ptr_new<nettest::FakeSocket>())));
    EXPECT_TRUE(raw->IsAuthenticated());
    EXPECT_TRUE(tool->IsAuthenticated());
    EXPECT_TRUE(stream->IsAuthenticated());

    const uint32_t rawId = RawProtocol::NextConnectionID();
    const uint32_t toolId = ToolConnectionProtocol::NextConnectionID();
    const uint32_t streamId = StreamConnection::NextConnectionID();
    EXPECT_GE(rawId, 1u);
    EXPECT_EQ(RawProtocol::NextConnectionID(), rawId + 1);
    // Each class keeps its own counter.
    EXPECT_EQ(ToolConnectionProtocol::NextConnectionID(), toolId + 1);
    EXPECT_EQ(StreamConnection::NextConnectionID(), streamId + 1);
}

TEST(ToolMessage, CarriesItsLengthBigEndianInFront)
{
    const std::string payload(0x0102, 'p');
    const BinaryStreamData message =
        ToolConnectionProtocol::MakeMessage(BinaryStreamData(payload.data(), static_cast<uint32_t>(payload.size())));
    EXPECT_EQ(nettest::ToString(message), Prefix(0x0102) + payload);
    EXPECT_EQ(nettest::ToString(ToolConnectionProtocol::MakeMessage(BinaryStreamData())), Prefix(0));
}

TEST(ToolFramingLog, NamesTheRefusedLength)
{
    nettest::LogCapture log;
    const FeedResult result =
        Feed<ToolConnectionProtocol>({Prefix(9)}, [](ToolConnectionProtocol& tool) { tool.SetMaximumMessageLength(8); });
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(log.CountContaining("Tool message of 9 bytes exceeds the limit of 8 bytes"), 1u);
}
} // namespace
