#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

namespace
{
MemoryBenchmark_c::UsageFunction g_Usage = &GetProcessPrivateBytes;
} // namespace

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(MemoryBenchmark_c);

void MemoryBenchmark_c::SetUsageFunction(UsageFunction function)
{
    g_Usage = function != nullptr ? function : &GetProcessPrivateBytes;
}

MemoryBenchmark_c::MemoryBenchmark_c()
{
    m_Timer.GetSignal().Connect(this, &MemoryBenchmark_c::Sample);
    m_Timer.Start(k_SamplePeriod, false);
}

void MemoryBenchmark_c::Sample()
{
    const uint64_t megabytes = g_Usage() / 1000000u;
    m_Samples[size_t(m_NextIndex)] = megabytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(megabytes);
    m_NextIndex = (m_NextIndex + 1) % k_SampleCount;
}
