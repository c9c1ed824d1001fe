// One zone enter/leave pair with profiling off and on, against its named peer: the bare counter
// read (clock_gettime) that a recording pair performs twice.
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <benchmark/benchmark.h>

#include <time.h>

namespace
{
void BM_ClockGettime(benchmark::State& state)
{
    timespec now{};
    for (auto _ : state)
    {
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(BM_ClockGettime);

void ZonePair(benchmark::State& state, bool enabled)
{
    PerformanceAnalyzer* analyzer = PerformanceAnalyzer::ResetThreadAnalyzer(3, 512, 4096);
    analyzer->SetEnabled(enabled);
    analyzer->ProcessFrame();
    const uint32_t id = PerformanceAnalyzer::GetFunctionId("Benchmark.Zone");
    // No frame processing inside the loop: the ring simply wraps, which costs the same as
    // recording into a fresh frame.
    for (auto _ : state)
    {
        PerformanceAnalyzer* current = PerformanceAnalyzer::GetThreadAnalyzer();
        current->EnterZone(id, CodeName::Unknown);
        current->LeaveZone(id, CodeName::Unknown);
    }
    PerformanceAnalyzer::DeleteAllAnalyzers();
}

void BM_ZonePairProfilingOff(benchmark::State& state)
{
    ZonePair(state, false);
}
BENCHMARK(BM_ZonePairProfilingOff);

void BM_ZonePairProfilingOn(benchmark::State& state)
{
    ZonePair(state, true);
}
BENCHMARK(BM_ZonePairProfilingOn);
} // namespace

BENCHMARK_MAIN();
