// Small-object allocation through the front door (operator new/delete at the default alignment
// 16) against glibc malloc and tbbmalloc: sizes 8 to 256 bytes, 1, 4 and 16 threads, and a
// producer/consumer pair where every block is freed on another thread.
//
// The front door runs with every check of its blocks on. To see what the fill and compare of
// freed blocks cost, configure a separate build with -DPAVO_BENCHMARK_WITHOUT_BLOCK_CHECK=ON
// (benchmark builds only: it has no memory-manager tests) and run this program from both.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <tbb/scalable_allocator.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
constexpr int k_Batch = 256;

struct FrontDoorNew
{
    static void* Alloc(size_t n) { return ::operator new(n); }
    static void Release(void* p) { ::operator delete(p); }
};
struct FrontDoorDirect
{
    static void* Alloc(size_t n) { return CoreMemoryManager::Allocate(n, 8, 0); }
    static void Release(void* p) { CoreMemoryManager::Free(p); }
};
struct GlibcMalloc
{
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Release(void* p) { std::free(p); }
};
struct TbbMalloc
{
    static void* Alloc(size_t n) { return scalable_malloc(n); }
    static void Release(void* p) { scalable_free(p); }
};

// Allocates a batch of blocks of sizes cycling through 8..256 and frees them, on each thread.
template <typename A> void BM_SmallBatch(benchmark::State& state)
{
    const size_t maxSize = size_t(state.range(0));
    void* blocks[k_Batch];
    for (auto _ : state)
    {
        for (int i = 0; i < k_Batch; ++i)
        {
            const size_t size = 8 + (size_t(i) * 24) % (maxSize - 7);
            blocks[i] = A::Alloc(size);
            static_cast<char*>(blocks[i])[0] = char(i);
        }
        benchmark::ClobberMemory();
        for (int i = 0; i < k_Batch; ++i)
            A::Release(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * k_Batch);
}

// Thread pairs: even threads allocate batches and hand them over, odd threads free them.
template <typename A> void BM_CrossThreadFree(benchmark::State& state)
{
    static std::mutex lock;
    static std::vector<std::vector<void*>> handoff;
    const size_t maxSize = size_t(state.range(0));
    std::vector<void*> batch;
    for (auto _ : state)
    {
        if (state.thread_index() % 2 == 0)
        {
            batch.clear();
            for (int i = 0; i < k_Batch; ++i)
                batch.push_back(A::Alloc(8 + (size_t(i) * 24) % (maxSize - 7)));
            std::lock_guard<std::mutex> guard(lock);
            handoff.push_back(std::move(batch));
            batch = std::vector<void*>();
        }
        else
        {
            std::vector<void*> mine;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!handoff.empty())
                {
                    mine = std::move(handoff.back());
                    handoff.pop_back();
                }
            }
            for (void* p : mine)
                A::Release(p);
        }
    }
    state.SetItemsProcessed(state.iterations() * k_Batch);
    if (state.thread_index() == 0)
    {
        // Leftovers of the last round.
        std::lock_guard<std::mutex> guard(lock);
        for (auto& rest : handoff)
            for (void* p : rest)
                A::Release(p);
        handoff.clear();
    }
}

#define PAVO_SMALL_BENCH(A)                                                                                            \
    BENCHMARK_TEMPLATE(BM_SmallBatch, A)->Arg(256)->Threads(1)->Threads(4)->Threads(16)->UseRealTime();                 \
    BENCHMARK_TEMPLATE(BM_CrossThreadFree, A)->Arg(256)->Threads(2)->Threads(16)->UseRealTime();

PAVO_SMALL_BENCH(FrontDoorNew)
PAVO_SMALL_BENCH(FrontDoorDirect)
PAVO_SMALL_BENCH(GlibcMalloc)
PAVO_SMALL_BENCH(TbbMalloc)
} // namespace

BENCHMARK_MAIN();
