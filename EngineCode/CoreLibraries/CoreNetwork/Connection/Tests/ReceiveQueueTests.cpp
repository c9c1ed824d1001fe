#include "EngineCode/CoreLibraries/CoreNetwork/Connection/Connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Queue = net::Connection::ReceiveQueue;

std::string Take(Queue& queue, uint32_t n)
{
    std::string text(n, '\0');
    EXPECT_TRUE(queue.Consume(text.data(), n));
    return text;
}

// The read buffer is reused after every read: what the queue keeps must survive overwriting it.
TEST(ReceiveQueueTest, RetainedBytesSurviveReuseOfTheReadBuffer)
{
    Queue queue;
    std::string buffer = "abcdef";
    queue.Append(reinterpret_cast<const uint8_t*>(buffer.data()), 6);
    EXPECT_EQ(Take(queue, 2), "ab");
    queue.Retain();
    EXPECT_EQ(queue.GetOwnedBytes(), 4u); // only the unread part is copied
    buffer = "XYZ";
    queue.Append(reinterpret_cast<const uint8_t*>(buffer.data()), 3);
    EXPECT_EQ(queue.GetSize(), 7u);
    queue.Retain(); // with owned blocks present the whole current block is copied
    buffer = "!!!";
    EXPECT_EQ(Take(queue, 7), "cdefXYZ");
    EXPECT_EQ(queue.GetSize(), 0u);
    EXPECT_EQ(queue.GetOwnedBytes(), 0u); // used-up blocks are freed at once
}

TEST(ReceiveQueueTest, PeekConsumeAndReadIntoSpanBlocks)
{
    Queue queue;
    const std::vector<std::string> reads = {"he", "llo w", "orld"};
    std::vector<std::string> buffers = reads;
    for (std::string& read : buffers)
    {
        queue.Append(reinterpret_cast<const uint8_t*>(read.data()), static_cast<uint32_t>(read.size()));
        queue.Retain();
    }
    char peeked[7] = {};
    ASSERT_TRUE(queue.Peek(peeked, 6));
    EXPECT_STREQ(peeked, "hello ");
    EXPECT_EQ(queue.GetSize(), 11u);

    EXPECT_FALSE(queue.Peek(peeked, 12)); // more than unread: nothing
    EXPECT_FALSE(queue.Consume(nullptr, 12));
    EXPECT_EQ(queue.GetSize(), 11u);

    EXPECT_TRUE(queue.Consume(nullptr, 1)); // skip
    BinaryStreamData out;
    ASSERT_TRUE(queue.ReadInto(out, 6));
    std::string text(out.GetSize(), '\0');
    out.Peek(text.data(), out.GetSize());
    EXPECT_EQ(text, "ello w");
    EXPECT_EQ(Take(queue, 4), "orld");
}

TEST(ReceiveQueueTest, FindReturnsThePositionBehindTheFirstMatch)
{
    Queue queue;
    std::string a = "PING :x\r", b = "\nNICK\r\n";
    queue.Append(reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint32_t>(a.size()));
    queue.Retain();
    queue.Append(reinterpret_cast<const uint8_t*>(b.data()), static_cast<uint32_t>(b.size()));
    struct Case
    {
        std::string text;
        uint32_t start;
        uint32_t expected;
    };
    for (const Case& c : std::vector<Case>{{"\r\n", 0, 9},  // across the block border
                                           {"\r\n", 9, 15}, // from a later start
                                           {"NICK", 0, 13},
                                           {"absent", 0, 0},
                                           {"", 0, 0},
                                           {"\r\n", 15, 0}})
        EXPECT_EQ(queue.Find(c.text, c.start), c.expected) << c.text << " from " << c.start;
}
} // namespace
