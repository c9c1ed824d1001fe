#include "EngineCode/CoreLibraries/Core/IO/TypeInstanceMd5Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void SetWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

MD5Digest DigestOf(uint8_t seed)
{
    MD5Digest digest;
    for (size_t i = 0; i < MD5Digest::k_Size; ++i)
        digest.Data()[i] = static_cast<uint8_t>(seed + i);
    return digest;
}

// Types 10 (instance 3) and 20 (instances 1 and 5); digests seeded by 10*type/10 + instance.
std::vector<uint8_t> SampleTable()
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, 2);
    // type entries at 4 and 16; instance tables follow at 28 (type 10) and 48 (type 20)
    PutWord(bytes, 10);
    PutWord(bytes, 28 - 4);
    PutWord(bytes, 1);
    PutWord(bytes, 20);
    PutWord(bytes, 48 - 16);
    PutWord(bytes, 2);
    auto instance = [&](uint32_t id, uint8_t seed)
    {
        PutWord(bytes, id);
        const MD5Digest digest = DigestOf(seed);
        bytes.insert(bytes.end(), digest.Data(), digest.Data() + MD5Digest::k_Size);
    };
    instance(3, 13);
    instance(1, 21);
    instance(5, 25);
    return bytes;
}

void Fill(TypeInstanceMd5Buffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Clear(false);
    if (!bytes.empty())
        buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
}
} // namespace

TEST(TypeInstanceMd5BufferTest, LookupsInAWellFormedTable)
{
    TypeInstanceMd5Buffer table;
    Fill(table, SampleTable());
    struct Case
    {
        uint32_t type;
        uint32_t instance;
        bool found;
        uint8_t seed;
    };
    const Case cases[] = {
        {20, 5, true, 25}, {20, 1, true, 21}, {10, 3, true, 13}, {20, 4, false, 0},
        {15, 1, false, 0}, {20, 6, false, 0}, {0, 0, false, 0},  {30, 1, false, 0},
    };
    for (const Case& c : cases)
    {
        MD5Digest digest = DigestOf(99);
        EXPECT_EQ(table.GetDigest(c.type, c.instance, digest), c.found) << c.type << "/" << c.instance;
        EXPECT_TRUE(digest == DigestOf(c.found ? c.seed : 99)) << c.type << "/" << c.instance;
    }
    EXPECT_EQ(table.GetTypeCount(), 2u);
    uint32_t type = 0;
    EXPECT_TRUE(table.GetTypeAt(1, &type));
    EXPECT_EQ(type, 20u);
    EXPECT_FALSE(table.GetTypeAt(2, &type));
}

TEST(TypeInstanceMd5BufferTest, SetDigestChangesOnlyExistingEntries)
{
    TypeInstanceMd5Buffer table;
    Fill(table, SampleTable());
    const uint64_t size = table.GetSize();
    EXPECT_TRUE(table.SetDigest(20, 1, DigestOf(200)));
    EXPECT_FALSE(table.SetDigest(20, 2, DigestOf(201)));
    EXPECT_EQ(table.GetSize(), size);
    MD5Digest digest;
    EXPECT_TRUE(table.GetDigest(20, 1, digest));
    EXPECT_TRUE(digest == DigestOf(200));
    EXPECT_TRUE(table.GetDigest(20, 5, digest));
    EXPECT_TRUE(digest == DigestOf(25));
}

TEST(TypeInstanceMd5BufferTest, GetInstancesListsTheIdsInOrder)
{
    TypeInstanceMd5Buffer table;
    Fill(table, SampleTable());
    IOBuffer out;
    out.WriteUInt32(0xDEADBEEF); // cleared first
    EXPECT_EQ(table.GetInstances(20, out), 2u);
    EXPECT_EQ(out.GetPosition(), 0u);
    ASSERT_EQ(out.GetSize(), 8u);
    const uint8_t expected[] = {1, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.GetData(), expected, sizeof(expected)), 0);

    IOBuffer untouched;
    untouched.WriteUInt32(7);
    EXPECT_EQ(table.GetInstances(15, untouched), 0u);
    EXPECT_EQ(untouched.GetSize(), 4u);
}

TEST(TypeInstanceMd5BufferTest, TablesThatDoNotFitTheBufferFindNothing)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t typeCount;
    };
    std::vector<uint8_t> hugeTypeCount = SampleTable();
    SetWord(hugeTypeCount, 0, 0x20000000); // type table far beyond the bytes
    std::vector<uint8_t> offsetPastEnd = SampleTable();
    SetWord(offsetPastEnd, 16 + 4, 0xFFFFFFF0); // type 20's table far beyond; 64-bit sum
    std::vector<uint8_t> countPastEnd = SampleTable();
    SetWord(countPastEnd, 16 + 8, 3); // one entry more than the bytes hold
    std::vector<uint8_t> cutShort = SampleTable();
    cutShort.resize(cutShort.size() - 1);
    std::vector<uint8_t> hugeCount = SampleTable();
    SetWord(hugeCount, 16 + 8, 0xFFFFFFFF);
    const Case cases[] = {
        {"two bytes", {2, 0}, 0},
        {"zero types", {0, 0, 0, 0}, 0},
        {"type count beyond the buffer", hugeTypeCount, 0x20000000},
        {"instance table offset beyond the buffer", offsetPastEnd, 2},
        {"instance count beyond the buffer", countPastEnd, 2},
        {"last entry cut short", cutShort, 2},
        {"instance count at the 32-bit limit", hugeCount, 2},
    };
    for (const Case& c : cases)
    {
        TypeInstanceMd5Buffer table;
        Fill(table, c.bytes);
        MD5Digest digest;
        EXPECT_FALSE(table.GetDigest(20, 5, digest)) << c.what;
        EXPECT_FALSE(table.SetDigest(20, 5, digest)) << c.what;
        IOBuffer out;
        EXPECT_EQ(table.GetInstances(20, out), 0u) << c.what;
        EXPECT_EQ(table.GetTypeCount(), c.typeCount) << c.what;
    }
    // A damaged type 20 leaves type 10 readable.
    TypeInstanceMd5Buffer table;
    Fill(table, offsetPastEnd);
    MD5Digest digest;
    EXPECT_TRUE(table.GetDigest(10, 3, digest));
}
