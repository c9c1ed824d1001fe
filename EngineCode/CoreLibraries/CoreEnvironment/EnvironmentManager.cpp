#include "EngineCode/CoreLibraries/CoreEnvironment/EnvironmentManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
EnvironmentManager g_NullManager;
std::atomic<EnvironmentManager*> g_Manager{nullptr};
} // namespace

void EnvironmentManager::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Rendering, "%s",
                 "EnvironmentManager: the environment effects are not there yet; the time of day is not shown.\n");
}

EnvironmentManager& EnvironmentManager::GetInstance()
{
    EnvironmentManager* installed = g_Manager.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_NullManager;
}

void EnvironmentManager::SetInstance(EnvironmentManager* implementation)
{
    g_Manager.store(implementation, std::memory_order_release);
}

bool EnvironmentManager::FollowsGameClock()
{
    ReportMissing();
    return false;
}

float EnvironmentManager::GetTimeScale()
{
    ReportMissing();
    return 1.0f;
}

void EnvironmentManager::SetDayPeriod(int32_t)
{
    ReportMissing();
}

void EnvironmentManager::SetTimeOfDay(float)
{
    ReportMissing();
}
