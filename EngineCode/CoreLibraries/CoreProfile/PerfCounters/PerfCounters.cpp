#include "EngineCode/CoreLibraries/CoreProfile/PerfCounters/PerfCounters.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

namespace
{
constexpr const char* k_PerfCountersFile = "EngineCode/CoreLibraries/CoreProfile/PerfCounters/PerfCounters";
CoreProfile::IPerfCounterService* g_CachedInterface = nullptr;
} // namespace

namespace CoreProfile
{
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(PerfCounterServiceImpl,
                                                                CoreProfile::PerfCounterServiceImpl);
QV_SERVICE_MANAGER_INTERFACE(PerfCounterServiceImpl, IPerfCounterService);

IPerfCounterService::IPerfCounterService()
{
    g_CachedInterface = this;
}

IPerfCounterService::~IPerfCounterService()
{
    if (g_CachedInterface == this)
        g_CachedInterface = nullptr;
}

IPerfCounterService* IPerfCounterService::GetCachedInterfacePointer()
{
    return g_CachedInterface;
}

IPerfCounterService* IPerfCounterService::Get()
{
    if (GetCachedInterfacePointer() == nullptr)
        HandleAssert("GetCachedInterfacePointer() != nullptr", k_PerfCountersFile, 20, e_AssertSilent);
    return GetCachedInterfacePointer();
}

PerfCounterServiceImpl::PerfCounterServiceImpl()
    : m_Counters(new Counter[k_CounterCount]), m_PublishTimer(Variant(int32_t(0)))
{
    for (uint32_t k = 0; k < k_CounterCount; ++k)
        m_Counters[k] = Counter{k, 0.0f};
    m_FrameRateTracker.Start();
    m_PublishTimer.GetSignal().Connect(this, &PerfCounterServiceImpl::OnPublish);
    m_PublishTimer.Start(k_PublishInterval, false);
}

PerfCounterServiceImpl::~PerfCounterServiceImpl()
{
    m_PublishTimer.Stop();
    m_FrameRateTracker.Stop();
}

PerfCounterServiceImpl::Counter& PerfCounterServiceImpl::Select(uint32_t index)
{
    Counter& counter = m_Counters[index < k_CounterCount ? index : 0];
    if (!counter.IsValid())
        HandleAssert("counter.IsValid()", k_PerfCountersFile, 60, e_AssertSilent);
    return counter;
}

float PerfCounterServiceImpl::GetCounterValue(uint32_t index)
{
    return Select(index).value;
}

void PerfCounterServiceImpl::SetCounterValue(uint32_t index, float value)
{
    Select(index).value = value;
}

void PerfCounterServiceImpl::OnPublish()
{
    const int32_t worst = m_FrameRateTracker.GetWorstFrameTime();
    const int32_t average = m_FrameRateTracker.GetAverageFrameTime();
    const int32_t best = m_FrameRateTracker.GetBestFrameTime();
    SetCounterValue(1, static_cast<float>(worst) * 0.001f);
    SetCounterValue(2, static_cast<float>(average) * 0.001f);
    SetCounterValue(3, static_cast<float>(best) * 0.001f);
    SetCounterValue(4, static_cast<float>(FrameRateTracker::FramesPerSecond(worst)));
    SetCounterValue(5, static_cast<float>(FrameRateTracker::FramesPerSecond(average)));
    SetCounterValue(6, static_cast<float>(FrameRateTracker::FramesPerSecond(best)));
    // The timer keeps running; the first frame of the next window only takes its time stamp.
    m_FrameRateTracker.Reset();
}
} // namespace CoreProfile
