#include "EngineCode/CoreLibraries/Core/String/NameHash.h"

#include <gtest/gtest.h>
#include <libelf.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
struct KnownHash
{
    const char* text;
    uint32_t hash;
};

// Values worked out independently of this code; from eight characters on the top bits fold back in,
// and bytes above 0x7F count as unsigned.
TEST(NameHashTests, KnownValues)
{
    const std::vector<KnownHash> cases = {
        {"", 0u},
        {"a", 97u},
        {"ab", 0x672u},
        {"abc", 0x6783u},
        {"A", 65u},
        {"Abc", 0x4783u},
        {"abcdefgh", 0x89abaa8u},
        {"abcdefghijklmnop", 0xbb9a310u},
        {"\xC3\xA9", 0xcd9u},
    };
    for (const KnownHash& c : cases)
        EXPECT_EQ(ElfHash(c.text), c.hash) << '"' << c.text << '"';
}

TEST(NameHashTests, NullTextHashesLikeEmptyText)
{
    EXPECT_EQ(ElfHash(nullptr), 0u);
}

TEST(NameHashTests, StopsAtTheFirstZeroByte)
{
    const char text[] = "name\0tail";
    EXPECT_EQ(ElfHash(text), ElfHash("name"));
}

TEST(NameHashTests, IsCaseSensitive)
{
    EXPECT_NE(ElfHash("PlayerName"), ElfHash("playername"));
    EXPECT_NE(ElfHash("ABC"), ElfHash("abc"));
}

// Names that differ in ways a sloppy implementation folds together: bytes above 0x7F taken as
// signed, top bits not folded back, long names overflowing 28 bits.
TEST(NameHashTests, AgreesWithLibelfOnAwkwardNames)
{
    const std::vector<std::string> names = {
        "abcdefgh",
        "TweakValue.Character.RunSpeedMultiplier",
        "\xC3\xA9t\xC3\xA9",                    // UTF-8 "ete" with accents
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", // three CJK characters
        "\x7F\x80\xFF\xFE",
        std::string(300, 'z'),
        std::string(64, '\xFF'),
    };
    for (const std::string& name : names)
    {
        const uint32_t hash = ElfHash(name.c_str());
        EXPECT_EQ(hash, uint32_t(elf_hash(name.c_str()))) << name;
        EXPECT_LT(hash, 1u << 28) << name;
    }
}

TEST(NameHashTests, AgreesWithLibelfOnRandomNames)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> length(0, 80);
    std::uniform_int_distribution<int> byte(1, 255); // zero would end the text
    for (int i = 0; i < 5000; ++i)
    {
        std::string name(size_t(length(random)), ' ');
        for (char& c : name)
            c = char(byte(random));
        const uint32_t hash = ElfHash(name.c_str());
        ASSERT_EQ(hash, uint32_t(elf_hash(name.c_str()))) << "case " << i;
        ASSERT_LT(hash, 1u << 28);
    }
}
} // namespace
