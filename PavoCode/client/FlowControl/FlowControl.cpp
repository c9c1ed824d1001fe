#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(FlowControlModule_t);

FlowControlModule_t::FlowControlModule_t()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::FlowControl, "%s",
                 "FlowControlModule_t: the login state machine is not there yet; the client stays logged out.\n");
}

FlowControlModule_t::~FlowControlModule_t() = default;
