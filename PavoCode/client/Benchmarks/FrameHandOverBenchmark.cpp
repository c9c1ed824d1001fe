// The frame hand-over of threading mode 1 (an engine thread beside the rendering main thread),
// one frame per iteration, against the same three-semaphore ping-pong written with bare
// std::counting_semaphore.
//
//   PlatformHandOver   a mode-1 platform in its running state: the engine thread runs
//                      RenderingProcessCore, the main thread runs ProcessFrame (with the null
//                      renderer), so the figure is the hand-over plus the frame bookkeeping
//                      around it (profiler zones, render jobs, watchdog pulse)
//   SemaphorePingPong  engine: take rendering-done, give engine-done, take sync-window;
//                      main: take engine-done, give sync-window, give rendering-done
//
// Run it in a scratch folder: the platform writes its client log into the working folder.

#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <semaphore>
#include <thread>

namespace
{
class HandOverPlatform : public Platform_c
{
public:
    HandOverPlatform() : Platform_c(1) {}
    bool Initialize() override { return true; }
    int32_t Run() override { return 0; }

    // Puts both sides where the start-up leaves them: running, with the main thread's release of
    // the rendering side already given.
    void EnterRunning()
    {
        m_InitialisationState.store(Running, std::memory_order_release);
        m_MainThreadState = Running;
        m_pRenderingDoneSemaphore->Release();
    }
};

void BM_PlatformHandOver(benchmark::State& state)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    {
        HandOverPlatform platform;
        platform.EnterRunning();
        const int64_t frames = state.max_iterations;
        std::thread engine(
            [&platform, frames]
            {
                for (int64_t i = 0; i < frames; ++i)
                    platform.RenderingProcessCore();
            });
        for (auto _ : state)
        {
            if (!platform.ProcessFrame())
                state.SkipWithError("the platform stopped running");
        }
        engine.join();
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}
// A fixed frame count: the engine thread must know in advance how many frames to hand over. A
// single run of a thread ping-pong swings with where the scheduler puts the two threads, so each
// figure is the mean of ten runs, reported with its spread (stddev, cv) beside the median.
constexpr int64_t k_Frames = 50000;
constexpr int k_Runs = 10;
BENCHMARK(BM_PlatformHandOver)->Iterations(k_Frames)->Repetitions(k_Runs)->ReportAggregatesOnly(true)->UseRealTime();

void BM_SemaphorePingPong(benchmark::State& state)
{
    std::counting_semaphore<> engineDone(0);
    std::counting_semaphore<> renderingDone(1);
    std::counting_semaphore<> syncWindow(0);
    const int64_t frames = state.max_iterations;
    std::thread engine(
        [&, frames]
        {
            for (int64_t i = 0; i < frames; ++i)
            {
                renderingDone.acquire();
                engineDone.release();
                syncWindow.acquire();
            }
        });
    for (auto _ : state)
    {
        engineDone.acquire();
        syncWindow.release();
        renderingDone.release();
    }
    engine.join();
}
BENCHMARK(BM_SemaphorePingPong)->Iterations(k_Frames)->Repetitions(k_Runs)->ReportAggregatesOnly(true)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
