#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<uint8_t> Pattern(uint32_t count, uint32_t seed = 0)
{
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>((i + seed) * 31 + (i >> 8));
    return bytes;
}

std::vector<uint8_t> Contents(const BinaryStreamData& data)
{
    std::vector<uint8_t> bytes(data.GetSize());
    EXPECT_EQ(data.Peek(bytes.data(), data.GetSize()), data.GetSize());
    return bytes;
}

std::vector<size_t> SegmentLengths(const BinaryStreamData& data)
{
    struct iovec segments[16];
    EXPECT_TRUE(data.GetSegments(segments, 16));
    std::vector<size_t> lengths;
    for (auto it = data.segments_begin(); it != data.segments_end(); ++it)
        lengths.push_back(it.GetLength());
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(segments[i].iov_len, lengths[i]);
    return lengths;
}

TEST(BinaryStreamDataTest, BlocksFillInOrderAndAreReleasedWhenDrained)
{
    const std::vector<uint8_t> bytes = Pattern(1000);
    BinaryStreamData data(bytes.data(), 1000);
    EXPECT_EQ(SegmentLengths(data), (std::vector<size_t>{512, 488}));
    EXPECT_EQ(data.GetSize(), 1000u);

    const int32_t freeBefore = BinaryStreamData::GetFreeBufferCount();
    std::vector<uint8_t> first(512);
    EXPECT_EQ(data.Read(first.data(), 512), 512u);
    EXPECT_EQ(BinaryStreamData::GetFreeBufferCount(), freeBefore + 1);
    EXPECT_EQ(SegmentLengths(data), (std::vector<size_t>{488}));
    EXPECT_EQ(first, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512));

    // Skip and a read larger than what is left both stop at the end.
    EXPECT_EQ(data.Skip(8), 8u);
    std::vector<uint8_t> rest(1000);
    EXPECT_EQ(data.Read(rest.data(), 1000), 480u);
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + 480),
              std::vector<uint8_t>(bytes.begin() + 520, bytes.end()));
    EXPECT_EQ(data.GetSize(), 0u);
    EXPECT_EQ(data.segments_begin(), data.segments_end());
    EXPECT_EQ(data.Read(rest.data(), 1), 0u);

    // An emptied queue takes new bytes again.
    data.Append("xy", 2);
    EXPECT_EQ(Contents(data), (std::vector<uint8_t>{'x', 'y'}));
}

TEST(BinaryStreamDataTest, SharedCopiesReadAndAppendIndependently)
{
    // Sizes leave the tail with room, exactly full, and spread over blocks; some bytes are read
    // before the copy so that the head offset is shared too.
    struct Case
    {
        uint32_t size;
        uint32_t readFirst;
    };
    for (const Case& c : std::vector<Case>{{10, 0}, {512, 2}, {600, 100}, {1500, 520}})
    {
        SCOPED_TRACE(c.size);
        const std::vector<uint8_t> bytes = Pattern(c.size);
        BinaryStreamData original(bytes.data(), c.size);
        original.Skip(c.readFirst);
        const std::vector<uint8_t> unread(bytes.begin() + c.readFirst, bytes.end());

        BinaryStreamData copy(original);
        EXPECT_EQ(Contents(copy), unread);
        // Both holders append: neither may see, or overwrite, the other's new bytes.
        const std::vector<uint8_t> tailA = Pattern(700, 1);
        const std::vector<uint8_t> tailB = Pattern(30, 2);
        copy.Append(tailA.data(), 700);
        original.Append(tailB.data(), 30);

        std::vector<uint8_t> expectCopy = unread;
        expectCopy.insert(expectCopy.end(), tailA.begin(), tailA.end());
        std::vector<uint8_t> expectOriginal = unread;
        expectOriginal.insert(expectOriginal.end(), tailB.begin(), tailB.end());
        EXPECT_EQ(Contents(copy), expectCopy);
        EXPECT_EQ(Contents(original), expectOriginal);

        // Reading one to the end leaves the other's bytes intact.
        copy.Skip(copy.GetSize());
        EXPECT_EQ(Contents(original), expectOriginal);
    }
}

TEST(BinaryStreamDataTest, AssignmentCopiesBytesIntoFreshBlocks)
{
    const std::vector<uint8_t> bytes = Pattern(700);
    BinaryStreamData source(bytes.data(), 700);
    source.Skip(5);
    BinaryStreamData target("old", 3);
    target = source;
    EXPECT_EQ(Contents(target), std::vector<uint8_t>(bytes.begin() + 5, bytes.end()));
    EXPECT_NE(target.segments_begin().GetData(), source.segments_begin().GetData());
    EXPECT_EQ(source.GetSize(), 695u);
    target = target;
    EXPECT_EQ(target.GetSize(), 695u);
}

TEST(BinaryStreamDataTest, ByteWalkVisitsExactlyTheUnreadBytes)
{
    struct Case
    {
        uint32_t appended;
        uint32_t read;
        uint32_t visited;
    };
    for (const Case& c : std::vector<Case>{{600, 2, 598}, {512, 2, 510}, {1024, 0, 1024}, {1, 0, 1}, {0, 0, 0}})
    {
        SCOPED_TRACE(c.appended);
        const std::vector<uint8_t> bytes = Pattern(c.appended);
        BinaryStreamData data(bytes.data(), c.appended);
        data.Skip(c.read);
        uint32_t visited = 0;
        auto it = data.begin();
        for (; it != data.end() && visited <= c.appended; ++it, ++visited)
            ASSERT_EQ(*it, bytes[c.read + visited]) << visited;
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(it, data.end());
    }
}

TEST(BinaryStreamDataTest, FindCountsBytesUpToTheEndOfTheFirstMatch)
{
    std::string straddling(510, 'a');
    straddling += "XYZ";
    straddling += std::string(100, 'b');
    struct Case
    {
        std::string data;
        std::string text;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"abcbc", "bc", 3},
        {"abcbc", "x", 0},
        {"abcbc", "", 0},
        {"", "a", 0},
        {"abc", "abcd", 0},
        {"abcbc", "cbc", 5},
        {straddling, "XYZ", 513},
        {straddling, "aXYZb", 514},
        {std::string("\x01\x80\xff\x00\x7f", 5), std::string("\xff\x00", 2), 4},
        {std::string("\x80\x80\x81", 3), "\x80\x81", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        BinaryStreamData data(c.data.data(), static_cast<uint32_t>(c.data.size()));
        EXPECT_EQ(data.Find(c.text), c.expected);
        EXPECT_EQ(data.GetSize(), c.data.size());
    }
}

TEST(BinaryStreamDataTest, TransferMovesBytesInChunksAndStopsAtTheEnd)
{
    const std::vector<uint8_t> bytes = Pattern(10000);
    BinaryStreamData source(bytes.data(), 10000);
    BinaryStreamData target("<", 1);
    EXPECT_EQ(source.TransferTo(target, 9000), 9000u);
    EXPECT_EQ(source.TransferTo(target, 5000), 1000u);
    EXPECT_EQ(source.GetSize(), 0u);
    std::vector<uint8_t> expected = {'<'};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(Contents(target), expected);
}

TEST(BinaryStreamDataTest, GetSegmentsReportsWhenTheArrayIsTooSmall)
{
    const std::vector<uint8_t> bytes = Pattern(1100);
    BinaryStreamData data(bytes.data(), 1100);
    data.Skip(12);
    struct iovec segments[3];
    EXPECT_FALSE(data.GetSegments(segments, 2));
    ASSERT_TRUE(data.GetSegments(segments, 3));
    EXPECT_EQ(segments[0].iov_len, 500u);
    EXPECT_EQ(static_cast<uint8_t*>(segments[0].iov_base)[0], bytes[12]);
    EXPECT_EQ(segments[2].iov_len, 76u);
}

TEST(BinaryStreamDataTest, FreeListKeeps512BlocksAndReturnsTheRestToThePool)
{
    BinaryStreamData::ReleaseFreeBuffers();
    ASSERT_EQ(BinaryStreamData::GetFreeBufferCount(), 0);
    const int32_t allocatedBefore = BinaryStreamData::GetAllocatedBufferCount();

    std::vector<BinaryStreamData::Buffer*> buffers;
    for (int i = 0; i < 600; ++i)
    {
        BinaryStreamData::Buffer* buffer = BinaryStreamData::AllocBuffer();
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->m_nRefCount.load(), 1);
        EXPECT_EQ(buffer->m_pNext, nullptr);
        buffers.push_back(buffer);
    }
    EXPECT_EQ(BinaryStreamData::GetAllocatedBufferCount(), allocatedBefore + 600);
    for (BinaryStreamData::Buffer* buffer : buffers)
        BinaryStreamData::FreeBuffer(buffer);
    EXPECT_EQ(BinaryStreamData::GetFreeBufferCount(), 512);
    EXPECT_EQ(BinaryStreamData::GetAllocatedBufferCount(), allocatedBefore + 512);

    // A block from the free list is handed out again, reset.
    BinaryStreamData::Buffer* reused = BinaryStreamData::AllocBuffer();
    EXPECT_EQ(BinaryStreamData::GetFreeBufferCount(), 511);
    EXPECT_EQ(BinaryStreamData::GetAllocatedBufferCount(), allocatedBefore + 512);
    EXPECT_EQ(reused->m_nRefCount.load(), 1);
    BinaryStreamData::FreeBuffer(reused);

    BinaryStreamData::ReleaseFreeBuffers();
    EXPECT_EQ(BinaryStreamData::GetFreeBufferCount(), 0);
    EXPECT_EQ(BinaryStreamData::GetAllocatedBufferCount(), allocatedBefore);
}

TEST(BinaryStreamDataTest, QueueHandsMessagesToAnotherThreadIntact)
{
    constexpr uint32_t k_Messages = 3000;
    BinaryStreamDataQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    {
        BinaryStreamData probe("p", 1);
        EXPECT_TRUE(queue.Push(probe));
        EXPECT_FALSE(queue.Push(probe));
        BinaryStreamData out;
        ASSERT_TRUE(queue.TryPop(out));
        ASSERT_TRUE(queue.TryPop(out));
        EXPECT_FALSE(queue.TryPop(out));
        EXPECT_EQ(Contents(out), std::vector<uint8_t>{'p'});
    }

    std::atomic<bool> failed{false};
    std::thread producer([&] {
        for (uint32_t i = 0; i < k_Messages; ++i)
        {
            // Sizes from 1 byte to several blocks; the producer keeps reading its own copy.
            const std::vector<uint8_t> bytes = Pattern(1 + (i * 37) % 1500, i);
            BinaryStreamData message(bytes.data(), static_cast<uint32_t>(bytes.size()));
            queue.Push(message);
            if (Contents(message) != bytes)
                failed = true;
        }
    });
    uint32_t received = 0;
    BinaryStreamData message;
    while (received < k_Messages)
    {
        if (!queue.TryPop(message))
        {
            std::this_thread::yield();
            continue;
        }
        const std::vector<uint8_t> expected = Pattern(1 + (received * 37) % 1500, received);
        if (Contents(message) != expected)
            failed = true;
        message.Skip(message.GetSize());
        ++received;
    }
    producer.join();
    EXPECT_FALSE(failed.load());
    EXPECT_TRUE(queue.IsEmpty());
}
} // namespace
