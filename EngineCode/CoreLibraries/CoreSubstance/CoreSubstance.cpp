#include "EngineCode/CoreLibraries/CoreSubstance/CoreSubstance.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(CoreSubstance);

CoreSubstance::CoreSubstance()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::CoreSubstance, "%s",
                 "CoreSubstance: procedural textures are not there yet; no texture is generated.\n");
}

CoreSubstance::~CoreSubstance() = default;

void CoreSubstance::GetLoadingCounts(uint32_t& loading, uint32_t& loaded)
{
    loading = 0;
    loaded = 0;
}
