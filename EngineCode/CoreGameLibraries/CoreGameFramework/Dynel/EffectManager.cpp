#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/EffectManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s", "EffectManager: not there yet; its frame does nothing.\n");
}
} // namespace

namespace
{
std::atomic<float> g_TracerMinimumRenderDeltaTime{0.01f};
} // namespace

void EffectManager::SetTracerMinimumRenderDeltaTime(float seconds)
{
    g_TracerMinimumRenderDeltaTime.store(seconds, std::memory_order_relaxed);
}

float EffectManager::GetTracerMinimumRenderDeltaTime()
{
    return g_TracerMinimumRenderDeltaTime.load(std::memory_order_relaxed);
}

void EffectManager::FrameProcess()
{
    ReportMissing();
}
