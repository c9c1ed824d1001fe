#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketProtocolAlloc.h"

#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
// These tests run in one process in order; the peak only grows, so each one starts from the
// live totals it finds.
TEST(ZlibAccounting, CountsBytesWithoutHeadersAndZeroFills)
{
    const int32_t blocks = packetprotocol::GetZlibAllocations();
    const int32_t bytes = packetprotocol::GetZlibBytes();
    auto* block = static_cast<uint8_t*>(PacketProtocolAlloc(nullptr, 3, 10));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), blocks + 1);
    EXPECT_EQ(packetprotocol::GetZlibBytes(), bytes + 30);
    PacketProtocolFree(nullptr, block);
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), blocks);
    EXPECT_EQ(packetprotocol::GetZlibBytes(), bytes);
}

TEST(ZlibAccounting, RefusesOverflowingRequests)
{
    const int32_t blocks = packetprotocol::GetZlibAllocations();
    const int32_t bytes = packetprotocol::GetZlibBytes();
    const struct
    {
        unsigned items;
        unsigned size;
    } cases[] = {
        {0x10000u, 0x10000u},                               // wraps to 0 in 32 bits
        {std::numeric_limits<unsigned>::max(), 2},          // wraps to a small size
        {1, unsigned(std::numeric_limits<int32_t>::max())}, // does not fit the signed counter
    };
    for (const auto& c : cases)
        EXPECT_EQ(PacketProtocolAlloc(nullptr, c.items, c.size), nullptr) << c.items << " x " << c.size;
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), blocks);
    EXPECT_EQ(packetprotocol::GetZlibBytes(), bytes);
}

TEST(ZlibAccounting, LogsEachNewPeakAboveOneMebibyte)
{
    testsupport::CapturedLog log(dbCODEWARNING);
    const auto peakLines = [&log] { return log.Containing("Peak memory used by zlib"); };
    ASSERT_EQ(packetprotocol::GetZlibBytes(), 0);
    const int32_t startPeak = packetprotocol::GetZlibPeakBytes();
    ASSERT_EQ(startPeak, 1048576);

    // Up to exactly 1 MiB: no line.
    void* a = PacketProtocolAlloc(nullptr, 1, 524288);
    void* b = PacketProtocolAlloc(nullptr, 1, 524288);
    EXPECT_TRUE(peakLines().empty());
    // Above: one line with the live block count including the new block.
    void* c = PacketProtocolAlloc(nullptr, 2, 1024);
    ASSERT_EQ(peakLines().size(), 1u);
    EXPECT_NE(peakLines()[0].find("Network.HandlerBase - Peak memory used by zlib (3): 1026 KB"), std::string::npos)
        << peakLines()[0];
    // Below the peak again: nothing; a new maximum: a line.
    PacketProtocolFree(nullptr, c);
    void* d = PacketProtocolAlloc(nullptr, 1, 1024);
    EXPECT_EQ(peakLines().size(), 1u);
    void* e = PacketProtocolAlloc(nullptr, 1, 4096);
    ASSERT_EQ(peakLines().size(), 2u);
    EXPECT_NE(peakLines()[1].find("(4): 1029 KB"), std::string::npos) << peakLines()[1];

    for (void* p : {a, b, d, e})
        PacketProtocolFree(nullptr, p);
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), 0);
    EXPECT_EQ(packetprotocol::GetZlibBytes(), 0);
    EXPECT_EQ(packetprotocol::GetZlibPeakBytes(), 1048576 + 5120);
}

TEST(ZlibAccounting, StreamsRoundTripAndGiveEverythingBack)
{
    std::string input;
    for (int i = 0; i < 20000; ++i)
        input += "frame " + std::to_string(i * 7919 % 1000) + ";";

    z_stream deflater{};
    deflater.zalloc = PacketProtocolAlloc;
    deflater.zfree = PacketProtocolFree;
    ASSERT_EQ(deflateInit_(&deflater, 1, ZLIB_VERSION, sizeof(z_stream)), Z_OK);
    z_stream inflater{};
    inflater.zalloc = PacketProtocolAlloc;
    inflater.zfree = PacketProtocolFree;
    ASSERT_EQ(inflateInit_(&inflater, ZLIB_VERSION, sizeof(z_stream)), Z_OK);
    EXPECT_GT(packetprotocol::GetZlibAllocations(), 0);
    EXPECT_GT(packetprotocol::GetZlibBytes(), 0);

    std::vector<uint8_t> packed(input.size() + 1024);
    deflater.next_in = reinterpret_cast<Bytef*>(input.data());
    deflater.avail_in = uInt(input.size());
    deflater.next_out = packed.data();
    deflater.avail_out = uInt(packed.size());
    ASSERT_EQ(deflate(&deflater, Z_PARTIAL_FLUSH), Z_OK);
    const size_t packedSize = packed.size() - deflater.avail_out;

    std::string output(input.size(), '\0');
    inflater.next_in = packed.data();
    inflater.avail_in = uInt(packedSize);
    inflater.next_out = reinterpret_cast<Bytef*>(output.data());
    inflater.avail_out = uInt(output.size());
    const int status = inflate(&inflater, Z_SYNC_FLUSH);
    EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END);
    EXPECT_TRUE(output == input);

    deflateEnd(&deflater);
    inflateEnd(&inflater);
    EXPECT_EQ(packetprotocol::GetZlibAllocations(), 0);
    EXPECT_EQ(packetprotocol::GetZlibBytes(), 0);
}
} // namespace
