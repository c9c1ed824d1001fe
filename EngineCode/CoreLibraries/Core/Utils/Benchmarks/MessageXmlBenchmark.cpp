// The XML form of a 222 KB nested archive, against the binary reader on the same message
// (Flatten, then Unflatten into a new message). Two shapes: a chain of about 6,000 archives each
// holding the next, and 200 levels each with a 1 KiB text. The counter peak_rss_MiB is the
// process's peak resident size after the run: it must stay near the archive's size, not grow
// with the square of the nesting.

#include "EngineCode/CoreLibraries/Core/IO/IOXMLFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/Message.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t k_TargetBytes = 222 * 1024;

// Nested until the flattened archive reaches k_TargetBytes; `text` is each level's payload.
Message Nested(const std::string& text)
{
    Message chain;
    chain.AddInt32("leaf", 7);
    while (chain.FlattenedSize() < k_TargetBytes)
    {
        Message outer;
        if (!text.empty())
            outer.AddString("t", text.c_str());
        outer.AddMessage("n", chain);
        chain = outer;
    }
    return chain;
}

const Message& Shape(int64_t shape)
{
    static const Message chain = Nested("");
    static const Message levels = Nested(std::string(1024, 'x'));
    return shape == 0 ? chain : levels;
}

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MessageToXml(benchmark::State& state)
{
    const Message& message = Shape(state.range(0));
    for (auto _ : state)
    {
        TiXmlElement root("Archive");
        message.ToXML(&root);
        benchmark::DoNotOptimize(root.FirstChild());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.FlattenedSize());
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_BinaryArchiveRoundTrip(benchmark::State& state)
{
    const Message& message = Shape(state.range(0));
    std::vector<uint8_t> bytes(message.FlattenedSize());
    for (auto _ : state)
    {
        message.Flatten(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Message back;
        benchmark::DoNotOptimize(back.Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.FlattenedSize());
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
}
} // namespace

BENCHMARK(BM_MessageToXml)->ArgName("shape")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BinaryArchiveRoundTrip)->ArgName("shape")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
