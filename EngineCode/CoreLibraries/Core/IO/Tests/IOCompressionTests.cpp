#include "EngineCode/CoreLibraries/Core/IO/IOCompression.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/Tests/IOTestLog.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* data, uint64_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint64_t i = 0; i < size; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

std::vector<uint8_t> ContentOf(IOBuffer& buffer)
{
    if (buffer.GetSize() == 0)
        return {};
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// A container: tag bytes, a uint32 size (little-endian), then the payload.
std::vector<uint8_t> Container(const char* tag, uint32_t size, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(size >> (8 * i)));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void Load(IOBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Clear(false);
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
}

// The text every independently made sample below encodes:
// b"The quick brown fox jumps over the lazy dog. " * 3 + bytes(range(256))  (391 bytes)
std::vector<uint8_t> SampleText()
{
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int i = 0; i < 256; ++i)
        bytes.push_back(uint8_t(i));
    return bytes;
}

// zlib.compress(b"hello")
const char* k_HelloZlib = "789ccb48cdc9c90700062c0215";
// zlib.compress(sample, 6)
const char* k_SampleZlib =
    "789c0bc94855282ccd4cce56482aca2fcf5348cbaf50c82acd2d2856c82f4b2d5228014ae72456552aa4e4a7eb2984d04c3103231333"
    "0b2b1b3b072717370f2f1fbf80a090b088a898b884a494b48cac9cbc82a292b28aaa9aba86a696b68eae9ebe81a191b189a999b985a5"
    "95b58dad9dbd83a393b38bab9bbb87a797b78faf9f7f4060507048685878446454744c6c5c7c426252724a6a5a7a466656764e6e5e7e"
    "4161517149695979456555754d6d5d7d436353734b6b5b7b476757774f6f5fff848993264f993a6dfa8c99b366cf993b6ffe82858b16"
    "2f59ba6cf98a95ab56af59bb6efd868d9b366fd9ba6dfb8e9dbb76efd9bb6fff8183870e1f397aecf88993a74e9f397beefc858b972e"
    "5fb97aedfa8d9bb76edfb97beffe83878f1e3f79faecf98b97af5ebf79fbeefd878f9f3e7ff9faedfb8f9fbf7efff9fbef3f001f20af"
    "f6";
// filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}]
// lzma._encode_filter_properties(filters[0]) + lzma.compress(sample, format=lzma.FORMAT_RAW, filters=filters)
// (Python's raw LZMA1 ends with an end marker.)
const char* k_SampleLzma =
    "5d00000100"
    "002a1a08a2032566f14b78c5a205ff2ee6d9d2201aad34f8e21de84136fadc0669bb3ce410342709ebb366e3ed375ae80f61859a28cc"
    "3cc449acb99bbe42d3c7e8eb3eb679d4d5b11911822fc957005108c596342e40449fe84e2393c2307f4892009761bef76e118f05fc93"
    "a07af7dc2524530d6c2f9ff8959d78fc9fe708a059a1a6121854ce7d79b536c56e165b1a0e4a57b4261123140280055b51f00d1e2034"
    "4974bce554ed5f3d6f3f3c9cadc322954c7d7d96f190e67159de2c8b6f9a9bd9f4d8b32710096e6799bc1d56ea37b86bdbedc97d6c42"
    "5fdde66b3e61174544ef004455b875479cbada3baaeb706b0dd07e25e14609591814f70a3cd76c8a17cd87e47756a75e3d4a46ebfabc"
    "d91ebfd68fa0ffffdfab0000";
// The same with {"dict_size": 1 << 20, "lc": 0, "lp": 2, "pb": 0}.
const char* k_SampleLzmaLp2 =
    "1200001000"
    "002a1ad9d47444ef2946d0a57ee4b86481095989fe990ec97ac02e09f6b16d36dbbb36494ccc81fa186025876819fbfe10d81850e305"
    "20ebd7d42d6eec162d6b8f87cecf6961636a80b70ddb69c0e43aecac571f8190fc44c0d7529853ac9fd3f33ef0b5062bdf34cf9f4588"
    "c81f90cadbdf8a8f38fd652cc42bc58ea5bd5d8eea86af82d27618679c11ad2a197b3d29a1fc02591c1e842f41c086b03903884ae648"
    "4f6ff7f28d41f61992359ec8553e4b6c08ab4dcbf7a51a602f48e0854480997fbbbb4bd50afc8644d0e7b1a2c4adae755f947b16df5b"
    "d1c3957ecd5bdc988f172ca220120108817a6e01cf21f67ee44cf758881e2536bd05fb8bbc33600e22c47b18f485061435f07c5f5c11"
    "37e958978ec1b2d7c221865a85ca3499db9e2df765ad077b29a1b99820ea5db210c2372f60df7ffa394000";
// lzma.compress(b"hello", format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])
const char* k_HelloLzma = "5d0000010000341949ee8e6821ffffffb9e00000";

// Raw LZMA1 without an end marker, as the container's writers make it (liblzma's LZMA1EXT
// encoder without the end-marker flag).
std::vector<uint8_t> LzmaWithoutEndMarker(const std::vector<uint8_t>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    options.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> out(data.size() + 1024 + 5);
    uint32_t propsSize = 0;
    lzma_properties_size(&propsSize, &filters[0]);
    EXPECT_EQ(propsSize, 5u);
    EXPECT_EQ(lzma_properties_encode(&filters[0], out.data()), LZMA_OK);
    size_t written = 5;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &written, out.size()),
              LZMA_OK);
    out.resize(written);
    return out;
}

TEST(IOCompressionTest, IndependentlyMadeContainersDecodeByteExactly)
{
    const std::vector<uint8_t> sample = SampleText();
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    std::vector<uint8_t> repetitive(300000);
    for (size_t i = 0; i < repetitive.size(); ++i)
        repetitive[i] = uint8_t("pavo"[i % 4] + (i / 70000));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> container;
        uint64_t expected;
        std::vector<uint8_t> plain;
    };
    const std::vector<Case> cases = {
        {"IOz1 hello", Container("IOz1", 5, FromHex(k_HelloZlib)), 0, hello},
        {"IOz1 hello, expected size 3", Container("IOz1", 5, FromHex(k_HelloZlib)), 3, {'h', 'e', 'l'}},
        {"IOz1 expected size above the declared", Container("IOz1", 5, FromHex(k_HelloZlib)), 100, hello},
        {"IOz1 sample", Container("IOz1", 391, FromHex(k_SampleZlib)), 0, sample},
        {"IOz2 hello", Container("IOz2", 5, FromHex(k_HelloLzma)), 0, hello},
        {"IOz2 sample", Container("IOz2", 391, FromHex(k_SampleLzma)), 0, sample},
        // A 4 GiB dictionary in the header must not make the decoder reserve 4 GiB for 5 bytes.
        {"IOz2 hello, 4 GiB dictionary claimed",
         Container("IOz2", 5, FromHex(std::string("5dffffffff") + (k_HelloLzma + 10))), 0, hello},
        {"IOz2 sample, lc 0 lp 2 pb 0", Container("IOz2", 391, FromHex(k_SampleLzmaLp2)), 0, sample},
        {"IOz2 partial", Container("IOz2", 391, FromHex(k_SampleLzma)), 100,
         std::vector<uint8_t>(sample.begin(), sample.begin() + 100)},
        {"IOz2 without end marker", Container("IOz2", 300000, LzmaWithoutEndMarker(repetitive)), 0, repetitive},
        {"IOz2 without end marker, partial", Container("IOz2", 300000, LzmaWithoutEndMarker(repetitive)), 77777,
         std::vector<uint8_t>(repetitive.begin(), repetitive.begin() + 77777)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        Load(buffer, c.container);
        ASSERT_TRUE(buffer.IsCompressed());
        ASSERT_TRUE(buffer.Decompress(c.expected));
        EXPECT_FALSE(buffer.HasError());
        EXPECT_EQ(buffer.GetPosition(), 0u);
        EXPECT_EQ(ContentOf(buffer), c.plain);

        // The same through DecompressTo, from a position inside a bigger buffer.
        IOBuffer framed;
        framed.Write("abc", 3);
        framed.Write(c.container.data(), c.container.size());
        framed.Seek(3, 0);
        IOBuffer target;
        target.Write("stale", 5);
        ASSERT_TRUE(framed.DecompressTo(target, c.expected));
        EXPECT_EQ(ContentOf(target), c.plain);
    }
}

TEST(IOCompressionTest, BrokenContainersFailWithoutTouchingTheBuffer)
{
    iotest::CapturedLog log;
    const std::vector<uint8_t> zlibSample = FromHex(k_SampleZlib);
    const std::vector<uint8_t> lzmaSample = FromHex(k_SampleLzma);
    std::vector<uint8_t> badProperties = lzmaSample;
    badProperties[0] = 13; // lc 4, lp 1: more literal context bits than LZMA1 allows
    std::vector<uint8_t> corruptZlib = zlibSample;
    corruptZlib[40] ^= 0x55;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> container;
        uint64_t expected;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"IOz1 truncated", Container("IOz1", 391, std::vector<uint8_t>(zlibSample.begin(), zlibSample.end() - 60)), 0,
         "DecompressZlib(): Could not decompress stream."},
        {"IOz1 stream shorter than declared", Container("IOz1", 392, zlibSample), 0,
         "DecompressZlib(): Could not decompress stream."},
        {"IOz1 stream shorter than declared, expected above it", Container("IOz1", 400, zlibSample), 395,
         "DecompressZlib(): Could not decompress stream."},
        {"IOz1 corrupt", Container("IOz1", 391, corruptZlib), 0, "DecompressZlib(): Could not decompress stream."},
        {"IOz1 declared size beyond what deflate can reach", Container("IOz1", 0x7FFFFFFF, FromHex(k_HelloZlib)), 0,
         "DecompressZlib: Declared size"},
        {"IOz1 without size", {'I', 'O', 'z', '1', 5, 0}, 0, nullptr},
        {"IOz2 fewer than 5 bytes after the size", Container("IOz2", 5, {0x5d, 0, 0, 1}), 0,
         "DecompressLzma: Input buffer too short (4)"},
        {"IOz2 truncated", Container("IOz2", 391, std::vector<uint8_t>(lzmaSample.begin(), lzmaSample.end() - 50)), 0,
         "DecompressLzma: Error"},
        {"IOz2 declared longer than the data", Container("IOz2", 500, lzmaSample), 0, "DecompressLzma"},
        {"IOz2 bad properties", Container("IOz2", 391, badProperties), 0, "DecompressLzma: Error"},
        {"IOz2 declared size above the ceiling", Container("IOz2", 0xF0000000, lzmaSample), 0,
         "DecompressLzma: Declared size"},
        {"IOg1 without a codec", Container("IOg1", 1234, {1, 2, 3}), 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Take();
        IOBuffer buffer;
        Load(buffer, c.container);
        const uint8_t* block = buffer.GetData();
        EXPECT_FALSE(buffer.Decompress(c.expected));
        EXPECT_TRUE(buffer.HasError());
        EXPECT_EQ(buffer.GetData(), block);
        EXPECT_EQ(ContentOf(buffer), c.container);
        EXPECT_EQ(buffer.GetPosition(), 0u);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1u);
        }
    }
}

TEST(IOCompressionTest, RawDataAndTagRecognition)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool bigEndian;
        bool compressed;
        bool codec;
    };
    const std::vector<Case> cases = {
        {"text", {0x7B, 0x22, 0x61, 0x22, 0x7D}, false, false, false},
        {"three bytes", {'I', 'O', 'z'}, false, false, false},
        {"IOz1", {'I', 'O', 'z', '1'}, false, true, false},
        {"IOz2", {'I', 'O', 'z', '2'}, false, true, false},
        {"IOg1 with id", {'I', 'O', 'g', '1', 1, 2, 3, 4}, false, true, true},
        {"IOg1 without id", {'I', 'O', 'g', '1', 1, 2, 3}, false, false, false},
        {"big-endian sees reversed tags", {'1', 'z', 'O', 'I'}, true, true, false},
        {"big-endian does not see little-endian tags", {'I', 'O', 'z', '1'}, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        if (c.bigEndian)
            buffer.SetBigEndian();
        Load(buffer, c.bytes);
        EXPECT_EQ(buffer.IsCompressed(), c.compressed);
        EXPECT_EQ(buffer.IsCodecCompressed(), c.codec);
        EXPECT_EQ(buffer.GetPosition(), 0u);
        EXPECT_FALSE(buffer.HasError());
        if (!c.compressed)
        {
            EXPECT_TRUE(buffer.Decompress());
            EXPECT_EQ(ContentOf(buffer), c.bytes);
        }
    }

    // Raw data through the stream function: a copy, cut at the expected size, source unmoved.
    IOBuffer source;
    Load(source, {'r', 'a', 'w', '!', '!'});
    IOBuffer destination;
    EXPECT_TRUE(IOCompression::Decompress(source, destination, 3, nullptr));
    EXPECT_EQ(ContentOf(destination), (std::vector<uint8_t>{'r', 'a', 'w'}));
    EXPECT_EQ(destination.GetPosition(), 3u);
    EXPECT_EQ(source.GetPosition(), 0u);
    Load(source, {'r', 'a'});
    EXPECT_FALSE(IOCompression::Decompress(source, destination, 0, nullptr));
}

TEST(IOCompressionTest, CompressRoundTripsAndPythonReadsIt)
{
    std::vector<uint8_t> plain(150000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t((i * i) >> 7);
    IOBuffer buffer;
    Load(buffer, plain);
    buffer.Seek(1234, 0);
    ASSERT_TRUE(buffer.Compress());
    EXPECT_EQ(buffer.GetPosition(), 8u);
    const std::vector<uint8_t> packed = ContentOf(buffer);
    ASSERT_GT(packed.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + 8),
              (std::vector<uint8_t>{0x49, 0x4F, 0x7A, 0x31, 0xF0, 0x49, 0x02, 0x00}));

    testsupport::TempDir dir;
    const std::string path = dir.File("packed.bin");
    ASSERT_TRUE(buffer.SaveFile(path.c_str(), e_IOLiteralPath));
    const std::string command = "python3 -c \"import sys,zlib,struct; d=open(sys.argv[1],'rb').read(); "
                                "assert d[:4]==b'IOz1'; n=struct.unpack('<I',d[4:8])[0]; p=zlib.decompress(d[8:]); "
                                "assert len(p)==n; sys.stdout.write(p.hex())\" " +
                                path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string hex;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) != 0;)
        hex.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(hex, ToHex(plain.data(), plain.size()));

    buffer.Seek(0, 0);
    ASSERT_TRUE(buffer.Decompress());
    EXPECT_EQ(ContentOf(buffer), plain);

    // An empty buffer compresses to a header and a valid empty stream.
    IOBuffer empty;
    ASSERT_TRUE(empty.Compress());
    empty.Seek(0, 0);
    ASSERT_TRUE(empty.Decompress());
    EXPECT_EQ(empty.GetSize(), 0u);
}

TEST(IOCompressionTest, CompressionRefusals)
{
    IOBuffer source;
    Load(source, std::vector<uint8_t>(1000, 'a'));
    IOBuffer fixed;
    fixed.AddFlags(e_IOBufferFixed);
    EXPECT_FALSE(IOCompression::Compress(source, fixed, IOCompression::k_TagZlib, nullptr));
    IOBuffer destination;
    EXPECT_FALSE(IOCompression::Compress(source, destination, IOCompression::k_TagLzma, nullptr));
    EXPECT_FALSE(IOCompression::Compress(source, destination, 0x12345678, nullptr));
    EXPECT_EQ(destination.GetSize(), 0u);
}

TEST(IOCompressionTest, RegisteredCodecsHandleTheirId)
{
    IOCompression::ClearCodecs();
    auto decode = [](IOBase& source, IOBuffer& destination, uint64_t, void*)
    { return destination.WriteUInt32(source.ReadUInt32() + 1); };
    auto encode = [](IOBuffer& source, IOBuffer& destination, void*)
    { return destination.WriteUInt32(uint32_t(source.GetSize())); };
    EXPECT_TRUE(IOCompression::SetDecompressor(77, decode));
    EXPECT_TRUE(IOCompression::SetCompressor(77, encode));
    EXPECT_TRUE(IOCompression::SetCompressor(78, encode));
    EXPECT_TRUE(IOCompression::SetCompressor(79, encode));
    EXPECT_TRUE(IOCompression::SetCompressor(80, encode));
    EXPECT_FALSE(IOCompression::SetCompressor(81, encode)); // four entries at most
    EXPECT_TRUE(IOCompression::SetCompressor(80, encode));  // an existing id is updated

    IOBuffer source;
    source.Write("12345", 5);
    IOBuffer packed;
    ASSERT_TRUE(IOCompression::Compress(source, packed, 77, nullptr));
    EXPECT_EQ(ContentOf(packed), (std::vector<uint8_t>{'I', 'O', 'g', '1', 77, 0, 0, 0, 5, 0, 0, 0}));
    packed.Seek(0, 0);
    ASSERT_TRUE(packed.IsCodecCompressed());
    ASSERT_TRUE(packed.Decompress());
    EXPECT_EQ(packed.ReadUInt32(), 6u);

    IOBuffer unknown;
    Load(unknown, {'I', 'O', 'g', '1', 78, 0, 0, 0}); // 78 can compress but not decompress
    EXPECT_FALSE(unknown.Decompress());
    IOCompression::ClearCodecs();
}
} // namespace
