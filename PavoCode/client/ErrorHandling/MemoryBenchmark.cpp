#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

#include <charconv>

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
    if (m_Filled < k_SampleCount)
        ++m_Filled;
}

std::string MemoryBenchmark_c::GetResultText() const
{
    std::string text = "Private memory in MB every 10 s, oldest first:";
    if (m_Filled == 0)
        return text + " none";
    const int32_t oldest = m_Filled < k_SampleCount ? 0 : m_NextIndex;
    for (int32_t i = 0; i < m_Filled; ++i)
    {
        char number[16];
        const auto result =
            std::to_chars(number, number + sizeof(number), m_Samples[size_t((oldest + i) % k_SampleCount)]);
        text += ' ';
        text.append(number, result.ptr);
    }
    return text;
}
