// One million tiny jobs through the job manager against oneTBB used directly. Every job adds
// one to a shared counter (relaxed), so both sides pay the same for the work itself and the
// total proves that every job ran.
//
//   AddJob/<target>      1e6 AddJob calls to the target, then WaitForAllJobs
//   TaskGroup            1e6 task_group::run in the calling thread's arena, then wait
//   ParallelFor          JobManager::ParallelFor over 1e6 indices
//   TbbParallelFor       tbb::parallel_for over the same range (grain 1, auto partitioner)

#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace
{
constexpr uint32_t k_Jobs = 1000000;
std::atomic<uint64_t> g_Counter{0};

void TinyJob()
{
    g_Counter.fetch_add(1, std::memory_order_relaxed);
}

void CheckAllRan(benchmark::State& state, uint64_t expected)
{
    if (g_Counter.load() != expected)
        state.SkipWithError("not every job ran");
}

void BM_AddJob(benchmark::State& state)
{
    const int32_t target = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
    {
        const uint64_t before = g_Counter.load();
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < k_Jobs; ++i)
            JobManager::AddJob(&TinyJob, target);
        auto t1 = std::chrono::steady_clock::now();
        const uint64_t mid = g_Counter.load();
        JobManager::WaitForAllJobs();
        auto t2 = std::chrono::steady_clock::now();
        state.counters["push_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.counters["wait_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.counters["ranbypush"] = double(mid - before);
        CheckAllRan(state, before + k_Jobs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_Jobs);
}

void BM_TaskGroup(benchmark::State& state)
{
    for (auto _ : state)
    {
        const uint64_t before = g_Counter.load();
        tbb::task_group group;
        for (uint32_t i = 0; i < k_Jobs; ++i)
            group.run(&TinyJob);
        group.wait();
        CheckAllRan(state, before + k_Jobs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_Jobs);
}

void BM_ParallelFor(benchmark::State& state)
{
    for (auto _ : state)
    {
        const uint64_t before = g_Counter.load();
        JobManager::ParallelFor(k_Jobs, [](uint32_t) { TinyJob(); });
        CheckAllRan(state, before + k_Jobs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_Jobs);
}

void BM_TbbParallelFor(benchmark::State& state)
{
    for (auto _ : state)
    {
        const uint64_t before = g_Counter.load();
        tbb::parallel_for(
            tbb::blocked_range<uint32_t>(0, k_Jobs, 1),
            [](const tbb::blocked_range<uint32_t>& range)
            {
                for (uint32_t i = range.begin(); i != range.end(); ++i)
                    TinyJob();
            },
            tbb::auto_partitioner());
        CheckAllRan(state, before + k_Jobs);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k_Jobs);
}
} // namespace

BENCHMARK(BM_AddJob)->Arg(-1)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TaskGroup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TbbParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    JobManager jobManager;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
