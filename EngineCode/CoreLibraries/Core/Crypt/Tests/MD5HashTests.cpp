#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"

#include "EngineCode/CoreLibraries/Core/Crypt/Tests/ExternalTool.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
MD5Digest DigestOf(const uint8_t* bytes)
{
    MD5Digest digest;
    std::memcpy(digest.Data(), bytes, MD5Digest::k_Size);
    return digest;
}

std::string HexOf(const std::string& bytes)
{
    return MD5Hash(bytes.data(), bytes.size()).GetDigest().ToHexString(false);
}

TEST(MD5HashTests, ReferenceSuiteOfTheStandard)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : cases)
        EXPECT_EQ(HexOf(text), hex) << '"' << text << '"';
}

// Lengths around the block and padding boundaries: up to 55 bytes the length fits in the last
// block, from 56 on the padding needs a block of its own; 64 fills a block exactly.
TEST(MD5HashTests, AgreesWithMd5sumAroundBlockBoundaries)
{
    testsupport::TempDir dir;
    const std::vector<size_t> sizes = {0, 1, 3, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4097};
    for (size_t size : sizes)
    {
        const std::string data = crypttest::RandomBytes(size, uint32_t(size) + 7);
        const std::string path = dir.File("data" + std::to_string(size));
        ASSERT_TRUE(crypttest::WriteBytes(path, data));
        const std::string expected = crypttest::Md5sumOf(path);
        ASSERT_EQ(expected.size(), 32u) << "md5sum did not run";
        EXPECT_EQ(HexOf(data), expected) << size << " bytes";
    }
}

// The same data fed in pieces of every awkward size must give the same digest as one piece:
// the buffering of partial blocks is where incremental hashers go wrong.
TEST(MD5HashTests, PiecewiseUpdatesMatchOneUpdate)
{
    const std::string data = crypttest::RandomBytes(777, 11);
    const MD5Digest whole = MD5Hash(data.data(), data.size()).GetDigest();
    for (size_t piece : {size_t(1), size_t(7), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(200)})
    {
        MD5Hash hash;
        for (size_t offset = 0; offset < data.size(); offset += piece)
            hash.Update(data.data() + offset, std::min(piece, data.size() - offset));
        EXPECT_EQ(hash.GetDigest(), whole) << "pieces of " << piece;
    }
    MD5Hash withEmptyUpdates;
    withEmptyUpdates.Update(nullptr, 0);
    withEmptyUpdates.Update(data.data(), data.size());
    withEmptyUpdates.Update(data.data(), 0);
    EXPECT_EQ(withEmptyUpdates.GetDigest(), whole);
}

TEST(MD5HashTests, DigestOfAPrefixLeavesTheHashGoingOn)
{
    const std::string data = crypttest::RandomBytes(300, 3);
    MD5Hash hash;
    size_t fed = 0;
    for (size_t end : {size_t(0), size_t(10), size_t(60), size_t(64), size_t(130), size_t(300)})
    {
        hash.Update(data.data() + fed, end - fed);
        fed = end;
        const MD5Digest first = hash.GetDigest();
        EXPECT_EQ(first, MD5Hash(data.data(), end).GetDigest()) << "prefix " << end;
        EXPECT_EQ(hash.GetDigest(), first) << "second digest of prefix " << end;
    }
}

TEST(MD5HashTests, OneShotFormsMatchTheHasher)
{
    testsupport::TempDir dir;
    const std::string data = crypttest::RandomBytes(70000, 5);
    const MD5Digest expected = MD5Hash(data.data(), data.size()).GetDigest();

    uint8_t buffer[16] = {};
    MD5HashBuffer(data.data(), data.size(), buffer);
    EXPECT_EQ(DigestOf(buffer), expected);

    const std::string path = dir.File("oneshot.bin");
    ASSERT_TRUE(crypttest::WriteBytes(path, data));
    uint8_t file[16] = {};
    ASSERT_TRUE(MD5HashFile(path.c_str(), file));
    EXPECT_EQ(DigestOf(file), expected);
}

// Files are read in 64 KiB chunks until a read comes back short, so sizes of exact chunk
// multiples (whose last read returns nothing) and of a chunk plus change both matter.
TEST(MD5HashTests, HashFileAgreesWithMd5sum)
{
    testsupport::TempDir dir;
    const std::vector<size_t> sizes = {0, 65535, 65536, 65537, 2 * 65536, 3 * 65536 + 4321};
    for (size_t size : sizes)
    {
        const std::string path = dir.File("file" + std::to_string(size));
        ASSERT_TRUE(crypttest::WriteBytes(path, crypttest::RandomBytes(size, uint32_t(size))));
        MD5Digest digest;
        ASSERT_TRUE(MD5Hash::HashFile(path.c_str(), digest)) << size;
        EXPECT_EQ(digest.ToHexString(false), crypttest::Md5sumOf(path)) << size << " bytes";
    }
}

TEST(MD5HashTests, HashFileFailsWithoutTouchingTheOutput)
{
    testsupport::TempDir dir;
    const MD5Digest marker = MD5Hash("marker", 6).GetDigest();
    const std::vector<std::string> paths = {dir.File("missing.bin"), dir.Path()};
    for (const std::string& path : paths)
    {
        MD5Digest digest = marker;
        EXPECT_FALSE(MD5Hash::HashFile(path.c_str(), digest)) << path;
        EXPECT_EQ(digest, marker) << path;
        uint8_t bytes[16] = {1};
        EXPECT_FALSE(MD5HashFile(path.c_str(), bytes)) << path;
        EXPECT_EQ(bytes[0], 1) << path;
    }
    MD5Digest digest = marker;
    EXPECT_FALSE(MD5Hash::HashFile(nullptr, digest));
    EXPECT_EQ(digest, marker);
}

TEST(MD5DigestTests, HexTextInBothCases)
{
    const MD5Digest digest = MD5Hash("message digest", 14).GetDigest();
    EXPECT_EQ(digest.ToHexString(false), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(digest.ToHexString(true), "F96B697D7CB7938D525A2F31AAF161D0");

    testsupport::AssertSink sink;
    EXPECT_EQ(MD5Digest::FromHexString("f96b697d7cb7938d525a2f31aaf161d0"), digest);
    EXPECT_EQ(MD5Digest::FromHexString("F96B697D7CB7938D525A2F31AAF161D0"), digest);
    EXPECT_EQ(MD5Digest::FromHexString("F96b697D7cb7938d525A2F31aaf161D0"), digest);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(MD5DigestTests, HexTextCoversEveryByteValue)
{
    uint8_t bytes[16];
    for (int start = 0; start < 256; start += 16)
    {
        for (int i = 0; i < 16; ++i)
            bytes[i] = uint8_t(start + i);
        const MD5Digest digest = DigestOf(bytes);
        const std::string lower = digest.ToHexString(false);
        const std::string upper = digest.ToHexString(true);
        ASSERT_EQ(lower.size(), 32u);
        for (size_t i = 0; i < 16; ++i)
        {
            char expected[3];
            std::snprintf(expected, sizeof(expected), "%02x", bytes[i]);
            EXPECT_EQ(lower.substr(2 * i, 2), expected);
            std::snprintf(expected, sizeof(expected), "%02X", bytes[i]);
            EXPECT_EQ(upper.substr(2 * i, 2), expected);
        }
        EXPECT_EQ(MD5Digest::FromHexString(lower), digest);
        EXPECT_EQ(MD5Digest::FromHexString(upper), digest);
    }
}

struct BadHexCase
{
    const char* name;
    std::string text;
    std::string expectedHex; // of the digest that comes back
    const char* report;
};

// Wrong texts are reported, never read beyond their end, and never give more than 16 bytes.
TEST(MD5DigestTests, BadHexTextIsReported)
{
    const std::string good = "0123456789abcdef0123456789abcdef";
    const std::vector<BadHexCase> cases = {
        {"letter g", "g123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef", "isxdigit"},
        {"low nibble", "0g23456789abcdef0123456789abcdef", "0023456789abcdef0123456789abcdef", "isxdigit"},
        {"space and sign", "01 3456789abcdef0123456789abcde-", "0103456789abcdef0123456789abcde0", "isxdigit"},
        {"empty", "", "00000000000000000000000000000000", "hexString.size() == 32"},
        {"short", "abcdef", "abcdef00000000000000000000000000", "hexString.size() == 32"},
        {"odd length", "abcdef1", "abcdef00000000000000000000000000", "hexString.size() == 32"},
        {"long", good + "ffff", good, "hexString.size() == 32"},
    };
    for (const BadHexCase& c : cases)
    {
        testsupport::AssertSink sink;
        // A heap copy of exactly the text's length lets the address sanitizer catch an over-read.
        std::unique_ptr<char[]> exact(new char[c.text.size() + 1]);
        std::memcpy(exact.get(), c.text.data(), c.text.size());
        const MD5Digest digest = MD5Digest::FromHexString(std::string_view(exact.get(), c.text.size()));
        EXPECT_EQ(digest.ToHexString(false), c.expectedHex) << c.name;
        ASSERT_EQ(sink.Count(), 1u) << c.name;
        EXPECT_TRUE(sink.Contains(c.report)) << c.name;
        EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/Crypt/MD5Hash") << c.name;
    }
    testsupport::AssertSink sink;
    MD5Digest::FromHexString("abc");
    ASSERT_EQ(sink.Count(), 1u);
    EXPECT_EQ(sink.Reports()[0].line, 67);
}

TEST(MD5DigestTests, ComparisonSeesEveryByte)
{
    const MD5Digest base = MD5Hash("x", 1).GetDigest();
    MD5Digest copy(base);
    EXPECT_TRUE(copy == base);
    EXPECT_FALSE(copy != base);
    for (size_t i = 0; i < MD5Digest::k_Size; ++i)
    {
        MD5Digest changed;
        changed.Assign(base);
        changed.Data()[i] ^= 0x01;
        EXPECT_FALSE(changed == base) << "byte " << i;
        EXPECT_TRUE(changed != base) << "byte " << i;
    }
    copy.Clear();
    EXPECT_EQ(copy, MD5Digest());
    EXPECT_EQ(copy.ToHexString(false), std::string(32, '0'));
}

TEST(MD5DigestTests, StreamsExactlySixteenBytes)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("digests.bin");
    const MD5Digest first = MD5Hash("first", 5).GetDigest();
    const MD5Digest second = MD5Hash("second", 6).GetDigest();
    {
        IOFile file;
        ASSERT_TRUE(file.Open(path.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath));
        file << first << second;
        EXPECT_FALSE(file.HasError());
        EXPECT_EQ(file.Tell(), 32u);
    }
    const std::string bytes = testsupport::ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::memcmp(bytes.data(), first.Data(), 16), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 16, second.Data(), 16), 0);

    IOFile file;
    ASSERT_TRUE(file.Open(path.c_str(), e_IORead | e_IOLiteralPath));
    MD5Digest readFirst, readSecond;
    file >> readFirst >> readSecond;
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(readFirst, first);
    EXPECT_EQ(readSecond, second);
}

TEST(MD5DigestTests, ShortReadLeavesAClearedDigestAndTheErrorFlag)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("short.bin");
    ASSERT_TRUE(crypttest::WriteBytes(path, std::string(10, '\x5A')));
    IOFile file;
    ASSERT_TRUE(file.Open(path.c_str(), e_IORead | e_IOLiteralPath));
    MD5Digest digest = MD5Hash("x", 1).GetDigest();
    file >> digest;
    EXPECT_TRUE(file.HasError());
    EXPECT_EQ(digest, MD5Digest());
}
} // namespace
