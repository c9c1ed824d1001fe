#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include "BinaryStreamTestMessages.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr const char* k_File = "EngineCode/CoreLibraries/Core/Containers/BinaryStream";

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::vector<uint8_t> Unread(const BinaryStream& stream)
{
    std::vector<uint8_t> bytes;
    stream.CopyTo(&bytes);
    return bytes;
}

BinaryStream StreamOf(const std::string& hex)
{
    const std::vector<uint8_t> bytes = FromHex(hex);
    return BinaryStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The embedded message of the golden table: id 150, name "hi", values {1, 300}, child {id 1},
// delta -3. Its bytes were encoded by hand and checked with `protoc --decode_raw`
// (1: 150, 2: "hi", 3: packed 01 ac 02, 4 { 1: 1 }, 5: 5 which is zigzag -3).
pavo::test::TestArgument GoldenMessage()
{
    pavo::test::TestArgument message;
    message.set_id(150);
    message.set_name("hi");
    message.add_values(1);
    message.add_values(300);
    message.mutable_child()->set_id(1);
    message.set_delta(-3);
    return message;
}

struct GoldenCase
{
    const char* name;
    uint32_t byteOrder;
    std::function<void(BinaryStream&)> write;
    // Expected bytes; generated with Python's struct.pack, the format quoted beside each case.
    std::string hex;
    std::function<void(BinaryStream&)> readBack; // checks the values with EXPECT_*
};

TEST(BinaryStreamTest, EveryEncodingMatchesTheGoldenBytesAndReadsBack)
{
    const std::vector<uint8_t> nestedBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<GoldenCase> cases = {
        {"bool true ('>?')", 1, [](BinaryStream& s) { s.WriteBool(true); }, "01",
         [](BinaryStream& s) { EXPECT_TRUE(s.ReadBool()); }},
        {"u8 ('>B')", 1, [](BinaryStream& s) { s.WriteU8(0xAB); }, "ab",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadU8(), 0xAB); }},
        {"i8 ('>b')", 1, [](BinaryStream& s) { s.WriteI8(-2); }, "fe",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadI8(), -2); }},
        {"u16 network order ('>H')", 1, [](BinaryStream& s) { s.WriteU16(0x1234); }, "1234",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadU16(), 0x1234); }},
        {"u16 host order ('<H')", 0, [](BinaryStream& s) { s.WriteU16(0x1234); }, "3412",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadU16(), 0x1234); }},
        {"i16 ('>h')", 1, [](BinaryStream& s) { s.WriteI16(-2); }, "fffe",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadI16(), -2); }},
        {"u32 network order ('>I')", 1, [](BinaryStream& s) { s.WriteU32(0x01020304); }, "01020304",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadU32(), 0x01020304u); }},
        {"u32 host order ('<I')", 0, [](BinaryStream& s) { s.WriteU32(0x01020304); }, "04030201",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadU32(), 0x01020304u); }},
        {"i32 ('>i')", 1, [](BinaryStream& s) { s.WriteI32(-123456); }, "fffe1dc0",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadI32(), -123456); }},
        {"u64 network order ('>Q')", 1, [](BinaryStream& s) { s.WriteU64(0x0102030405060708ull); },
         "0102030405060708", [](BinaryStream& s) { EXPECT_EQ(s.ReadU64(), 0x0102030405060708ull); }},
        {"u64 host order ('<Q')", 0, [](BinaryStream& s) { s.WriteU64(0x0102030405060708ull); },
         "0807060504030201", [](BinaryStream& s) { EXPECT_EQ(s.ReadU64(), 0x0102030405060708ull); }},
        {"i64 ('>q')", 1, [](BinaryStream& s) { s.WriteI64(-2); }, "fffffffffffffffe",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadI64(), -2); }},
        {"float 1.5 ('>f')", 1, [](BinaryStream& s) { s.WriteFloat(1.5f); }, "3fc00000",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadFloat(), 1.5f); }},
        {"float -0.1 ('>f')", 1, [](BinaryStream& s) { s.WriteFloat(-0.1f); }, "bdcccccd",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadFloat(), -0.1f); }},
        {"float host order ('<f')", 0, [](BinaryStream& s) { s.WriteFloat(1.5f); }, "0000c03f",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadFloat(), 1.5f); }},
        {"word pair ('>II')", 1, [](BinaryStream& s) { s.WriteU32Pair(7, 0x80000001); }, "0000000780000001",
         [](BinaryStream& s) {
             uint32_t a = 0, b = 0;
             s.ReadU32Pair(a, b);
             EXPECT_EQ(a, 7u);
             EXPECT_EQ(b, 0x80000001u);
         }},
        {"four words ('>IIII')", 1,
         [](BinaryStream& s) {
             const uint32_t words[4] = {1, 2, 3, 0xFFFFFFFF};
             s.WriteU32x4(words);
         },
         "000000010000000200000003ffffffff",
         [](BinaryStream& s) {
             uint32_t words[4] = {};
             s.ReadU32x4(words);
             EXPECT_EQ(words[0], 1u);
             EXPECT_EQ(words[3], 0xFFFFFFFFu);
         }},
        {"string mode 0 ('>H5s')", 1, [](BinaryStream& s) { s.WriteString("hello"); }, "000568656c6c6f",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), "hello"); }},
        {"empty string ('>H')", 1, [](BinaryStream& s) { s.WriteString(""); }, "0000",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); }},
        {"string mode 1 ('>H3s')", 1, [](BinaryStream& s) { s.WriteString("abc", 1); }, "0003616263",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(1), "abc"); }},
        {"string mode 2 ('>I3s')", 1, [](BinaryStream& s) { s.WriteString("abc", 2); }, "00000003616263",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(2), "abc"); }},
        {"string mode 2 host order ('<I3s')", 0, [](BinaryStream& s) { s.WriteString("abc", 2); }, "03000000616263",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(2), "abc"); }},
        {"sequence of u16 ('>IHHH', count 4*1009)", 1,
         [](BinaryStream& s) { s.Write(std::vector<uint16_t>{1, 2, 3}); }, "00000fc4000100020003",
         [](BinaryStream& s) {
             std::vector<uint16_t> v;
             s.Read(v);
             EXPECT_EQ(v, (std::vector<uint16_t>{1, 2, 3}));
         }},
        {"empty sequence ('>I', 1009)", 1, [](BinaryStream& s) { s.Write(std::vector<uint32_t>{}); }, "000003f1",
         [](BinaryStream& s) {
             std::vector<uint32_t> v = {5};
             s.Read(v);
             EXPECT_TRUE(v.empty());
         }},
        {"sequence host order ('<IH')", 0, [](BinaryStream& s) { s.Write(std::vector<uint16_t>{0x0102}); },
         "e20700000201",
         [](BinaryStream& s) {
             std::vector<uint16_t> v;
             s.Read(v);
             EXPECT_EQ(v, (std::vector<uint16_t>{0x0102}));
         }},
        {"map in key order ('>IIH1sIH2s')", 1,
         [](BinaryStream& s) { s.Write(std::map<uint32_t, std::string>{{2, "bc"}, {1, "a"}}); },
         "00000bd3000000010001610000000200026263",
         [](BinaryStream& s) {
             std::map<uint32_t, std::string> m;
             s.Read(m);
             EXPECT_EQ(m, (std::map<uint32_t, std::string>{{1, "a"}, {2, "bc"}}));
         }},
        {"nested sequences ('>IIBI')", 1,
         [](BinaryStream& s) { s.Write(std::vector<std::vector<uint8_t>>{{7}, {}}); }, "00000bd3000007e207000003f1",
         [](BinaryStream& s) {
             std::vector<std::vector<uint8_t>> v;
             s.Read(v);
             EXPECT_EQ(v, (std::vector<std::vector<uint8_t>>{{7}, {}}));
         }},
        {"protobuf message ('>I18s')", 1, [](BinaryStream& s) { s.WriteProtoMessage(GoldenMessage()); },
         "00000012089601120268691a0301ac02220208012805",
         [](BinaryStream& s) {
             pavo::test::TestArgument m;
             s.ReadProtoMessage(m);
             EXPECT_EQ(m.SerializePartialAsString(), GoldenMessage().SerializePartialAsString());
         }},
        {"nested stream ('>I10s')", 1,
         [&](BinaryStream& s) { s.WriteStream(BinaryStream(nestedBytes.data(), 10)); },
         "0000000a00010203040506070809",
         [&](BinaryStream& s) {
             BinaryStream nested;
             s.ReadStream(nested);
             EXPECT_EQ(Unread(nested), nestedBytes);
         }},
        {"IOBuffer ('>I4s')", 1,
         [](BinaryStream& s) {
             IOBuffer buffer;
             buffer.WriteUInt32(0xefbeadde); // host order: de ad be ef
             s.WriteIOBuffer(buffer);
         },
         "00000004deadbeef",
         [](BinaryStream& s) {
             IOBuffer buffer;
             s.ReadIOBuffer(buffer);
             ASSERT_EQ(buffer.GetSize(), 4u);
             EXPECT_EQ(buffer.ReadUInt32(), 0xefbeaddeu);
         }},
    };
    for (const GoldenCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BinaryStream stream;
        stream.SetByteOrder(c.byteOrder);
        c.write(stream);
        EXPECT_FALSE(stream.HasError());
        EXPECT_EQ(ToHex(Unread(stream)), c.hex);
        c.readBack(stream);
        EXPECT_FALSE(stream.HasError());
        EXPECT_EQ(stream.GetSize(), 0u);
        EXPECT_TRUE(stream.IsEnd());
    }
}

TEST(BinaryStreamTest, LongStringsSwitchToTheMarkedFormAt0x8000Bytes)
{
    struct Case
    {
        uint32_t length;
        uint32_t byteOrder;
        std::string header; // struct.pack('>H') / ('>BBHI') / ('<BBHI') of the length form
    };
    const std::vector<Case> cases = {
        {0x7FFF, 1, "7fff"},
        {0x8000, 1, "ffff01ff00008000"},
        {0x8000, 0, "ffffff0100800000"},
        {0x12345, 1, "ffff01ff00012345"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        std::string text(c.length, 'x');
        text[0] = 'a';
        text.back() = 'z';
        BinaryStream stream;
        stream.SetByteOrder(c.byteOrder);
        ASSERT_TRUE(stream.WriteString(text));
        const std::vector<uint8_t> bytes = Unread(stream);
        ASSERT_EQ(bytes.size(), c.header.size() / 2 + c.length);
        EXPECT_EQ(ToHex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.header.size() / 2)), c.header);
        EXPECT_EQ(stream.ReadString(), text);
        EXPECT_FALSE(stream.HasError());
    }
}

TEST(BinaryStreamTest, Mode1RefusesStringsLongerThan16BitsAndWritesNothing)
{
    testsupport::AssertSink sink;
    BinaryStream stream;
    EXPECT_FALSE(stream.WriteString(std::string(0x10000, 'q'), 1));
    EXPECT_EQ(stream.GetSize(), 0u);
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].expression, "nStringSize <= 0xffff");
    EXPECT_EQ(sink.Reports()[0].file, k_File);
    EXPECT_EQ(sink.Reports()[0].line, 331);
    // 0xFFFF bytes still fit the 16-bit form.
    EXPECT_TRUE(stream.WriteString(std::string(0xFFFF, 'q'), 1));
    EXPECT_EQ(stream.GetSize(), 0xFFFFu + 2);
    EXPECT_EQ(stream.ReadString(1).size(), 0xFFFFu);
}

struct HostileCase
{
    const char* name;
    std::string hex;
    std::function<void(BinaryStream&)> read;
    int64_t unreadAfter; // -1: not checked
};

TEST(BinaryStreamTest, TruncatedOrHostileInputSetsTheErrorFlag)
{
    using Seq = std::vector<uint32_t>;
    const std::vector<HostileCase> cases = {
        {"u32 from 3 bytes consumes nothing", "010203",
         [](BinaryStream& s) {
             s.ReadU32();
             EXPECT_FALSE(s.IsEnd());
         },
         3},
        {"string body shorter than its length", "00056869", [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); },
         2},
        {"mode 0 header 0x8000 is not a length", "800001ff0000800041",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); }, -1},
        {"mode 0 header 0xfffe", "fffe01ff0000800041", [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); }, -1},
        {"marker other than 0x01ff", "ffff01fe0000800041", [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); },
         -1},
        {"long form with a short length", "ffff01ff00007fff41",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); }, -1},
        {"long form cut in its length", "ffff01ff0000", [](BinaryStream& s) { EXPECT_EQ(s.ReadString(), ""); }, -1},
        {"mode 2 length 0xffffffff over 3 bytes", "ffffffff414243",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(2), ""); }, 3},
        {"mode 2 length just below 16 MiB over 1 byte", "00ffffff41",
         [](BinaryStream& s) { EXPECT_EQ(s.ReadString(2), ""); }, 1},
        {"count word 0", "00000000", [](BinaryStream& s) { Seq v; s.Read(v); }, 0},
        {"count word not a multiple of 1009", "000003f2", [](BinaryStream& s) { Seq v; s.Read(v); }, 0},
        {"count word 1009 * 30002 (struct.pack('>I'))", "01cdea12", [](BinaryStream& s) { Seq v; s.Read(v); }, 0},
        {"count promising more elements than bytes", "000f6959" "00000001" "00000002",
         [](BinaryStream& s) {
             Seq v;
             s.Read(v);
             EXPECT_TRUE(v.empty());
         },
         8},
        {"map count 1009 * 1000002", "3c242622" "00", [](BinaryStream& s) {
             std::map<uint32_t, uint32_t> m;
             s.Read(m);
         },
         1},
        {"nested sequence whose inner count lies", "00000bd3" "000007e2" "07" "0007b6a5" "01",
         [](BinaryStream& s) {
             std::vector<std::vector<uint8_t>> v;
             s.Read(v);
         },
         1},
        {"sequence cut inside an element", "00000bd3" "0003616263" "0005", [](BinaryStream& s) {
             std::vector<std::string> v;
             s.Read(v);
         },
         -1},
        {"protobuf length beyond the bytes", "000000100801", [](BinaryStream& s) {
             pavo::test::TestArgument m;
             s.ReadProtoMessage(m);
         },
         2},
        {"protobuf bytes that do not parse", "00000002ffff", [](BinaryStream& s) {
             pavo::test::TestArgument m;
             s.ReadProtoMessage(m);
         },
         0},
        {"protobuf cut inside a field", "000000031203ab", [](BinaryStream& s) {
             pavo::test::TestArgument m;
             s.ReadProtoMessage(m);
         },
         0},
        {"nested stream longer than the bytes", "00010000aabbcc", [](BinaryStream& s) {
             BinaryStream nested;
             s.ReadStream(nested);
             EXPECT_EQ(nested.GetSize(), 0u);
         },
         3},
        {"IOBuffer size beyond the bytes", "fffffff0aabb", [](BinaryStream& s) {
             IOBuffer buffer;
             s.ReadIOBuffer(buffer);
             EXPECT_EQ(buffer.GetCapacity(), 0u);
         },
         2},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BinaryStream stream = StreamOf(c.hex);
        c.read(stream);
        EXPECT_TRUE(stream.HasError());
        if (c.unreadAfter >= 0)
        {
            EXPECT_EQ(stream.GetSize(), static_cast<uint32_t>(c.unreadAfter));
        }
    }
}

TEST(BinaryStreamTest, ErrorIsStickyForEveryLaterReadAndWrite)
{
    BinaryStream stream = StreamOf("0102");
    stream.ReadU32();
    ASSERT_TRUE(stream.HasError());
    EXPECT_EQ(stream.ReadU8(), 0);
    EXPECT_EQ(stream.GetSize(), 2u);
    EXPECT_FALSE(stream.WriteU32(5));
    EXPECT_FALSE(stream.WriteString("abc"));
    EXPECT_FALSE(stream.WriteProtoMessage(GoldenMessage()));
    EXPECT_FALSE(stream.AppendStream(StreamOf("ff")));
    EXPECT_FALSE(stream.WriteStream(StreamOf("ff")));
    EXPECT_EQ(stream.GetSize(), 2u);
    // A copy carries the flag; assignment from a clean stream clears it.
    BinaryStream copy(stream);
    EXPECT_TRUE(copy.HasError());
    copy = StreamOf("00");
    EXPECT_FALSE(copy.HasError());
}

TEST(BinaryStreamTest, EndFlagMarksAnAbsentTrailingField)
{
    // A record that gained a trailing field: old writers stop before it and readers default it.
    auto readRecord = [](BinaryStream& s) {
        const uint32_t id = s.ReadU32();
        const int32_t trailing = s.IsEnd() ? -1 : s.ReadI32();
        return std::pair<uint32_t, int32_t>(id, trailing);
    };
    BinaryStream oldRecord;
    oldRecord.WriteU32(7);
    EXPECT_EQ(readRecord(oldRecord), (std::pair<uint32_t, int32_t>(7, -1)));
    BinaryStream newRecord;
    newRecord.WriteU32(7);
    newRecord.WriteI32(12);
    EXPECT_EQ(readRecord(newRecord), (std::pair<uint32_t, int32_t>(7, 12)));
    EXPECT_FALSE(oldRecord.HasError());
    EXPECT_FALSE(newRecord.HasError());

    // A failed read leaves the flag as it was; a zero-byte read never sets it.
    BinaryStream stream = StreamOf("010203");
    EXPECT_TRUE(stream.ReadBytes(nullptr, 0));
    EXPECT_FALSE(stream.IsEnd());
}

class CapturingAppender final : public zrDebugInternals::LogAppender
{
public:
    explicit CapturingAppender(std::vector<std::string>* lines) : m_Lines(lines) {}
    void Output(const char* text, int32_t, zrDebugInternals::dbDebugState&) override { m_Lines->push_back(text); }
    void Flush() override {}

private:
    std::vector<std::string>* m_Lines;
};

TEST(BinaryStreamTest, StringOf16MiBOrMoreIsRefusedWithOneLogLine)
{
    std::vector<std::string> lines;
    dbInit(0, false);
    dbSetEnabled(true);
    dbAddAppender(new CapturingAppender(&lines));
    struct Case
    {
        std::string hex;
        int32_t mode;
        const char* line;
    };
    // The lengths differ so that the log's repeat suppression keeps both lines.
    for (const Case& c : std::vector<Case>{{"01000000", 2, "string size is too long: 16777216"},
                                           {"ffff01ff01000001", 0, "string size is too long: 16777217"}})
    {
        SCOPED_TRACE(c.hex);
        lines.clear();
        BinaryStream stream = StreamOf(c.hex + std::string(64, 'a'));
        EXPECT_EQ(stream.ReadString(c.mode), "");
        EXPECT_TRUE(stream.HasError());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("BinaryStream"), std::string::npos) << lines[0];
    }
    dbShutdown();
}

TEST(BinaryStreamTest, ProtobufMessagesArePartial)
{
    // A message without its required id is written and read back without complaint.
    pavo::test::TestArgument partial;
    partial.set_name("no id");
    BinaryStream stream;
    ASSERT_TRUE(stream.WriteProtoMessage(partial));
    ProtoSerialized<pavo::test::TestArgument> target;
    target.m_Message.set_id(99); // cleared by the read
    EXPECT_TRUE(stream.ReadProtoSerialized(target));
    EXPECT_FALSE(stream.HasError());
    EXPECT_FALSE(target.m_Message.has_id());
    EXPECT_EQ(target.m_Message.name(), "no id");

    // An empty message is a zero length; a written ProtoSerialized reads back equal.
    ProtoSerialized<pavo::test::TestArgument> source;
    source.m_Message = GoldenMessage();
    BinaryStream second;
    second.WriteProtoMessage(pavo::test::TestArgument());
    second.WriteProtoSerialized(source);
    const std::vector<uint8_t> written = Unread(second);
    EXPECT_EQ(ToHex(std::vector<uint8_t>(written.begin(), written.begin() + 4)), "00000000");
    pavo::test::TestArgument empty;
    second.ReadProtoMessage(empty);
    pavo::test::TestArgument golden;
    second.ReadProtoMessage(golden);
    EXPECT_FALSE(second.HasError());
    EXPECT_EQ(golden.SerializeAsString(), GoldenMessage().SerializeAsString());
}

TEST(BinaryStreamTest, NestedStreamsKeepTheSourceAndTakeTheByteOrder)
{
    // Larger than the 4096-byte chunk and than one block, so both loops run several times.
    std::vector<uint8_t> payload(10000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    BinaryStream inner(payload.data(), static_cast<uint32_t>(payload.size()));
    BinaryStream outer;
    outer.SetByteOrder(0);
    ASSERT_TRUE(outer.WriteStream(inner));
    outer.WriteU16(0xBEEF);
    EXPECT_EQ(inner.GetSize(), payload.size());
    EXPECT_EQ(outer.GetSize(), 4 + payload.size() + 2);

    BinaryStream received;
    received.SetError(); // cleared by ReadStream, as is its old content
    received.WriteBytes("x", 1);
    ASSERT_TRUE(outer.ReadStream(received));
    EXPECT_FALSE(received.HasError());
    EXPECT_EQ(received.GetByteOrder(), 0u);
    EXPECT_EQ(Unread(received), payload);
    EXPECT_EQ(outer.ReadU16(), 0xBEEF);

    // AppendStream adds the bytes without a length and leaves the source alone.
    BinaryStream joined = StreamOf("aa");
    ASSERT_TRUE(joined.AppendStream(StreamOf("bbcc")));
    ASSERT_TRUE(joined.AppendStream(joined));
    EXPECT_EQ(ToHex(Unread(joined)), "aabbccaabbcc");
}

TEST(BinaryStreamTest, MisuseIsReportedWithItsText)
{
    struct Case
    {
        const char* expression;
        int32_t line;
        std::function<void(BinaryStream&)> call;
    };
    const std::vector<Case> cases = {
        {"this != &cOther", 198, [](BinaryStream& s) { EXPECT_FALSE(s.WriteStream(s)); }},
        {"this != &cOther", 212, [](BinaryStream& s) { EXPECT_FALSE(s.ReadStream(s)); }},
        {"pcString != 0", 139, [](BinaryStream& s) { s.CopyTo(static_cast<std::string*>(nullptr)); }},
        {"pcVector != 0", 119, [](BinaryStream& s) { s.CopyTo(static_cast<std::vector<uint8_t>*>(nullptr)); }},
        {"pcVector != 0", 129, [](BinaryStream& s) { s.CopyTo(static_cast<std::vector<char>*>(nullptr)); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        testsupport::AssertSink sink;
        BinaryStream stream = StreamOf("0102");
        c.call(stream);
        ASSERT_EQ(sink.Count(), 1u);
        EXPECT_EQ(sink.Reports()[0].expression, c.expression);
        EXPECT_EQ(sink.Reports()[0].file, k_File);
        EXPECT_EQ(sink.Reports()[0].line, c.line);
        EXPECT_EQ(stream.GetSize(), 2u);
    }
}

TEST(BinaryStreamTest, CopiesAreIndependentAndCopyToDoesNotConsume)
{
    BinaryStream original = StreamOf("0102030405");
    original.SetByteOrder(0);
    BinaryStream copy(original);
    EXPECT_EQ(copy.GetByteOrder(), 0u);
    EXPECT_EQ(copy.ReadU16(), 0x0201);
    EXPECT_EQ(original.GetSize(), 5u);
    copy.WriteU8(0xFF);

    std::string text;
    original.CopyTo(&text);
    std::vector<char> chars;
    original.CopyTo(&chars);
    EXPECT_EQ(text, std::string("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(std::string(chars.begin(), chars.end()), text);
    EXPECT_EQ(ToHex(Unread(copy)), "030405ff");

    // Construction from data copies its unread bytes and leaves the data alone.
    BinaryStreamData data("abc", 3);
    BinaryStream fromData(data);
    fromData.WriteU8('d');
    EXPECT_EQ(data.GetSize(), 3u);
    EXPECT_EQ(fromData.ReadString(2), ""); // "abcd" as a length is far too long
}

TEST(BinaryStreamTest, MapsKeepTheLastValueOfARepeatedKey)
{
    // struct.pack('>IIBIB', 3 * 1009, 5, 1, 5, 2): two entries for key 5.
    BinaryStream stream = StreamOf("00000bd3000000050100000005" "02");
    std::map<uint32_t, uint8_t> m;
    ASSERT_TRUE(stream.Read(m));
    EXPECT_EQ(m, (std::map<uint32_t, uint8_t>{{5, 2}}));
}

TEST(BinaryStreamTest, IOBufferRoundTripReplacesTheTargetsContent)
{
    IOBuffer source;
    for (uint32_t i = 0; i < 1000; ++i)
        source.WriteUInt32(i);
    source.Seek(0, 0); // the position does not matter for writing
    BinaryStream stream;
    ASSERT_TRUE(stream.WriteIOBuffer(source));
    IOBuffer target;
    target.WriteUInt64(0xFFFFFFFFFFFFFFFFull);
    target.WriteUInt64(0xFFFFFFFFFFFFFFFFull);
    target.WriteUInt64(0xFFFFFFFFFFFFFFFFull);
    ASSERT_TRUE(stream.ReadIOBuffer(target));
    ASSERT_EQ(target.GetSize(), 4000u);
    target.Seek(0, 0);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(target.ReadUInt32(), i);
    EXPECT_TRUE(stream.IsEnd());
}
} // namespace

TEST(BinaryStreamTest, EngineStringsTravelLikeStandardOnes)
{
    const std::vector<String> sent = {String("caf\xC3\xA9 &amp; tea"), String(""), String(std::string(0x8000, 'x'))};
    BinaryStream out;
    for (const String& text : sent)
        out.Write(text);
    BinaryStream in(out);
    for (const String& expected : sent)
    {
        String received("stale");
        ASSERT_TRUE(in.Read(received));
        EXPECT_EQ(received.View(), expected.View());
    }
}

// A value read from the head block takes another path than one split over two blocks, one that
// ends a block (the block is released) or one that ends the stream (the end flag is set).
TEST(BinaryStreamTest, TypedValuesReadAlikeWhereverTheyLieAgainstBlockEnds)
{
    struct Width
    {
        const char* name;
        size_t size;
        std::function<uint64_t(BinaryStream&)> read;
    };
    const std::vector<Width> widths = {
        {"u8", 1, [](BinaryStream& s) { return uint64_t(s.ReadU8()); }},
        {"u16", 2, [](BinaryStream& s) { return uint64_t(s.ReadU16()); }},
        {"u32", 4, [](BinaryStream& s) { return uint64_t(s.ReadU32()); }},
        {"u64", 8, [](BinaryStream& s) { return s.ReadU64(); }},
        {"float", 4, [](BinaryStream& s) { return uint64_t(std::bit_cast<uint32_t>(s.ReadFloat())); }},
    };
    constexpr uint32_t k_Block = BinaryStreamData::k_BufferSize;
    for (const Width& width : widths)
        for (uint32_t byteOrder : {0u, 1u})
            for (uint32_t leadIn = k_Block - 9; leadIn <= k_Block + 1; ++leadIn)
                for (bool trailing : {false, true})
                {
                    SCOPED_TRACE(::testing::Message() << width.name << " order " << byteOrder << " after " << leadIn
                                                      << (trailing ? " with a trailing byte" : ""));
                    // Value bytes 0x11, 0x22, ... in stream order.
                    std::vector<uint8_t> bytes(leadIn, 0xEE);
                    uint64_t expected = 0;
                    for (size_t i = 0; i < width.size; ++i)
                    {
                        const uint64_t byte = 0x11 * (i + 1);
                        bytes.push_back(uint8_t(byte));
                        expected |= byte << (8 * (byteOrder == 1 ? width.size - 1 - i : i));
                    }
                    if (trailing)
                        bytes.push_back(0x5A);
                    BinaryStream stream(bytes.data(), uint32_t(bytes.size()));
                    stream.SetByteOrder(byteOrder);
                    std::vector<uint8_t> skipped(leadIn);
                    ASSERT_TRUE(stream.ReadBytes(skipped.data(), leadIn));
                    EXPECT_EQ(width.read(stream), expected);
                    EXPECT_FALSE(stream.HasError());
                    EXPECT_EQ(stream.IsEnd(), !trailing);
                    EXPECT_EQ(stream.GetSize(), trailing ? 1u : 0u);
                    // A drained head block was released, not kept as an empty first segment.
                    const BinaryStreamData& data = stream.GetData();
                    for (auto it = data.segments_begin(); it != data.segments_end(); ++it)
                        EXPECT_NE(it.GetLength(), 0u);
                    if (trailing)
                    {
                        EXPECT_EQ(stream.ReadU8(), 0x5A);
                    }
                    // One byte short: error, nothing consumed, the end flag as the lead-in left it.
                    BinaryStream cut(bytes.data(), uint32_t(leadIn + width.size - 1));
                    ASSERT_TRUE(cut.ReadBytes(skipped.data(), leadIn));
                    const bool endBefore = cut.IsEnd();
                    width.read(cut);
                    EXPECT_TRUE(cut.HasError());
                    EXPECT_EQ(cut.GetSize(), width.size - 1);
                    EXPECT_EQ(cut.IsEnd(), endBefore);
                }
}

namespace
{
// Sequences of fixed-width values are copied as one run; whatever the bytes, the result must be
// that of reading element by element: content, flags and bytes left.
template <typename T> void ExpectRunReadsLikeElements(const char* name)
{
    constexpr uint32_t k_Block = BinaryStreamData::k_BufferSize;
    for (uint32_t byteOrder : {0u, 1u})
        for (uint32_t count : {0u, 1u, 3u, 2 * k_Block / uint32_t(sizeof(T)) + 5})
            for (uint32_t cutBytes : {0u, 1u, uint32_t(sizeof(T)), uint32_t(sizeof(T)) + 1})
                for (bool trailing : {false, true})
                {
                    SCOPED_TRACE(::testing::Message() << name << " order " << byteOrder << " count " << count << " cut "
                                                      << cutBytes << (trailing ? " trailing" : ""));
                    std::vector<T> sent;
                    for (uint32_t i = 0; i < count; ++i)
                        sent.push_back(T(i * 2654435761u + 7));
                    BinaryStream out;
                    out.SetByteOrder(byteOrder);
                    out.WriteU8(0xAA); // puts the run off the blocks' alignment
                    out.Write(sent);
                    if (trailing)
                        out.WriteU8(0x5A);
                    std::vector<uint8_t> bytes = Unread(out);
                    bytes.resize(bytes.size() - std::min<size_t>(cutBytes, bytes.size() - 5));

                    BinaryStream bulk(bytes.data(), uint32_t(bytes.size()));
                    BinaryStream single(bytes.data(), uint32_t(bytes.size()));
                    bulk.SetByteOrder(byteOrder);
                    single.SetByteOrder(byteOrder);
                    bulk.ReadU8();
                    single.ReadU8();
                    std::vector<T> bulkResult = {T(9), T(9)};
                    std::vector<T> singleResult = {T(9), T(9)};
                    const bool bulkOk = bulk.Read(bulkResult);
                    const bool singleOk =
                        single.ReadSequence(singleResult, [](BinaryStream& s, T& element) { s.Read(element); });
                    EXPECT_EQ(bulkOk, singleOk);
                    EXPECT_EQ(bulkResult, singleResult);
                    EXPECT_EQ(bulk.HasError(), single.HasError());
                    EXPECT_EQ(bulk.IsEnd(), single.IsEnd());
                    EXPECT_EQ(bulk.GetSize(), single.GetSize());
                    if (cutBytes == 0)
                    {
                        EXPECT_TRUE(bulkOk);
                        EXPECT_EQ(bulkResult, sent);
                        EXPECT_EQ(bulk.IsEnd(), !trailing);
                    }
                }
}
} // namespace

TEST(BinaryStreamTest, ValueSequencesReadLikeElementByElement)
{
    ExpectRunReadsLikeElements<uint8_t>("u8");
    ExpectRunReadsLikeElements<int8_t>("i8");
    ExpectRunReadsLikeElements<uint16_t>("u16");
    ExpectRunReadsLikeElements<int32_t>("i32");
    ExpectRunReadsLikeElements<uint64_t>("u64");
    ExpectRunReadsLikeElements<float>("float");
}
