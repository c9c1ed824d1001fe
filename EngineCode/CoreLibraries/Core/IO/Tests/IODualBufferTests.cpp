#include "EngineCode/CoreLibraries/Core/IO/IODualBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Host(IODualBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetHostData(), buffer.GetHostData() + buffer.GetSize());
}

std::vector<uint8_t> Swapped(IODualBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.GetSwappedData(), buffer.GetSwappedData() + buffer.GetSize());
}

TEST(IODualBufferTest, TypedValuesAreReversedOnlyInTheSwappedBlock)
{
    struct Case
    {
        const char* name;
        std::function<bool(IODualBuffer&)> write;
        std::vector<uint8_t> host;
        std::vector<uint8_t> swapped;
    };
    const std::vector<Case> cases = {
        {"uint32",
         [](IODualBuffer& b) { return b.WriteUInt32(0x11223344); },
         {0x44, 0x33, 0x22, 0x11},
         {0x11, 0x22, 0x33, 0x44}},
        {"raw bytes", [](IODualBuffer& b) { return b.Write("\x01\x02", 2) == 2; }, {1, 2}, {1, 2}},
        {"uint8 reaches both", [](IODualBuffer& b) { return b.WriteUInt8(0xAB); }, {0xAB}, {0xAB}},
        {"uint16", [](IODualBuffer& b) { return b.WriteUInt16(0x0102); }, {2, 1}, {1, 2}},
        {"uint64",
         [](IODualBuffer& b) { return b.WriteUInt64(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"float 1.0", [](IODualBuffer& b) { return b.WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0}},
        {"double 2.0",
         [](IODualBuffer& b) { return b.WriteDouble(2.0); },
         {0, 0, 0, 0, 0, 0, 0, 0x40},
         {0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"big-endian flag plays no part",
         [](IODualBuffer& b)
         {
             b.SetBigEndian();
             return b.WriteUInt16(0x0102);
         },
         {2, 1},
         {1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IODualBuffer buffer;
        EXPECT_TRUE(c.write(buffer));
        EXPECT_EQ(Host(buffer), c.host);
        EXPECT_EQ(Swapped(buffer), c.swapped);
    }
}

TEST(IODualBufferTest, WritesSetTheSizeAndReadsUseTheHostBlock)
{
    IODualBuffer buffer;
    ASSERT_TRUE(buffer.SetSize(100));
    EXPECT_EQ(buffer.GetCapacity(), 100u + 65536u);
    buffer.Seek(0, 0);
    EXPECT_TRUE(buffer.WriteUInt32(0xA1B2C3D4));
    EXPECT_EQ(buffer.GetSize(), 4u);
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.ReadUInt32(), 0xA1B2C3D4u);
    uint8_t bytes[8] = {};
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.Read(bytes, sizeof(bytes)), 4u);
    EXPECT_EQ(bytes[0], 0xD4);

    // Growth keeps both blocks' contents.
    std::vector<uint8_t> big(200000, 0x5C);
    buffer.Seek(0, 2);
    EXPECT_EQ(buffer.Write(big.data(), big.size()), big.size());
    EXPECT_EQ(buffer.GetCapacity(), 200004u + 65536u);
    EXPECT_EQ(buffer.GetHostData()[0], 0xD4);
    EXPECT_EQ(buffer.GetSwappedData()[0], 0xA1);

    // Stream copies in and out.
    IOBuffer source;
    source.Write("xyz", 3);
    source.Seek(0, 0);
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.WriteFromStream(source, 3), 3u);
    EXPECT_EQ(buffer.GetSize(), 3u);
    EXPECT_EQ(Swapped(buffer), (std::vector<uint8_t>{'x', 'y', 'z'}));
    buffer.Seek(1, 0);
    IOBuffer sink;
    EXPECT_EQ(buffer.ReadToStream(sink, 10), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sink.GetData()), 2), "yz");

    buffer.Clear(true);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(IODualBufferTest, WithoutTheWritableFlagEveryWriteIsRefused)
{
    IODualBuffer buffer;
    buffer.SetWritable(false);
    IOBuffer source;
    source.Write("ab", 2);
    source.Seek(0, 0);
    EXPECT_EQ(buffer.Write("ab", 2), 0u);
    EXPECT_EQ(buffer.WriteFromStream(source, 2), 0u);
    EXPECT_FALSE(buffer.WriteUInt8(1));
    EXPECT_FALSE(buffer.WriteUInt16(1));
    EXPECT_FALSE(buffer.WriteUInt32(1));
    EXPECT_FALSE(buffer.WriteUInt64(1));
    EXPECT_FALSE(buffer.WriteFloat(1));
    EXPECT_FALSE(buffer.WriteDouble(1));
    EXPECT_FALSE(buffer.WriteString("ab", false));
    EXPECT_EQ(buffer.GetSize(), 0u);
}
} // namespace
