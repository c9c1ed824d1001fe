#include "EngineCode/CoreLibraries/CoreMath/EngineRand.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> g_EngineRandState{1};

constexpr uint32_t Step(uint32_t state)
{
    return state * 214013u + 2531011u;
}
} // namespace

int32_t EngineRand()
{
    uint32_t current = g_EngineRandState.load(std::memory_order_relaxed);
    uint32_t next = Step(current);
    while (!g_EngineRandState.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = Step(current);
    return static_cast<int32_t>((next >> 16) & 0x7FFFu);
}

void EngineSRand(uint32_t seed)
{
    g_EngineRandState.store(seed, std::memory_order_relaxed);
}
