// Encoding and decoding one typical remote call (two ids, a name, a flag, a float, a sequence of
// 100 integers and a protobuf argument) with BinaryStream, against the same bytes written into
// and read from a plain std::vector<uint8_t> by hand.

#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"

#include "BinaryStreamTestMessages.pb.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Call
{
    uint32_t objectType = 7;
    uint32_t objectId = 123456;
    std::string name = "Ferocious Boar of the Northern Woods";
    bool flag = true;
    float speed = 4.25f;
    std::vector<uint32_t> values;
    pavo::test::TestArgument argument;

    Call()
    {
        for (uint32_t i = 0; i < 100; ++i)
            values.push_back(i * 2654435761u);
        argument.set_id(150);
        argument.set_name("quest reward");
        for (uint32_t i = 0; i < 8; ++i)
            argument.add_values(i * 1000);
        argument.mutable_child()->set_id(3);
    }
};

void Encode(BinaryStream& s, const Call& c)
{
    s.WriteU32Pair(c.objectType, c.objectId);
    s.WriteString(c.name);
    s.WriteBool(c.flag);
    s.WriteFloat(c.speed);
    s.Write(c.values);
    s.WriteProtoMessage(c.argument);
}

bool Decode(BinaryStream& s, Call& c)
{
    s.ReadU32Pair(c.objectType, c.objectId);
    c.name = s.ReadString();
    c.flag = s.ReadBool();
    c.speed = s.ReadFloat();
    s.Read(c.values);
    s.ReadProtoMessage(c.argument);
    return !s.HasError();
}

// The peer: big-endian fields appended to a vector and read back with bounds checks.
void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    const uint8_t b[4] = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)};
    v.insert(v.end(), b, b + 4);
}

void EncodeVector(std::vector<uint8_t>& v, const Call& c)
{
    PutU32(v, c.objectType);
    PutU32(v, c.objectId);
    v.push_back(uint8_t(c.name.size() >> 8));
    v.push_back(uint8_t(c.name.size()));
    v.insert(v.end(), c.name.begin(), c.name.end());
    v.push_back(c.flag ? 1 : 0);
    PutU32(v, std::bit_cast<uint32_t>(c.speed));
    PutU32(v, uint32_t((c.values.size() + 1) * 1009));
    for (uint32_t x : c.values)
        PutU32(v, x);
    const size_t n = c.argument.ByteSizeLong();
    PutU32(v, uint32_t(n));
    const size_t at = v.size();
    v.resize(at + n);
    c.argument.SerializePartialToArray(v.data() + at, int(n));
}

struct VectorReader
{
    const std::vector<uint8_t>& v;
    size_t at = 0;
    bool error = false;
    bool Take(void* out, size_t n)
    {
        if (error || v.size() - at < n)
            return !(error = true);
        std::memcpy(out, v.data() + at, n);
        at += n;
        return true;
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Take(b, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
};

bool DecodeVector(const std::vector<uint8_t>& v, Call& c)
{
    VectorReader r{v};
    c.objectType = r.U32();
    c.objectId = r.U32();
    uint8_t len[2] = {};
    r.Take(len, 2);
    c.name.resize(size_t(len[0]) << 8 | len[1]);
    r.Take(c.name.data(), c.name.size());
    uint8_t flag = 0;
    r.Take(&flag, 1);
    c.flag = flag != 0;
    c.speed = std::bit_cast<float>(r.U32());
    const uint32_t count = r.U32() / 1009 - 1;
    if (count > 30000 || count > v.size() - r.at)
        return false;
    c.values.clear();
    for (uint32_t i = 0; i < count; ++i)
        c.values.push_back(r.U32());
    const uint32_t n = r.U32();
    if (r.error || n > v.size() - r.at)
        return false;
    c.argument.ParsePartialFromArray(v.data() + r.at, int(n));
    return !r.error;
}

void BM_BinaryStreamEncode(benchmark::State& state)
{
    const Call call;
    for (auto _ : state)
    {
        BinaryStream s;
        Encode(s, call);
        benchmark::DoNotOptimize(s.GetSize());
    }
}
BENCHMARK(BM_BinaryStreamEncode);

void BM_VectorEncode(benchmark::State& state)
{
    const Call call;
    for (auto _ : state)
    {
        std::vector<uint8_t> v;
        EncodeVector(v, call);
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VectorEncode);

void BM_BinaryStreamDecode(benchmark::State& state)
{
    const Call call;
    BinaryStream encoded;
    Encode(encoded, call);
    Call out;
    for (auto _ : state)
    {
        BinaryStream s(encoded.GetData()); // the received message, copied into fresh blocks
        benchmark::DoNotOptimize(Decode(s, out));
    }
}
BENCHMARK(BM_BinaryStreamDecode);

void BM_VectorDecode(benchmark::State& state)
{
    const Call call;
    std::vector<uint8_t> encoded;
    EncodeVector(encoded, call);
    Call out;
    for (auto _ : state)
    {
        std::vector<uint8_t> received(encoded); // the same copy of the received bytes
        benchmark::DoNotOptimize(DecodeVector(received, out));
    }
}
BENCHMARK(BM_VectorDecode);
} // namespace

BENCHMARK_MAIN();
