#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A stream with only the primitive operations, so the generic algorithms of IOBase run.
class VectorStream final : public IOBase
{
public:
    explicit VectorStream(std::vector<uint8_t> bytes = {}, uint64_t writeLimit = UINT64_MAX)
        : m_Bytes(std::move(bytes)), m_WriteLimit(writeLimit)
    {
    }
    uint64_t Read(void* destination, uint64_t count) override
    {
        ++m_Reads;
        if (m_Position >= m_Bytes.size())
            return 0;
        const uint64_t n = std::min<uint64_t>(count, m_Bytes.size() - m_Position);
        std::memcpy(destination, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    uint64_t Write(const void* source, uint64_t count) override
    {
        const uint64_t room = m_WriteLimit > m_Position ? m_WriteLimit - m_Position : 0;
        const uint64_t n = std::min(count, room);
        if (m_Bytes.size() < m_Position + n)
            m_Bytes.resize(m_Position + n);
        std::memcpy(m_Bytes.data() + m_Position, source, n);
        m_Position += n;
        return n;
    }
    uint64_t GetSize() override { return m_Bytes.size(); }
    bool SetSize(uint64_t size) override
    {
        m_Bytes.resize(size);
        return true;
    }
    uint64_t Tell() override { return m_Position; }
    bool Seek(int64_t distance, int32_t origin) override
    {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(m_Position) : int64_t(m_Bytes.size());
        m_Position = uint64_t(std::max<int64_t>(0, base + distance));
        return true;
    }

    std::vector<uint8_t> m_Bytes;
    uint64_t m_Position = 0;
    uint64_t m_WriteLimit;
    int m_Reads = 0;
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> ContentOf(IOBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

TEST(IOBaseStringTest, WrittenFormsHaveTheirExactBytes)
{
    struct Case
    {
        const char* name;
        bool bigEndian;
        std::function<bool(IOBase&)> write;
        std::vector<uint8_t> bytes;
    };
    const std::string long40000(40000, 'x');
    std::vector<uint8_t> markedLong = {0xFF, 0xFF, 0xFF, 0x01, 0x40, 0x9C, 0x00, 0x00};
    markedLong.insert(markedLong.end(), long40000.begin(), long40000.end());
    std::vector<uint8_t> markedEdge = {0xFF, 0x7F};
    markedEdge.resize(2 + 0x7FFF, 'q');
    const std::vector<Case> cases = {
        {"empty length-prefixed", false, [](IOBase& s) { return s.WriteString("", false); }, {0, 0, 0, 0}},
        {"short length", false, [](IOBase& s) { return s.WriteString(std::string("ab"), true); }, {2, 0, 'a', 'b'}},
        {"big-endian length", true, [](IOBase& s) { return s.WriteString("ab", false); }, {0, 0, 0, 2, 'a', 'b'}},
        {"given length", false, [](IOBase& s) { return s.WriteString("abcdef", 3u, true); }, {3, 0, 'a', 'b', 'c'}},
        {"marked short", false, [](IOBase& s) { return s.WriteMarkedString("hi"); }, {2, 0, 'h', 'i'}},
        {"marked 0x7FFF stays short", false, [](IOBase& s) { return s.WriteMarkedString(std::string(0x7FFF, 'q')); },
         markedEdge},
        {"marked long", false, [&](IOBase& s) { return s.WriteMarkedString(long40000); }, markedLong},
        {"C string", false, [](IOBase& s) { return s.WriteCString("ab"); }, {'a', 'b', 0}},
        {"raw with terminator", false, [](IOBase& s) { return s.WriteStringRaw("ab", true); }, {'a', 'b', 0}},
        {"raw empty writes nothing", false, [](IOBase& s) { return s.WriteStringRaw("", true); }, {}},
        {"raw null writes nothing", false, [](IOBase& s) { return s.WriteStringRaw(nullptr, true); }, {}},
        {"fixed padded", false, [](IOBase& s) { return s.WriteFixedString("abc", 5); }, {'a', 'b', 'c', 0, 0}},
        {"fixed cut", false, [](IOBase& s) { return s.WriteFixedString("abcdef", 3); }, {'a', 'b', 'c'}},
        {"fixed width 0", false, [](IOBase& s) { return s.WriteFixedString("abc", 0); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        if (c.bigEndian)
            buffer.SetBigEndian();
        EXPECT_TRUE(c.write(buffer));
        EXPECT_EQ(ContentOf(buffer), c.bytes);
    }
}

TEST(IOBaseStringTest, WritesThatFallShortFail)
{
    struct Case
    {
        const char* name;
        uint64_t limit;
        std::function<bool(IOBase&)> write;
    };
    const std::vector<Case> cases = {
        {"length only fits", 4, [](IOBase& s) { return s.WriteString("abc", false); }},
        {"no room for the length", 1, [](IOBase& s) { return s.WriteString("", true); }},
        {"too long for a short length", 1 << 20,
         [](IOBase& s) { return s.WriteString(std::string(0x10000, 'a'), true); }},
        {"marked body", 3, [](IOBase& s) { return s.WriteMarkedString("abc"); }},
        {"C string terminator", 2, [](IOBase& s) { return s.WriteCString("ab"); }},
        {"fixed", 2, [](IOBase& s) { return s.WriteFixedString("abc", 3); }},
        {"raw", 1, [](IOBase& s) { return s.WriteStringRaw("ab", false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorStream stream({}, c.limit);
        EXPECT_FALSE(c.write(stream));
    }
}

TEST(IOBaseStringTest, ReadersTakeTheirFormsBackAndRefuseBrokenOnes)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool(IOBase&, std::string&)> read;
        bool result;
        std::string text;
        uint64_t positionAfter;
    };
    auto marked = [](IOBase& s, std::string& t) { return s.ReadMarkedString(t); };
    auto prefixed = [](IOBase& s, std::string& t) { return s.ReadString(t, false); };
    auto prefixedShort = [](IOBase& s, std::string& t) { return s.ReadString(t, true); };
    auto cstring = [](IOBase& s, std::string& t) { return s.ReadCString(t); };
    std::vector<uint8_t> plain9000 = {0x00, 0x90};
    plain9000.resize(2 + 0x9000, 'z');
    const std::vector<Case> cases = {
        {"prefixed empty", {0, 0, 0, 0}, prefixed, true, "", 4},
        {"prefixed", {2, 0, 0, 0, 'o', 'k', '!'}, prefixed, true, "ok", 6},
        {"prefixed short", {1, 0, 'k'}, prefixedShort, true, "k", 3},
        {"prefixed longer than the rest: body untouched", {0xFF, 0xFF, 0x01, 0, 'a'}, prefixed, false, "keep", 4},
        {"prefixed small length beyond the rest", {5, 0, 0, 0, 'a'}, prefixed, false, "keep", 4},
        {"prefixed truncated length", {5, 0}, prefixed, false, "keep", 0},
        {"marked empty", {0, 0}, marked, true, "", 2},
        {"marked short", {2, 0, 'h', 'i'}, marked, true, "hi", 4},
        {"marked plain 0x9000", plain9000, marked, true, std::string(0x9000, 'z'), 2 + 0x9000},
        {"marked long", {0xFF, 0xFF, 0xFF, 0x01, 3, 0, 0, 0, 'a', 'b', 'c'}, marked, true, "abc", 11},
        {"marked wrong second marker", {0xFF, 0xFF, 0xFE, 0x01, 3, 0, 0, 0, 'a', 'b', 'c'}, marked, false, "", 4},
        {"marked length beyond the rest", {0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, marked, false, "", 8},
        {"marked body short", {5, 0, 'a', 'b'}, marked, false, "", 2},
        {"C string", {'a', 'b', 0, 'c'}, cstring, true, "ab", 3},
        {"C string ends with the stream", {'a', 'b'}, cstring, true, "ab", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        buffer.Write(c.bytes.data(), c.bytes.size());
        buffer.Seek(0, 0);
        std::string text = "keep";
        EXPECT_EQ(c.read(buffer, text), c.result);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(buffer.GetPosition(), c.positionAfter);
    }
}

TEST(IOBaseStringTest, ReadingIntoAnArrayStopsAtTheArray)
{
    testsupport::AssertSink sink;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t arraySize;
        bool result;
        std::string text;
        bool asserted;
    };
    const std::vector<Case> cases = {
        {"fits", {3, 0, 'a', 'b', 'c'}, 4, true, "abc", false},
        {"empty", {0, 0}, 1, true, "", false},
        {"one too long", {4, 0, 'a', 'b', 'c', 'd'}, 4, false, "", true},
        {"body short", {3, 0, 'a'}, 8, false, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sink.Clear();
        VectorStream stream(c.bytes);
        // Canaries after the array catch a write past it.
        std::vector<char> array(c.arraySize + 8, '#');
        EXPECT_EQ(stream.ReadString(array.data(), c.arraySize, true), c.result);
        EXPECT_EQ(std::string(array.data()), c.text);
        EXPECT_EQ(std::count(array.begin() + c.arraySize, array.end(), '#'), 8);
        EXPECT_EQ(sink.Contains("nLength < nDestSize"), c.asserted);
    }
}

TEST(IOBaseStringTest, ReadTextSplitsLinesAndStopsAtTheRoom)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        uint32_t room;
        bool wholeText;
        bool result;
        std::string text;
        uint64_t positionAfter;
    };
    const std::vector<Case> cases = {
        {"CR LF ends the line", "ab\r\ncd", 64, false, true, "ab", 4},
        {"whole text normalises", "ab\r\ncd", 64, true, true, "ab\ncd", 6},
        {"lone CR and LF", "a\rb\nc\r", 64, true, true, "a\nb\nc\n", 6},
        {"CR LF CR LF gives two line ends", "a\r\n\r\nb", 64, true, true, "a\n\nb", 6},
        {"room cuts the line", "abcdef\n", 4, false, true, "abc", 3},
        {"room 2 over CR LF", "a\r\nb", 2, false, true, "a", 1},
        {"room 2 on a CR at the edge", "\r\nb", 2, false, true, "", 2},
        {"last line without end", "xyz", 64, false, true, "xyz", 3},
        {"empty stream fails", "", 64, false, false, "", 0},
        {"zero-sized destination fails", "abc", 0, false, false, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorStream stream(Bytes(c.bytes));
        std::vector<char> destination(std::max<uint32_t>(c.room, 1) + 4, '#');
        EXPECT_EQ(stream.ReadText(destination.data(), c.room, c.wholeText), c.result);
        if (c.room != 0)
        {
            EXPECT_EQ(std::string(destination.data()), c.text);
        }
        EXPECT_EQ(stream.Tell(), c.positionAfter);
    }
}

TEST(IOBaseStringTest, ReadTextCarriesACarriageReturnAcrossChunks)
{
    // A CR at the end of one 8 KiB chunk and its LF at the start of the next are one line end.
    std::string text(8191, 'a');
    text += "\r\nb";
    VectorStream stream(Bytes(text));
    std::vector<char> destination(20000);
    ASSERT_TRUE(stream.ReadText(destination.data(), uint32_t(destination.size()), true));
    EXPECT_EQ(std::string(destination.data()), std::string(8191, 'a') + "\nb");
    EXPECT_GT(stream.m_Reads, 1);
    stream.Seek(0, 0);
    ASSERT_TRUE(stream.ReadText(destination.data(), uint32_t(destination.size()), false));
    EXPECT_EQ(std::string(destination.data()).size(), 8191u);
    EXPECT_EQ(stream.Tell(), 8193u);
}

TEST(IOBaseCopyTest, StreamToStreamCopiesMoveWhatWasThere)
{
    std::vector<uint8_t> source(200000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7 + (i >> 9));

    {
        SCOPED_TRACE("WriteStream from the start restores the source position");
        VectorStream from(source);
        from.Seek(123, 0);
        VectorStream to;
        EXPECT_TRUE(to.WriteStream(from, true));
        EXPECT_EQ(to.m_Bytes, source);
        EXPECT_EQ(from.Tell(), 123u);
    }
    {
        SCOPED_TRACE("WriteStream of the rest; a short write fails");
        VectorStream from(source);
        from.Seek(100, 0);
        VectorStream to({}, 70000);
        EXPECT_FALSE(to.WriteStream(from, false));
        EXPECT_EQ(to.m_Bytes.size(), 70000u);
        EXPECT_TRUE(std::equal(to.m_Bytes.begin(), to.m_Bytes.end(), source.begin() + 100));
    }
    {
        SCOPED_TRACE("generic CopyFromStream with fewer bytes than asked");
        VectorStream from({1, 2, 3});
        VectorStream to;
        EXPECT_EQ(to.CopyFromStream(from, 10), 3u);
        EXPECT_EQ(to.m_Bytes, (std::vector<uint8_t>{1, 2, 3}));
    }
    {
        SCOPED_TRACE("generic CopyToStream reports what the destination took");
        VectorStream from({1, 2, 3, 4});
        VectorStream to({}, 2);
        EXPECT_EQ(from.CopyToStream(to, 4), 2u);
    }
    {
        SCOPED_TRACE("buffer on both sides goes through the blocks");
        IOBuffer from;
        from.Write(source.data(), source.size());
        from.Seek(10, 0);
        IOBuffer to;
        EXPECT_EQ(from.CopyRestTo(to), source.size() - 10);
        EXPECT_EQ(to.GetSize(), source.size() - 10);
        EXPECT_EQ(std::memcmp(to.GetData(), source.data() + 10, to.GetSize()), 0);
        EXPECT_EQ(from.GetRemaining(), 0u);
    }
    {
        SCOPED_TRACE("generic stream into a buffer and back");
        VectorStream from(source);
        IOBuffer middle;
        EXPECT_EQ(middle.WriteRestOf(from), source.size());
        middle.Seek(0, 0);
        VectorStream to;
        EXPECT_EQ(to.WriteFromStream(middle, 5), 5u);
        EXPECT_EQ(middle.ReadToStream(to, 1000000), source.size() - 5);
        EXPECT_EQ(to.m_Bytes, source);
    }
    {
        SCOPED_TRACE("buffer WriteStream reserves the sum first and keeps the size");
        IOBuffer to(65536);
        to.Seek(0, 0);
        IOBuffer from;
        from.Write("0123456789", 10);
        EXPECT_TRUE(to.WriteStream(from, true));
        EXPECT_EQ(to.GetCapacity(), 131072u);
        EXPECT_EQ(to.GetSize(), 65536u);
        EXPECT_EQ(std::memcmp(to.GetData(), "0123456789", 10), 0);
    }
}

TEST(IOBaseCopyTest, CopiesOf4GiBOrMoreAreRefused)
{
    testsupport::AssertSink sink;
    VectorStream from({1, 2, 3});
    VectorStream to;
    EXPECT_EQ(to.CopyFromStream(from, 0xFFFFFFFFull), 0u);
    EXPECT_EQ(from.CopyToStream(to, 0x100000000ull), 0u);
    EXPECT_EQ(sink.CountContaining("byteCount < uint32( ~0 )"), 2u);
    EXPECT_EQ(sink.CountContaining("byteCount < 0xffffffff"), 2u);
    EXPECT_TRUE(to.m_Bytes.empty());
}

TEST(IOBaseCopyTest, ReadAllocHandsOutWholeOrPartialBlocks)
{
    struct Case
    {
        const char* name;
        uint32_t count;
        bool withCount;
        bool block;
        uint32_t bytesRead;
    };
    const std::vector<Case> cases = {
        {"whole", 3, true, true, 3},
        {"short with count", 8, true, true, 4},
        {"short without count", 8, false, false, 0},
        {"zero", 0, true, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorStream stream({9, 8, 7, 6});
        uint32_t bytesRead = 77;
        void* block = stream.ReadAlloc(c.count, c.withCount ? &bytesRead : nullptr);
        EXPECT_EQ(block != nullptr, c.block);
        if (c.withCount)
        {
            EXPECT_EQ(bytesRead, c.bytesRead);
        }
        if (block != nullptr)
        {
            EXPECT_EQ(static_cast<uint8_t*>(block)[0], 9);
        }
        CoreMemoryManager::Free(block);
    }
}
} // namespace
