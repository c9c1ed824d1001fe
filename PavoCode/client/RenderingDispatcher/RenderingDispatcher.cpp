#include "PavoCode/client/RenderingDispatcher/RenderingDispatcher.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(RenderingDispatcher);

RenderingDispatcher::RenderingDispatcher()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s",
                 "RenderingDispatcher: the render command interface is not there yet; nothing is dispatched.\n");
}

RenderingDispatcher::~RenderingDispatcher() = default;
