// The decoder against hand-built deltas: each instruction kind and address mode, the window
// layout, the limits, and the damage it must refuse with its code and reason.

#include "EngineCode/CoreLibraries/Core/XDelta/XDeltaDecoder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace XDelta;

std::string Varint(uint64_t value)
{
    std::string groups(1, char(value & 0x7F));
    while ((value >>= 7) != 0)
        groups.insert(groups.begin(), char(0x80 | (value & 0x7F)));
    return groups;
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += char(value);
    return bytes;
}

// The file header: magic, version 0, indicator and what the indicator announces.
std::string Header(uint8_t indicator = 0, const std::string& extra = "")
{
    return Bytes({0xD6, 0xC3, 0xC4, 0x00, indicator}) + extra;
}

// Opcodes of the default code table used below.
constexpr int k_AddSize0 = 1; // ADD, size follows
constexpr int AddOf(int size)
{
    return 1 + size;
} // ADD 1..17
constexpr int CopyOf(int mode, int size)
{
    return 19 + 16 * mode + (size == 0 ? 0 : size - 3);
} // sizes 4..18
constexpr int k_Run = 0;              // RUN, size follows
constexpr int k_AddOneCopyFour = 163; // ADD 1 + COPY 4 mode 0

uint32_t AdlerOf(const std::string& bytes)
{
    return Adler32(1, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct Window
{
    Window(std::optional<std::pair<uint64_t, uint64_t>> segment_, uint64_t targetSize_, std::string data_,
           std::string instructions_, std::string addresses_, std::optional<uint32_t> adler_ = std::nullopt,
           uint8_t extraIndicator_ = 0, uint8_t deltaIndicator_ = 0)
        : segment(segment_), targetSize(targetSize_), data(std::move(data_)), instructions(std::move(instructions_)),
          addresses(std::move(addresses_)), adler(adler_), extraIndicator(extraIndicator_),
          deltaIndicator(deltaIndicator_)
    {
    }
    std::optional<std::pair<uint64_t, uint64_t>> segment; // size, position in the source
    uint64_t targetSize;
    std::string data, instructions, addresses;
    std::optional<uint32_t> adler;
    uint8_t extraIndicator; // window indicator bits beyond the segment and checksum
    uint8_t deltaIndicator; // which sections are compressed
};

std::string Encode(const Window& w)
{
    uint8_t indicator = w.extraIndicator;
    std::string out;
    if (w.segment)
        indicator |= 0x01;
    if (w.adler)
        indicator |= 0x04;
    std::string body = Varint(w.targetSize) + char(w.deltaIndicator) + Varint(w.data.size()) +
                       Varint(w.instructions.size()) + Varint(w.addresses.size());
    if (w.adler)
        body += Bytes(
            {int(*w.adler >> 24), int((*w.adler >> 16) & 0xFF), int((*w.adler >> 8) & 0xFF), int(*w.adler & 0xFF)});
    body += w.data + w.instructions + w.addresses;
    out += char(indicator);
    if (w.segment)
        out += Varint(w.segment->first) + Varint(w.segment->second);
    return out + Varint(body.size()) + body;
}

struct Outcome
{
    int32_t code = 0; // 0 after a clean close
    std::string output;
    std::string message;
    size_t windows = 0;
};

Outcome RunDecoder(const std::string& source, const std::string& delta, const DecodeLimits& limits = DecodeLimits())
{
    Outcome outcome;
    Decoder decoder;
    outcome.code = decoder.Config(limits);
    if (outcome.code == 0)
        outcome.code = decoder.SetSource(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    if (outcome.code != 0)
    {
        outcome.message = decoder.GetMessage();
        return outcome;
    }
    decoder.SetInput(reinterpret_cast<const uint8_t*>(delta.data()), delta.size());
    for (int steps = 0; steps < 100000; ++steps)
    {
        const int32_t result = decoder.DecodeInput();
        if (result == XD3_GOTHEADER || result == XD3_WINSTART || result == XD3_WINFINISH)
            continue;
        if (result == XD3_OUTPUT)
        {
            outcome.output.append(reinterpret_cast<const char*>(decoder.GetOutputData()), decoder.GetOutputSize());
            ++outcome.windows;
            decoder.ConsumeOutput();
            continue;
        }
        outcome.code = result == XD3_INPUT ? decoder.Close() : result;
        outcome.message = decoder.GetMessage();
        return outcome;
    }
    ADD_FAILURE() << "the decoder does not finish";
    return outcome;
}

std::string XzOf(const std::string& bytes)
{
    std::vector<uint8_t> out(bytes.size() + 1024);
    size_t written = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(1, LZMA_CHECK_NONE, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size(), out.data(), &written, out.size()),
              LZMA_OK);
    return std::string(reinterpret_cast<const char*>(out.data()), written);
}

struct GoodCase
{
    const char* name;
    std::string source;
    std::string delta;
    std::string expected;
};

TEST(XDeltaDecoderTest, HandBuiltDeltasDecode)
{
    const std::string digits = "0123456789";
    const std::string xzData = XzOf("hello, world");
    const std::vector<GoodCase> cases = {
        {"no windows at all", "", Header(), ""},
        {"empty window", "", Header() + Encode({{}, 0, "", "", "", AdlerOf("")}), ""},
        {"add of a table size", "", Header() + Encode({{}, 3, "abc", Bytes({AddOf(3)}), ""}), "abc"},
        {"add with its size in the instructions", "",
         Header() + Encode({{}, 20, std::string(20, 'q'), Bytes({k_AddSize0, 20}), ""}), std::string(20, 'q')},
        {"run", "", Header() + Encode({{}, 5, "z", Bytes({k_Run, 5}), ""}), "zzzzz"},
        {"overlapping copy inside the target", "",
         Header() + Encode({{}, 8, "ab", Bytes({AddOf(2), CopyOf(0, 6)}), Bytes({0})}), "abababab"},
        {"copy from a segment in the middle of the source", digits,
         Header() + Encode({std::make_pair(5, 2), 4, "", Bytes({CopyOf(0, 4)}), Bytes({1})}), "3456"},
        {"copy back from the current position", "",
         Header() + Encode({{}, 8, "abcd", Bytes({AddOf(4), CopyOf(1, 4)}), Bytes({4})}), "abcdabcd"},
        {"near cache adds to the last address", digits,
         Header() + Encode({std::make_pair(10, 0), 8, "", Bytes({CopyOf(0, 4), CopyOf(2, 4)}), Bytes({2, 1})}),
         "23453456"},
        {"near cache slots rotate", digits,
         Header() + Encode({std::make_pair(10, 0), 12, "", Bytes({CopyOf(0, 4), CopyOf(0, 4), CopyOf(3, 4)}),
                            Bytes({1, 5, 0})}),
         "123456785678"},
        {"same cache finds an address by its low byte", digits,
         Header() + Encode({std::make_pair(10, 0), 8, "", Bytes({CopyOf(0, 4), CopyOf(6, 4)}), Bytes({5, 5})}),
         "56785678"},
        {"add and copy in one opcode", "abcdef",
         Header() + Encode({std::make_pair(6, 0), 5, "x", Bytes({k_AddOneCopyFour}), Bytes({0})}), "xabcd"},
        {"copy size in the instructions", digits,
         Header() + Encode({std::make_pair(10, 0), 10, "", Bytes({CopyOf(0, 0), 10}), Bytes({0})}), digits},
        // The second window's near slot starts at 0 again: address 0 + 1.
        {"address cache starts empty in each window", digits,
         Header() + Encode({std::make_pair(10, 0), 4, "", Bytes({CopyOf(0, 4)}), Bytes({6})}) +
             Encode({std::make_pair(10, 0), 4, "", Bytes({CopyOf(2, 4)}), Bytes({1})}),
         "67891234"},
        {"checksum that matches", "", Header() + Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", AdlerOf("abc")}), "abc"},
        {"application header skipped", "",
         Header(0x04, Varint(5) + "n//o/") + Encode({{}, 1, "k", Bytes({AddOf(1)}), ""}), "k"},
        // A complete .xz stream (with its end) in the data section, then a fresh one in the next window.
        {"finished LZMA streams in two windows", "",
         Header(0x01, Bytes({2})) +
             Encode({{}, 12, Varint(12) + xzData, Bytes({AddOf(12)}), "", AdlerOf("hello, world"), 0, 0x01}) +
             Encode({{}, 12, Varint(12) + xzData, Bytes({AddOf(12)}), "", std::nullopt, 0, 0x01}),
         "hello, worldhello, world"},
    };
    for (const GoodCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunDecoder(c.source, c.delta);
        EXPECT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(outcome.output, c.expected);
        EXPECT_EQ(outcome.message, "");
    }
}

struct BadCase
{
    const char* name;
    std::string source;
    std::string delta;
    int32_t code;
    const char* reason;
    DecodeLimits limits = DecodeLimits();
};

TEST(XDeltaDecoderTest, DamagedAndUnsupportedDeltasAreRefused)
{
    const std::string digits = "0123456789";
    const std::string abc = Encode({{}, 3, "abc", Bytes({AddOf(3)}), ""});
    std::string damagedXz = XzOf(std::string(200, 'a') + "tail");
    damagedXz[1] ^= 0x55; // the stream's magic
    DecodeLimits smallWindow;
    smallWindow.m_MaxWindowSize = 4;
    DecodeLimits smallOutput;
    smallOutput.m_MaxOutputSize = 5;
    DecodeLimits tinyLzma;
    tinyLzma.m_MaxLzmaMemory = 1024;
    const std::vector<BadCase> cases = {
        {"bad magic", "", Bytes({0xD6, 0xC3, 0xC5, 0, 0}) + abc, XD3_INVALID_INPUT, "magic"},
        {"version 1", "", Bytes({0xD6, 0xC3, 0xC4, 1, 0}) + abc, XD3_UNIMPLEMENTED, "version 1"},
        {"unknown header bit", "", Header(0x08) + abc, XD3_INVALID_INPUT, "header indicator"},
        {"DJW secondary", "", Header(0x01, Bytes({1})) + abc, XD3_NOSECOND, "DJW"},
        {"FGK secondary", "", Header(0x01, Bytes({16})) + abc, XD3_NOSECOND, "FGK"},
        {"unknown secondary", "", Header(0x01, Bytes({7})) + abc, XD3_INVALID_INPUT, "compressor id 7"},
        {"own code table", "", Header(0x02, Varint(1) + "x") + abc, XD3_UNIMPLEMENTED, "code tables"},
        {"target segment window", "", Header() + Encode({{}, 1, "", "", "", {}, 0x02}), XD3_UNIMPLEMENTED,
         "VCD_TARGET"},
        {"unknown window bit", "", Header() + Encode({{}, 0, "", "", "", {}, 0x08}), XD3_INVALID_INPUT,
         "window indicator"},
        {"segment past the source's end", digits,
         Header() + Encode({std::make_pair(5, 6), 4, "", Bytes({CopyOf(0, 4)}), Bytes({0})}), XD3_INVALID_INPUT,
         "outside the source"},
        {"segment position that wraps", digits,
         Header() + Encode({std::make_pair(5, UINT64_MAX - 2), 4, "", Bytes({CopyOf(0, 4)}), Bytes({0})}),
         XD3_INVALID_INPUT, "outside the source"},
        {"checksum mismatch", "", Header() + Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", AdlerOf("abd")}),
         XD3_INVALID_INPUT, "checksum"},
        {"window over the window limit", "", Header() + Encode({{}, 5, "abcde", Bytes({AddOf(5)}), ""}),
         XD3_INVALID_INPUT, "exceeds the limit of 4", smallWindow},
        {"windows over the output limit", "", Header() + abc + abc, XD3_INVALID_INPUT, "output limit", smallOutput},
        {"compressed section without a compressor", "",
         Header() + Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", {}, 0, 0x01}), XD3_INVALID_INPUT,
         "without a secondary"},
        {"unknown delta indicator bit", "",
         Header(0x01, Bytes({2})) + Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", {}, 0, 0x08}), XD3_INVALID_INPUT,
         "delta indicator"},
        {"copy address not behind the position", "",
         Header() + Encode({{}, 6, "ab", Bytes({AddOf(2), CopyOf(0, 4)}), Bytes({2})}), XD3_INVALID_INPUT,
         "not behind"},
        {"copy too far back", "", Header() + Encode({{}, 6, "ab", Bytes({AddOf(2), CopyOf(1, 4)}), Bytes({3})}),
         XD3_INVALID_INPUT, "not behind"},
        {"near address that wraps", digits,
         Header() + Encode({std::make_pair(10, 0), 8, "", Bytes({CopyOf(0, 4), CopyOf(2, 4)}),
                            Bytes({2}) + Varint(UINT64_MAX)}),
         XD3_INVALID_INPUT, "not behind"},
        {"copy across the end of the segment", digits,
         Header() + Encode({std::make_pair(10, 0), 4, "", Bytes({CopyOf(0, 4)}), Bytes({8})}), XD3_INVALID_INPUT,
         "end of the source segment"},
        {"instruction past the target's end", "", Header() + Encode({{}, 2, "abc", Bytes({AddOf(3)}), ""}),
         XD3_INVALID_INPUT, "past the end of the target"},
        {"instructions short of the target", "", Header() + Encode({{}, 4, "abc", Bytes({AddOf(3)}), ""}),
         XD3_INVALID_INPUT, "do not fill"},
        {"add past the data", "", Header() + Encode({{}, 3, "ab", Bytes({AddOf(3)}), ""}), XD3_INVALID_INPUT,
         "data section"},
        {"run without its byte", "", Header() + Encode({{}, 3, "", Bytes({k_Run, 3}), ""}), XD3_INVALID_INPUT,
         "data section"},
        {"unused data", "", Header() + Encode({{}, 3, "abcd", Bytes({AddOf(3)}), ""}), XD3_INVALID_INPUT, "unused"},
        {"copy without its address", digits,
         Header() + Encode({std::make_pair(10, 0), 4, "", Bytes({CopyOf(0, 4)}), ""}), XD3_INVALID_INPUT,
         "address is missing"},
        {"instruction size missing", "", Header() + Encode({{}, 3, "abc", Bytes({k_AddSize0}), ""}), XD3_INVALID_INPUT,
         "size is missing"},
        {"instruction size over 32 bits", "",
         Header() + Encode({{}, 3, "abc", Bytes({k_AddSize0}) + Varint(uint64_t(1) << 32), ""}), XD3_INVALID_INPUT,
         "size is missing or does not fit"},
        {"target size that does not fit", "", Header() + Bytes({0x00, 0x0B}) + std::string(10, char(0xFF)) + "\x01",
         XD3_INVALID_INPUT, "target window size"},
        {"sections longer than the window", "", Header() + Bytes({0x00, 0x05, 0x03, 0x00, 0x09, 0x01, 0x00}),
         XD3_INVALID_INPUT, "longer than the window"},
        {"window longer than its sections", "",
         Header() + Bytes({0x00, 0x08, 0x01, 0x00, 0x01, 0x01, 0x00, 'a', AddOf(1)}) + "x", XD3_INVALID_INPUT,
         "shorter than the window"},
        {"compressed section without its size", "",
         Header(0x01, Bytes({2})) + Encode({{}, 3, "", Bytes({AddOf(3)}), "", {}, 0, 0x01}), XD3_INVALID_INPUT,
         "has no size"},
        {"compressed section larger than its window allows", "",
         Header(0x01, Bytes({2})) +
             Encode({{}, 3, Varint(77) + XzOf(std::string(77, 'a')), Bytes({AddOf(3)}), "", {}, 0, 0x01}),
         XD3_INVALID_INPUT, "too large"},
        {"compressed section shorter than its size", "",
         Header(0x01, Bytes({2})) + Encode({{}, 6, Varint(6) + XzOf("abc"), Bytes({AddOf(6)}), "", {}, 0, 0x01}),
         XD3_INVALID_INPUT, "does not decode to its size"},
        {"compressed section longer than its size", "",
         Header(0x01, Bytes({2})) + Encode({{}, 3, Varint(3) + XzOf("abcdef"), Bytes({AddOf(3)}), "", {}, 0, 0x01}),
         XD3_INVALID_INPUT, "does not decode to its size"},
        {"damaged compressed section", "",
         Header(0x01, Bytes({2})) +
             Encode({{}, 204, Varint(204) + damagedXz, Bytes({k_AddSize0}) + Varint(204), "", {}, 0, 0x01}),
         XD3_INVALID_INPUT, "damaged (liblzma error"},
        {"compressed section over the memory limit", "",
         Header(0x01, Bytes({2})) + Encode({{}, 3, Varint(3) + XzOf("abc"), Bytes({AddOf(3)}), "", {}, 0, 0x01}),
         XD3_INVALID_INPUT, "memory limit", tinyLzma},
        {"empty delta", "", "", XD3_INVALID_INPUT, "inside its header"},
        {"header cut in its application header", "", Header(0x04, Varint(5) + "n//"), XD3_INVALID_INPUT,
         "inside its header"},
        {"window cut short", "", Header() + abc.substr(0, abc.size() - 1), XD3_INVALID_INPUT, "inside a window"},
        {"window cut in its segment", digits, Header() + Bytes({0x01, 0x0A}), XD3_INVALID_INPUT, "inside a window"},
    };
    for (const BadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunDecoder(c.source, c.delta, c.limits);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_NE(outcome.message.find(c.reason), std::string::npos) << outcome.message;
    }
}

TEST(XDeltaDecoderTest, WindowsBeforeTheDamageAreStillGiven)
{
    const std::string good = Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", AdlerOf("abc")});
    const std::string bad = Encode({{}, 3, "abc", Bytes({AddOf(3)}), "", AdlerOf("abx")});
    const Outcome outcome = RunDecoder("", Header() + good + bad + good);
    EXPECT_EQ(outcome.code, XD3_INVALID_INPUT);
    EXPECT_EQ(outcome.output, "abc");
    EXPECT_EQ(outcome.windows, 1u);
}

TEST(XDeltaDecoderTest, OutOfOrderUseIsRefusedAndErrorsStick)
{
    const std::string delta = Header() + Encode({{}, 3, "abc", Bytes({AddOf(3)}), ""});
    const auto input = reinterpret_cast<const uint8_t*>(delta.data());
    {
        Decoder decoder;
        EXPECT_EQ(decoder.DecodeInput(), XD3_INTERNAL) << "not configured";
        EXPECT_EQ(decoder.DecodeInput(), XD3_INTERNAL);
    }
    {
        Decoder decoder;
        DecodeLimits zero;
        zero.m_MaxOutputSize = 0;
        EXPECT_EQ(decoder.Config(zero), XD3_INVALID);
    }
    {
        Decoder decoder;
        ASSERT_EQ(decoder.Config(DecodeLimits()), 0);
        EXPECT_EQ(decoder.SetSource(nullptr, 4), XD3_INVALID);
    }
    {
        // Output left unconsumed, then closing mid-window.
        Decoder decoder;
        ASSERT_EQ(decoder.Config(DecodeLimits()), 0);
        ASSERT_EQ(decoder.SetSource(nullptr, 0), 0);
        decoder.SetInput(input, delta.size());
        EXPECT_EQ(decoder.DecodeInput(), XD3_GOTHEADER);
        EXPECT_EQ(decoder.DecodeInput(), XD3_WINSTART);
        EXPECT_EQ(decoder.DecodeInput(), XD3_OUTPUT);
        EXPECT_EQ(decoder.GetOutputSize(), 3u);
        EXPECT_EQ(decoder.DecodeInput(), XD3_INTERNAL);
        EXPECT_EQ(decoder.GetOutputSize(), 0u);
        EXPECT_EQ(decoder.Close(), XD3_INTERNAL);
    }
}

TEST(XDeltaDecoderTest, Adler32MatchesKnownSums)
{
    struct Case
    {
        std::string bytes;
        uint32_t sum;
    };
    std::string large(100000, char(0xFF)); // many reductions with the largest byte value
    for (const Case& c :
         std::vector<Case>{{"", 1u}, {"a", 0x00620062u}, {"Wikipedia", 0x11E60398u}, {large, 0x149A302Cu}})
    {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(AdlerOf(c.bytes), c.sum);
    }
    // Continuing a sum over a split gives the sum of the whole.
    const std::string text = "the quick brown fox";
    const uint32_t first = Adler32(1, reinterpret_cast<const uint8_t*>(text.data()), 7);
    EXPECT_EQ(Adler32(first, reinterpret_cast<const uint8_t*>(text.data()) + 7, text.size() - 7), AdlerOf(text));
}
} // namespace
