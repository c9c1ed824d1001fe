#include "EngineCode/CoreLibraries/Core/Crypt/Fnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct FnvVector
{
    std::string text;
    uint32_t hash32;
    uint64_t hash64;
};

// FNV-1 values of the reference implementation's test suite; "a" is where FNV-1a would differ
// (0xE40C292C).
const FnvVector kVectors[] = {
    {"", 0x811C9DC5u, 0xCBF29CE484222325ull},
    {"a", 0x050C5D7Eu, 0xAF63BD4C8601B7BEull},
    {"foobar", 0x31F0B262u, 0x340D8765A4DDA9C2ull},
    {"chongo was here!\n", 0xDD002F35u, 0xE0ACA20B624E4235ull},
};

TEST(FnvTest, KnownVectorsInEveryForm)
{
    for (const FnvVector& v : kVectors)
    {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(FnvHash32(v.text.data(), v.text.size()), v.hash32);
        EXPECT_EQ(FnvHashString32(v.text.c_str()), v.hash32);
        EXPECT_EQ(FnvHash64(v.text.data(), v.text.size()), v.hash64);
        EXPECT_EQ(FnvHashString64(v.text.c_str()), v.hash64);
    }
}

TEST(FnvTest, PiecesContinueToTheWholeHash)
{
    const std::string text = "chongo was here!\n";
    for (size_t cut = 0; cut <= text.size(); ++cut)
    {
        const std::string head = text.substr(0, cut);
        const std::string tail = text.substr(cut);
        EXPECT_EQ(FnvHash32Continue(tail.data(), tail.size(), FnvHash32(head.data(), head.size())), 0xDD002F35u);
        EXPECT_EQ(FnvHashString32Continue(tail.c_str(), FnvHashString32(head.c_str())), 0xDD002F35u);
        EXPECT_EQ(FnvHash64Continue(tail.data(), tail.size(), FnvHash64(head.data(), head.size())),
                  0xE0ACA20B624E4235ull);
    }
}

TEST(FnvTest, ByteBufferKeepsZeroBytesTheStringFormStopsAtThem)
{
    const char bytes[] = {'a', '\0', 'b'};
    EXPECT_NE(FnvHash32(bytes, sizeof(bytes)), FnvHashString32(bytes));
    EXPECT_EQ(FnvHashString32(bytes), 0x050C5D7Eu);
    EXPECT_EQ(FnvHash32(nullptr, 0), k_FnvOffsetBasis32);
    EXPECT_EQ(FnvHash64(nullptr, 0), k_FnvOffsetBasis64);
}

TEST(FnvTest, NoCaseFoldsAsciiLettersOnly)
{
    EXPECT_EQ(FnvHashStringNoCase32("Textures/Rock_01.DDS"), FnvHashStringNoCase32("textures/rock_01.dds"));
    EXPECT_EQ(FnvHashStringNoCase32("FOOBAR"), 0x31F0B262u);
    EXPECT_EQ(FnvHashStringNoCase32(""), k_FnvOffsetBasis32);
    // Punctuation that sits 32 apart from other punctuation is not folded.
    EXPECT_NE(FnvHashStringNoCase32("@"), FnvHashStringNoCase32("`"));
}
} // namespace
