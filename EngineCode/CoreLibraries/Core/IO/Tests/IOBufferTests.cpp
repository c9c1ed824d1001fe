#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::string HexOf(IOBuffer& buffer)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint64_t i = 0; i < buffer.GetSize(); ++i)
    {
        hex += digits[buffer.GetData()[i] >> 4];
        hex += digits[buffer.GetData()[i] & 15];
    }
    return hex;
}

TEST(IOBufferTest, TypedValuesFollowTheByteOrderFlag)
{
    struct Case
    {
        const char* name;
        bool bigEndian;
        std::function<bool(IOBuffer&)> write;
        std::string hex; // struct.pack with the format in the name
        std::function<bool(IOBuffer&)> readMatches;
    };
    const std::vector<Case> cases = {
        {"'>I'", true, [](IOBuffer& b) { return b.WriteUInt32(0x01020304); }, "01020304",
         [](IOBuffer& b) { return b.ReadUInt32() == 0x01020304u; }},
        {"'<I'", false, [](IOBuffer& b) { return b.WriteUInt32(0x01020304); }, "04030201",
         [](IOBuffer& b) { return b.ReadUInt32() == 0x01020304u; }},
        {"'>Q'", true, [](IOBuffer& b) { return b.WriteUInt64(0x0102030405060708ull); }, "0102030405060708",
         [](IOBuffer& b) { return b.ReadUInt64() == 0x0102030405060708ull; }},
        {"'<Q'", false, [](IOBuffer& b) { return b.WriteUInt64(0x0102030405060708ull); }, "0807060504030201",
         [](IOBuffer& b) { return b.ReadUInt64() == 0x0102030405060708ull; }},
        {"'>H'", true, [](IOBuffer& b) { return b.WriteUInt16(0xA1B2); }, "a1b2",
         [](IOBuffer& b) { return b.ReadUInt16() == 0xA1B2; }},
        {"'>f'", true, [](IOBuffer& b) { return b.WriteFloat(-0.1f); }, "bdcccccd",
         [](IOBuffer& b) { return b.ReadFloat() == -0.1f; }},
        {"'>d'", true, [](IOBuffer& b) { return b.WriteDouble(1.0 / 3.0); }, "3fd5555555555555",
         [](IOBuffer& b) { return b.ReadDouble() == 1.0 / 3.0; }},
        {"'<d'", false, [](IOBuffer& b) { return b.WriteDouble(1.0 / 3.0); }, "555555555555d53f",
         [](IOBuffer& b) { return b.ReadDouble() == 1.0 / 3.0; }},
        {"'>B?' (never swapped)", true, [](IOBuffer& b) { return b.WriteUInt8(0x9A) && b.WriteBool(true); }, "9a01",
         [](IOBuffer& b) { return b.ReadUInt8() == 0x9A && b.ReadBool(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer;
        if (c.bigEndian)
            buffer.SetBigEndian();
        EXPECT_TRUE(c.write(buffer));
        EXPECT_EQ(HexOf(buffer), c.hex);
        buffer.Seek(0, 0);
        EXPECT_TRUE(c.readMatches(buffer));
        EXPECT_FALSE(buffer.HasError());
        EXPECT_EQ(buffer.GetRemaining(), 0u);
    }
}

TEST(IOBufferTest, GrowthPicksTheBlockKindBySizeAndFlags)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        uint32_t bytes;
        uint64_t capacity;
        uint32_t kind;
    };
    const std::vector<Case> cases = {
        {"one value takes a pooled 64 KiB block", 0, 4, 65536, e_IOBufferPooledBlock},
        {"exactly 64 KiB is pooled too", 0, 65536, 65536, e_IOBufferPooledBlock},
        {"70000 bytes round up to a 128 KiB heap block", 0, 70000, 131072, 0},
        {"exact capacity is not rounded", e_IOBufferExactCapacity, 70000, 70000, 0},
        {"exact capacity of 64 KiB still comes from the pool", e_IOBufferExactCapacity, 65536, 65536,
         e_IOBufferPooledBlock},
        {"virtual memory is asked for in pages", e_IOBufferVirtualMemory, 70000, 131072, e_IOBufferVirtualMemory},
        {"fixed is not a constructor flag", e_IOBufferFixed, 10, 65536, e_IOBufferPooledBlock},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer buffer(0, c.flags);
        std::vector<uint8_t> bytes(c.bytes, 0x5A);
        EXPECT_EQ(buffer.Write(bytes.data(), c.bytes), c.bytes);
        EXPECT_EQ(buffer.GetCapacity(), c.capacity);
        EXPECT_EQ(buffer.GetMemoryKind(), c.kind);
        EXPECT_EQ(buffer.GetSize(), c.bytes);
        EXPECT_EQ(buffer.GetPosition(), c.bytes);
        EXPECT_EQ(buffer.GetData()[c.bytes - 1], 0x5A);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 128, 0u);
    }
}

TEST(IOBufferTest, GrowingKeepsSizeAndContent)
{
    IOBuffer buffer;
    std::vector<uint8_t> bytes(65536);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
    buffer.Write(bytes.data(), bytes.size());
    ASSERT_EQ(buffer.GetMemoryKind(), e_IOBufferPooledBlock);
    // Overwrite the start and reach past the end: the block moves to the heap, 128 KiB.
    buffer.Seek(65530, 0);
    EXPECT_TRUE(buffer.WriteUInt64(0));
    EXPECT_EQ(buffer.GetCapacity(), 131072u);
    EXPECT_EQ(buffer.GetMemoryKind(), 0u);
    EXPECT_EQ(buffer.GetSize(), 65538u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), bytes.data(), 65530), 0);

    // SetSize grows the block but leaves the position.
    EXPECT_TRUE(buffer.SetSize(200000));
    EXPECT_EQ(buffer.GetCapacity(), 262144u);
    EXPECT_EQ(buffer.GetPosition(), 65538u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), bytes.data(), 65530), 0);
    EXPECT_TRUE(buffer.SetSize(3));
    EXPECT_EQ(buffer.GetCapacity(), 262144u);
}

TEST(IOBufferTest, ShortTypedReadsSetTheErrorFlagButByteReadsDoNot)
{
    IOBuffer buffer;
    buffer.WriteUInt16(0x0102);
    buffer.Seek(0, 0);
    EXPECT_EQ(buffer.ReadUInt32(), 0u);
    EXPECT_TRUE(buffer.HasError());
    EXPECT_EQ(buffer.GetPosition(), 0u);
    buffer.Clear(false);
    EXPECT_FALSE(buffer.HasError());

    struct Case
    {
        const char* name;
        std::function<void(IOBuffer&)> read;
        bool error;
    };
    const std::vector<Case> cases = {
        {"u8 at the end", [](IOBuffer& b) { EXPECT_EQ(b.ReadUInt8(), 0); }, false},
        {"bool at the end", [](IOBuffer& b) { EXPECT_FALSE(b.ReadBool()); }, false},
        {"u16 at the end", [](IOBuffer& b) { EXPECT_EQ(b.ReadUInt16(), 0); }, true},
        {"u64 at the end", [](IOBuffer& b) { EXPECT_EQ(b.ReadUInt64(), 0u); }, true},
        {"float at the end", [](IOBuffer& b) { EXPECT_EQ(b.ReadFloat(), 0.0f); }, true},
        {"double at the end", [](IOBuffer& b) { EXPECT_EQ(b.ReadDouble(), 0.0); }, true},
        {"u32 beyond the end", [](IOBuffer& b) {
             b.Seek(100, 2);
             EXPECT_EQ(b.ReadUInt32(), 0u);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IOBuffer empty;
        empty.WriteUInt8(1);
        c.read(empty);
        EXPECT_EQ(empty.HasError(), c.error);
    }
}

// The array forms copy a whole run at once; whatever the room, the result must be that of the
// same number of single typed calls: values, flags, position, size and capacity.
template <typename T>
void ExpectArraysActLikeSingleCalls(const char* name, T (IOBuffer::*readOne)(), bool (IOBuffer::*writeOne)(T))
{
    constexpr uint64_t k_Count = 40;
    std::vector<T> values;
    for (uint64_t i = 0; i < k_Count; ++i)
        values.push_back(T(i * 2654435761u + 3));
    struct Room
    {
        const char* name;
        uint64_t stored;   // values already in the buffer
        int64_t readFrom;  // position (from the start) for the read
        uint64_t capacity; // 0: growable, else a fixed block of this many bytes
    };
    const std::vector<Room> rooms = {
        {"all there", k_Count, 0, 0},
        {"run cut inside a value", k_Count, int64_t(sizeof(T)) / 2 + 1, 0},
        {"position beyond the size", k_Count, int64_t(k_Count * sizeof(T)) + 3, 0},
        {"fixed block with room for some", 0, 0, 7 * sizeof(T) + 1},
    };
    for (bool bigEndian : {false, true})
        for (const Room& room : rooms)
        {
            SCOPED_TRACE(::testing::Message() << name << " " << room.name << (bigEndian ? " big-endian" : ""));
            auto make = [&]
            {
                IOBuffer buffer(0, room.capacity != 0 ? uint32_t(e_IOBufferExactCapacity) : 0u);
                if (room.capacity != 0)
                {
                    EXPECT_TRUE(buffer.Reserve(room.capacity));
                    buffer.AddFlags(e_IOBufferFixed);
                }
                if (bigEndian)
                    buffer.SetBigEndian();
                for (uint64_t i = 0; i < room.stored; ++i)
                    (buffer.*writeOne)(values[i]);
                return buffer;
            };
            // Writes append after what is stored.
            IOBuffer bulk = make();
            IOBuffer single = make();
            bool singleOk = true;
            for (const T& value : values)
                singleOk = (single.*writeOne)(value) && singleOk;
            EXPECT_EQ(bulk.WriteArray(values.data(), k_Count), singleOk);
            EXPECT_EQ(HexOf(bulk), HexOf(single));
            EXPECT_EQ(bulk.HasError(), single.HasError());
            EXPECT_EQ(bulk.GetPosition(), single.GetPosition());
            EXPECT_EQ(bulk.GetCapacity(), single.GetCapacity());
            EXPECT_EQ(bulk.GetMemoryKind(), single.GetMemoryKind());

            // Reads from the given position over what is there.
            bulk.ClearError();
            single.ClearError();
            bulk.Seek(room.readFrom, 0);
            single.Seek(room.readFrom, 0);
            std::vector<T> bulkValues(k_Count + 2, T(9));
            std::vector<T> singleValues(k_Count + 2, T(9));
            singleOk = true;
            for (T& value : singleValues)
            {
                value = (single.*readOne)();
                singleOk = singleOk && !single.HasError();
            }
            EXPECT_EQ(bulk.ReadArray(bulkValues.data(), bulkValues.size()), singleOk);
            EXPECT_EQ(bulkValues, singleValues);
            EXPECT_EQ(bulk.HasError(), single.HasError());
            EXPECT_EQ(bulk.GetPosition(), single.GetPosition());
        }
}

TEST(IOBufferTest, ArraysActLikeSingleTypedCalls)
{
    ExpectArraysActLikeSingleCalls<uint16_t>("u16", &IOBuffer::ReadUInt16, &IOBuffer::WriteUInt16);
    ExpectArraysActLikeSingleCalls<uint32_t>("u32", &IOBuffer::ReadUInt32, &IOBuffer::WriteUInt32);
    ExpectArraysActLikeSingleCalls<uint64_t>("u64", &IOBuffer::ReadUInt64, &IOBuffer::WriteUInt64);
    ExpectArraysActLikeSingleCalls<float>("float", &IOBuffer::ReadFloat, &IOBuffer::WriteFloat);
    ExpectArraysActLikeSingleCalls<double>("double", &IOBuffer::ReadDouble, &IOBuffer::WriteDouble);
}

// A position at the top of the 64-bit range must not wrap around into the block.
TEST(IOBufferTest, TypedAccessAtTheTopOfThePositionRangeFails)
{
    IOBuffer buffer;
    buffer.WriteUInt64(0x1122334455667788ull);
    const std::string before = HexOf(buffer);
    buffer.Seek(INT64_MAX, 0);
    buffer.Seek(INT64_MAX, 1);
    const uint64_t top = buffer.GetPosition();
    ASSERT_GT(top, UINT64_MAX - 8); // every width wraps past the top
    struct Case
    {
        const char* name;
        std::function<bool(IOBuffer&)> access; // true when it reported success
    };
    const uint32_t words[2] = {1, 2};
    uint32_t read[2] = {};
    const std::vector<Case> cases = {
        {"u32 write", [](IOBuffer& b) { return b.WriteUInt32(7); }},
        {"u64 write", [](IOBuffer& b) { return b.WriteUInt64(7); }},
        {"array write", [&](IOBuffer& b) { return b.WriteArray(words, 2); }},
        {"u32 read", [](IOBuffer& b) { return b.ReadUInt32() != 0 || !b.HasError(); }},
        {"array read", [&](IOBuffer& b) { return b.ReadArray(read, 2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        buffer.ClearError();
        buffer.Seek(INT64_MAX, 0);
        buffer.Seek(INT64_MAX, 1);
        EXPECT_FALSE(c.access(buffer));
        EXPECT_TRUE(buffer.HasError());
        EXPECT_EQ(buffer.GetPosition(), top);
        EXPECT_EQ(HexOf(buffer), before);
    }
}

TEST(IOBufferTest, SeekClampsBelowZeroAndHasNoUpperLimit)
{
    struct Case
    {
        uint64_t start;
        int64_t distance;
        int32_t origin;
        uint64_t position;
    };
    const std::vector<Case> cases = {
        {3, -5, 1, 0}, {3, 10, 2, 30}, {3, 7, 0, 7}, {3, -1, 2, 19}, {3, 4, 7, 3}, {3, INT64_MIN, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        IOBuffer buffer(20);
        buffer.Seek(static_cast<int64_t>(c.start), 0);
        EXPECT_TRUE(buffer.Seek(c.distance, c.origin));
        EXPECT_EQ(buffer.GetPosition(), c.position);
    }
    IOBuffer buffer(20);
    buffer.Seek(10, 2);
    uint8_t byte = 0;
    EXPECT_EQ(buffer.Read(&byte, 1), 0u);
    EXPECT_EQ(buffer.Skip(4), -10);
    EXPECT_EQ(buffer.GetPosition(), 30u);
}

TEST(IOBufferTest, ReadWriteSkipAndExtendReportByTheirResults)
{
    IOBuffer buffer;
    EXPECT_EQ(buffer.Write(nullptr, 4), 0u);
    EXPECT_EQ(buffer.Write("abcdef", 0), 0u);
    EXPECT_EQ(buffer.Write("abcdef", 6), 6u);
    buffer.Seek(1, 0);
    char out[8] = {};
    EXPECT_EQ(buffer.Read(nullptr, 3), 0u);
    EXPECT_EQ(buffer.Read(out, 2), 2u);
    EXPECT_EQ(std::string(out, 2), "bc");
    EXPECT_EQ(buffer.Skip(0), 0);
    EXPECT_EQ(buffer.Skip(100), 3);
    EXPECT_EQ(buffer.GetPosition(), 6u);
    EXPECT_EQ(buffer.Extend(10), 10u);
    EXPECT_EQ(buffer.GetPosition(), 16u);
    EXPECT_EQ(buffer.GetSize(), 16u);
    // Writing after a seek past the end raises the size to the new end.
    buffer.Seek(20, 0);
    EXPECT_EQ(buffer.Write("z", 1), 1u);
    EXPECT_EQ(buffer.GetSize(), 21u);
    EXPECT_FALSE(buffer.HasError());
}

TEST(IOBufferTest, CopiesMovesSwapsAndClearsOwnTheirBlocks)
{
    IOBuffer original;
    original.WriteUInt32(0x11223344);
    original.WriteUInt32(0x55667788);
    original.Seek(4, 0);

    IOBuffer copy(original);
    EXPECT_NE(copy.GetData(), original.GetData());
    EXPECT_EQ(HexOf(copy), HexOf(original));
    EXPECT_EQ(copy.GetPosition(), 4u);
    copy.GetData()[0] = 0;
    EXPECT_EQ(original.GetData()[0], 0x44);

    IOBuffer assigned(100000);
    assigned = original;
    EXPECT_EQ(HexOf(assigned), HexOf(original));
    EXPECT_EQ(assigned.GetCapacity(), 131072u); // the block is kept and overwritten

    IOBuffer moved(std::move(copy));
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetCapacity(), 0u);
    EXPECT_EQ(moved.GetSize(), 8u);

    // Swap: this buffer takes the other's content; the other keeps this buffer's block, empty.
    IOBuffer other;
    other.WriteUInt8(1);
    const uint8_t* otherBlock = other.GetData();
    const uint8_t* block = moved.GetData();
    other.Swap(moved);
    EXPECT_EQ(other.GetData(), block);
    EXPECT_EQ(other.GetSize(), 8u);
    EXPECT_EQ(other.GetPosition(), 4u);
    EXPECT_EQ(moved.GetData(), otherBlock);
    EXPECT_EQ(moved.GetSize(), 0u);
    EXPECT_EQ(moved.GetCapacity(), 65536u);

    moved.Clear(false);
    EXPECT_EQ(moved.GetCapacity(), 65536u);
    EXPECT_EQ(moved.GetSize(), 0u);
    moved.Clear(true);
    EXPECT_EQ(moved.GetCapacity(), 0u);
    EXPECT_EQ(moved.GetData(), nullptr);
    EXPECT_EQ(moved.GetMemoryKind(), 0u);

    IOBuffer zeroed;
    zeroed.WriteUInt32(0xFFFFFFFF);
    zeroed.ZeroFill();
    EXPECT_EQ(HexOf(zeroed), "00000000");
}

TEST(IOBufferTest, BlockPoolServesAndTakesBack64KiBBlocks)
{
    void* block = IOBuffer::AllocateBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    std::memset(block, 0xCD, 65536);
    IOBuffer::FreeBlock(block);
    IOBuffer::TrimBlockPool();
}

TEST(IOBufferTest, SwapHelpersReverseBytes)
{
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes32(0x01020304), 0x04030201u);
    EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(SwapFloat(SwapFloat(-0.1f)), -0.1f);
    EXPECT_EQ(std::bit_cast<uint32_t>(SwapFloat(1.5f)), 0x0000c03fu);
    EXPECT_EQ(std::bit_cast<uint64_t>(SwapDouble(1.0)), 0x000000000000f03full);
}

// The generic typed forms go through Read and Write and never touch the error flag.
class ByteVectorStream final : public IOBase
{
public:
    uint64_t Read(void* destination, uint64_t count) override
    {
        const uint64_t n = std::min<uint64_t>(count, m_Bytes.size() - m_Position);
        std::memcpy(destination, m_Bytes.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    uint64_t Write(const void* source, uint64_t count) override
    {
        const uint64_t n = std::min<uint64_t>(count, m_Limit - m_Bytes.size());
        m_Bytes.insert(m_Bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + n);
        return n;
    }
    uint64_t GetSize() override { return m_Bytes.size(); }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Tell() override { return m_Position; }
    bool Seek(int64_t, int32_t) override { return false; }

    std::vector<uint8_t> m_Bytes;
    uint64_t m_Position = 0;
    uint64_t m_Limit = 6;
};

TEST(IOBufferTest, GenericTypedFormsWorkOnAnyStream)
{
    ByteVectorStream stream;
    stream.SetBigEndian();
    EXPECT_TRUE(stream.WriteUInt32(0x01020304));
    EXPECT_FALSE(stream.WriteUInt32(0x05060708)); // only two bytes of room
    EXPECT_EQ(stream.m_Bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stream.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(stream.ReadUInt32(), 0u); // short read
    EXPECT_FALSE(stream.HasError());
    EXPECT_EQ(stream.GetRemaining(), 0u);
}
} // namespace
