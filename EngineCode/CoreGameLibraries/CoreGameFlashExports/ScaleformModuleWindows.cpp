#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/ScaleformModuleWindows.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(ScaleformModuleWindows);

ScaleformModuleWindows::ScaleformModuleWindows()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::ScaleformModule, "%s",
                 "ScaleformModuleWindows: the Flash UI kit module is not there yet; no movie is loaded.\n");
}

ScaleformModuleWindows::~ScaleformModuleWindows() = default;

void ScaleformModuleWindows::AdvanceMovies(float)
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::ScaleformModule, "%s",
                 "ScaleformModuleWindows::AdvanceMovies: the Flash UI is not there yet; no movie advances.\n");
}
