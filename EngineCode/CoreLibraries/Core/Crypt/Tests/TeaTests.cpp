#include "EngineCode/CoreLibraries/Core/Crypt/Tea.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
struct TeaVector
{
    TeaKey key;
    std::array<uint32_t, 2> plain;
    std::array<uint32_t, 2> cipher;
};

// The published TEA vectors (32 cycles), words as the reference C implementation sees them.
const TeaVector kVectors[] = {
    {{{0, 0, 0, 0}}, {0x00000000, 0x00000000}, {0x41EA3A0A, 0x94BAA940}},
    {{{0, 0, 0, 0}}, {0x01020304, 0x05060708}, {0x6A2F9CF3, 0xFCCF3C55}},
    {{{0x01234567, 0x12345678, 0x23456789, 0x3456789A}}, {0x00000000, 0x00000000}, {0x34E943B0, 0x900F5DCB}},
    {{{0x01234567, 0x12345678, 0x23456789, 0x3456789A}}, {0x01020304, 0x05060708}, {0x773DC179, 0x878A81C0}},
};

TEST(TeaTest, PublishedVectorsEncryptAndDecrypt)
{
    for (const TeaVector& v : kVectors)
    {
        uint32_t block[2] = {v.plain[0], v.plain[1]};
        TeaEncryptBlock(block, v.key);
        EXPECT_EQ(block[0], v.cipher[0]);
        EXPECT_EQ(block[1], v.cipher[1]);
        TeaDecryptBlock(block, v.key);
        EXPECT_EQ(block[0], v.plain[0]);
        EXPECT_EQ(block[1], v.plain[1]);
    }
}

TEST(TeaTest, BytesAreLittleEndianHalvesOfWholeBlocks)
{
    const TeaVector& v = kVectors[3];
    // One block as little-endian bytes, then a 3-byte tail and a guard byte past the count.
    std::vector<unsigned char> bytes = {0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 'a', 'b', 'c', 0xEE};
    EXPECT_EQ(TeaEncryptBytes(bytes.data(), 11, v.key), 8u);
    uint32_t halves[2];
    std::memcpy(halves, bytes.data(), 8); // the build host is little-endian
    EXPECT_EQ(halves[0], v.cipher[0]);
    EXPECT_EQ(halves[1], v.cipher[1]);
    EXPECT_EQ(bytes[8], 'a');
    EXPECT_EQ(bytes[10], 'c');
    EXPECT_EQ(bytes[11], 0xEE);

    EXPECT_EQ(TeaDecryptBytes(bytes.data(), 11, v.key), 8u);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[7], 0x05);
    EXPECT_EQ(TeaDecryptBytes(bytes.data(), 7, v.key), 0u);
}
} // namespace
