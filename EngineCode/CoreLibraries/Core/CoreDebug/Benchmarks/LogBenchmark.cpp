// Lines per second through the log: messages the filter drops (asked first with dbShouldOutput,
// or handed straight to dbPrintf) and messages written to the log file (one write() per line,
// flushed after every message as the start-up settings ask), against fprintf of a line of the
// same shape to a file, buffered and flushed per line. The multi-threaded runs share one log
// and one FILE, as the program's threads do.
//
// The run works in a fresh folder under the temporary directory and removes it at the end.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* k_LogName = "bench.log";
constexpr const char* k_FprintfName = "fprintf.log";
FILE* g_Fprintf = nullptr;

// A written line with a changing number: identical lines would be folded by the repeat rule.
void BM_LogWritten(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state)
        dbPrintf(dbCODEWARNING, CodeName::Main, "written line %d", ++counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_LogFilteredPrintf(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state)
        dbPrintf(dbINFO0, CodeName::Main, "filtered line %d", ++counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_LogFilteredShouldOutput(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state)
    {
        if (dbShouldOutput(dbINFO0, CodeName::Main))
            dbPrintf(dbINFO0, CodeName::Main, "filtered line %d", counter);
        benchmark::DoNotOptimize(++counter);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FprintfWritten(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state)
        std::fprintf(g_Fprintf, "[2024-01-01 12:00:00.0000 #0] [SGID:0; TID:%u] CODEWARNING: Main - written line %d\n",
                     1234u, ++counter);
    state.SetItemsProcessed(state.iterations());
}

void BM_FprintfFlushedWritten(benchmark::State& state)
{
    int counter = 0;
    for (auto _ : state)
    {
        std::fprintf(g_Fprintf, "[2024-01-01 12:00:00.0000 #0] [SGID:0; TID:%u] CODEWARNING: Main - written line %d\n",
                     1234u, ++counter);
        std::fflush(g_Fprintf);
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_LogFilteredShouldOutput)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LogFilteredPrintf)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_LogWritten)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_FprintfWritten)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_FprintfFlushedWritten)->Threads(1)->Threads(8)->UseRealTime();

int main(int argc, char** argv)
{
    char folder[] = "/tmp/pavo-logbench-XXXXXX";
    if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0)
        return 1;
    dbInit(0x2, false);
    if (!dbSetLogFile(k_LogName))
        return 1;
    g_Fprintf = std::fopen(k_FprintfName, "a");
    if (g_Fprintf == nullptr)
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    dbShutdown();
    std::fclose(g_Fprintf);
    std::remove(k_LogName);
    std::remove(k_FprintfName);
    if (::chdir("/") == 0)
        ::rmdir(folder);
    return 0;
}
