// In-place container decompression against the bare libraries, and the buffer's typed access
// (value by value, and through the array forms) against a std::vector<uint8_t>. The data is half
// text-like, half noise, so both decoders do real work; the container overhead should be near
// zero.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOCompression.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{
std::vector<uint8_t> MakePlain(size_t size)
{
    std::vector<uint8_t> plain(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        plain[i] = (i / 4096) % 2 == 0 ? uint8_t("engine buffer "[i % 14]) : uint8_t(state >> 24);
    }
    return plain;
}

struct Packed
{
    std::vector<uint8_t> plain;
    std::vector<uint8_t> zlibContainer; // "IOz1" + size + zlib stream
    std::vector<uint8_t> lzmaContainer; // "IOz2" + size + properties + raw LZMA
};

const Packed& PackedOf(size_t size)
{
    static std::map<size_t, Packed> s_Cache;
    auto found = s_Cache.find(size);
    if (found != s_Cache.end())
        return found->second;
    Packed packed;
    packed.plain = MakePlain(size);

    IOBuffer source;
    source.Write(packed.plain.data(), size);
    IOBuffer zlibOut;
    IOCompression::CompressZlib(source, zlibOut);
    packed.zlibContainer.assign(zlibOut.GetData(), zlibOut.GetData() + zlibOut.GetSize());

    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.ext_flags = 0; // no end marker
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<uint8_t> lzma(size + size / 2 + 4096);
    const char tag[] = "IOz2";
    std::memcpy(lzma.data(), tag, 4);
    const uint32_t size32 = uint32_t(size);
    std::memcpy(lzma.data() + 4, &size32, 4);
    lzma_properties_encode(&filters[0], lzma.data() + 8);
    size_t written = 13;
    lzma_raw_buffer_encode(filters, nullptr, packed.plain.data(), size, lzma.data(), &written, lzma.size());
    lzma.resize(written);
    packed.lzmaContainer = std::move(lzma);
    return s_Cache.emplace(size, std::move(packed)).first->second;
}

void BM_IOz1InPlace(benchmark::State& state)
{
    const Packed& packed = PackedOf(size_t(state.range(0)));
    IOBuffer buffer;
    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.Clear(true);
        buffer.Write(packed.zlibContainer.data(), packed.zlibContainer.size());
        buffer.Seek(0, 0);
        state.ResumeTiming();
        if (!buffer.Decompress())
            state.SkipWithError("decompress failed");
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BareUncompress(benchmark::State& state)
{
    const Packed& packed = PackedOf(size_t(state.range(0)));
    for (auto _ : state)
    {
        std::vector<uint8_t> out(packed.plain.size());
        uLongf length = uLongf(out.size());
        if (uncompress(out.data(), &length, packed.zlibContainer.data() + 8, uLong(packed.zlibContainer.size() - 8)) !=
            Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_IOz2InPlace(benchmark::State& state)
{
    const Packed& packed = PackedOf(size_t(state.range(0)));
    IOBuffer buffer;
    for (auto _ : state)
    {
        state.PauseTiming();
        buffer.Clear(true);
        buffer.Write(packed.lzmaContainer.data(), packed.lzmaContainer.size());
        buffer.Seek(0, 0);
        state.ResumeTiming();
        if (!buffer.Decompress())
            state.SkipWithError("decompress failed");
        benchmark::DoNotOptimize(buffer.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_BareLiblzma(benchmark::State& state)
{
    const Packed& packed = PackedOf(size_t(state.range(0)));
    for (auto _ : state)
    {
        std::vector<uint8_t> out(packed.plain.size());
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, packed.lzmaContainer.data() + 8, 5) != LZMA_OK)
        {
            state.SkipWithError("bad properties");
            break;
        }
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // The properties decoder leaves ext_flags unset (whatever its allocation held), and the
        // LZMA1EXT decoder refuses unknown bits: set it as the container decoder does.
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, uint64_t(out.size()));
        lzma_stream stream = LZMA_STREAM_INIT;
        const lzma_ret initialised = lzma_raw_decoder(&stream, filters);
        free(options);
        if (initialised != LZMA_OK)
        {
            state.SkipWithError("decoder refused");
            break;
        }
        stream.next_in = packed.lzmaContainer.data() + 13;
        stream.avail_in = packed.lzmaContainer.size() - 13;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK)
            result = lzma_code(&stream, LZMA_FINISH);
        lzma_end(&stream);
        if (result != LZMA_STREAM_END)
            state.SkipWithError("lzma failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

constexpr int64_t k_MiB = 1 << 20;
BENCHMARK(BM_IOz1InPlace)->Arg(k_MiB)->Arg(4 * k_MiB)->Arg(16 * k_MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUncompress)->Arg(k_MiB)->Arg(4 * k_MiB)->Arg(16 * k_MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IOz2InPlace)->Arg(k_MiB)->Arg(4 * k_MiB)->Arg(16 * k_MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLiblzma)->Arg(k_MiB)->Arg(4 * k_MiB)->Arg(16 * k_MiB)->Unit(benchmark::kMillisecond);

// Typed access: write then read back 64K uint32 values.
constexpr int k_Values = 65536;

void BM_IOBufferTypedAccess(benchmark::State& state)
{
    IOBuffer buffer;
    for (auto _ : state)
    {
        buffer.Clear(false);
        for (int i = 0; i < k_Values; ++i)
            buffer.WriteUInt32(uint32_t(i));
        buffer.Seek(0, 0);
        uint32_t sum = 0;
        for (int i = 0; i < k_Values; ++i)
            sum += buffer.ReadUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_Values * 8);
}

void BM_VectorTypedAccess(benchmark::State& state)
{
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        bytes.clear();
        for (int i = 0; i < k_Values; ++i)
        {
            const uint32_t value = uint32_t(i);
            const auto* raw = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        uint32_t sum = 0;
        for (int i = 0; i < k_Values; ++i)
        {
            uint32_t value;
            std::memcpy(&value, bytes.data() + size_t(i) * 4, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_Values * 8);
}

// The same values through the array forms, one call each way.
void BM_IOBufferArrayAccess(benchmark::State& state)
{
    IOBuffer buffer;
    std::vector<uint32_t> values(k_Values);
    for (int i = 0; i < k_Values; ++i)
        values[size_t(i)] = uint32_t(i);
    std::vector<uint32_t> readBack(k_Values);
    for (auto _ : state)
    {
        buffer.Clear(false);
        buffer.WriteArray(values.data(), k_Values);
        buffer.Seek(0, 0);
        buffer.ReadArray(readBack.data(), k_Values);
        uint32_t sum = 0;
        for (uint32_t value : readBack)
            sum += value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * k_Values * 8);
}

BENCHMARK(BM_IOBufferTypedAccess);
BENCHMARK(BM_IOBufferArrayAccess);
BENCHMARK(BM_VectorTypedAccess);
} // namespace

BENCHMARK_MAIN();
