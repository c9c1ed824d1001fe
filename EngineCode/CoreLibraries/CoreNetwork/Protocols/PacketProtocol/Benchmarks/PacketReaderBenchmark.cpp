// The packet reader over a stream of frames cut into reads at random boundaries, against the
// floor of the same work: zlib crc32 of every payload plus one memcpy of the whole stream.
// Frame payloads of 64 B, 1 KiB and 64 KiB; about 4 MiB of stream per iteration.

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/Fuzz/FuzzSocket.h"
#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketConnection.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr size_t k_StreamBytes = 4u << 20;

struct Stream
{
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> reads; // sizes of the reads, 1 .. 16384
    size_t frames = 0;
    uint32_t payload = 0;
};

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

Stream MakeStream(uint32_t payload)
{
    Stream stream;
    stream.payload = payload;
    std::mt19937 random(11);
    std::vector<uint8_t> body(payload);
    for (uint8_t& byte : body)
        byte = static_cast<uint8_t>(random());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), payload));
    while (stream.bytes.size() < k_StreamBytes)
    {
        PutBigEndian(stream.bytes, payload + 4);
        PutBigEndian(stream.bytes, crc);
        stream.bytes.insert(stream.bytes.end(), body.begin(), body.end());
        ++stream.frames;
    }
    std::uniform_int_distribution<uint32_t> cut(1, net::Connection::k_ReadBufferSize);
    for (size_t at = 0; at < stream.bytes.size();)
    {
        const uint32_t size = static_cast<uint32_t>(std::min<size_t>(cut(random), stream.bytes.size() - at));
        stream.reads.push_back(size);
        at += size;
    }
    return stream;
}

void BM_PacketReader(benchmark::State& state)
{
    const Stream stream = MakeStream(static_cast<uint32_t>(state.range(0)));
    packetfuzz::CountingOwner owner;
    Ptr<packetfuzz::LoopSocket> socket = ptr_new<packetfuzz::LoopSocket>();
    Ptr<net::protocol::PacketConnection> connection = ptr_new<net::protocol::PacketConnection>(
        uint32_t{1000000}, static_cast<net::NetBase*>(&owner), Ptr<net::Socket>(socket));
    connection->SetAuthenticated(true);
    connection->OnConnected();
    for (auto _ : state)
    {
        size_t at = 0;
        for (uint32_t size : stream.reads)
            at += socket->Read(stream.bytes.data() + at, size);
    }
    const uint64_t frames = stream.frames * state.iterations();
    if (owner.m_Dropped || owner.m_Messages != frames || owner.m_Bytes != frames * stream.payload)
        state.SkipWithError("the reader did not deliver every frame whole");
    state.SetBytesProcessed(static_cast<int64_t>(stream.bytes.size() * state.iterations()));
    socket->Forget();
}

// The floor: the checksum of every payload and one copy of the stream.
void BM_Crc32AndMemcpy(benchmark::State& state)
{
    const uint32_t payload = static_cast<uint32_t>(state.range(0));
    const Stream stream = MakeStream(payload);
    std::vector<uint8_t> copy(stream.bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), stream.bytes.data(), stream.bytes.size());
        uLong sum = 0;
        for (size_t frame = 0, at = 8; frame < stream.frames; ++frame, at += payload + 8)
            sum += crc32(0, copy.data() + at, payload);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(stream.bytes.size() * state.iterations()));
}
} // namespace

BENCHMARK(BM_PacketReader)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_Crc32AndMemcpy)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK_MAIN();
