// MD5 of 256 MiB through the engine, against the system's md5sum on the same bytes.
// The file forms read a file in a fresh temporary folder; after the first pass it sits in the
// page cache, so both sides measure hashing rather than the disk.

#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t k_DataSize = size_t(256) << 20;

const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = []
    {
        std::vector<uint8_t> bytes(k_DataSize);
        std::mt19937_64 random(42);
        for (size_t i = 0; i < bytes.size(); i += 8)
        {
            const uint64_t value = random();
            for (size_t j = 0; j < 8; ++j)
                bytes[i + j] = uint8_t(value >> (8 * j));
        }
        return bytes;
    }();
    return data;
}

// The data written once to a temporary file, removed at exit.
const std::string& DataFile()
{
    static const std::string path = []
    {
        char folder[] = "/tmp/pavo-md5-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return std::string();
        std::string file = std::string(folder) + "/data.bin";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr)
            return std::string();
        std::fwrite(Data().data(), 1, Data().size(), out);
        std::fclose(out);
        std::atexit(
            []
            {
                const std::string& p = DataFile();
                std::remove(p.c_str());
                rmdir(p.substr(0, p.rfind('/')).c_str());
            });
        return file;
    }();
    return path;
}

void BM_MD5HashUpdate(benchmark::State& state)
{
    const std::vector<uint8_t>& data = Data();
    for (auto _ : state)
    {
        MD5Hash hash(data.data(), data.size());
        benchmark::DoNotOptimize(hash.GetDigest());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_MD5HashUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_MD5HashFile(benchmark::State& state)
{
    const std::string& path = DataFile();
    if (path.empty())
    {
        state.SkipWithError("cannot write the data file");
        return;
    }
    for (auto _ : state)
    {
        MD5Digest digest;
        if (!MD5Hash::HashFile(path.c_str(), digest))
            state.SkipWithError("HashFile failed");
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k_DataSize));
}
BENCHMARK(BM_MD5HashFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: the md5sum process over the same file, timed from start to exit by hand.
void BM_Md5sumProcess(benchmark::State& state)
{
    const std::string& path = DataFile();
    if (path.empty())
    {
        state.SkipWithError("cannot write the data file");
        return;
    }
    const std::string command = "md5sum '" + path + "'";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* pipe = popen(command.c_str(), "r");
        char line[256] = {};
        const bool read = pipe != nullptr && std::fgets(line, sizeof(line), pipe) != nullptr;
        const bool ok = pipe != nullptr && pclose(pipe) == 0 && read;
        const auto end = std::chrono::steady_clock::now();
        if (!ok)
        {
            state.SkipWithError("md5sum failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(k_DataSize));
}
BENCHMARK(BM_Md5sumProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace

BENCHMARK_MAIN();
