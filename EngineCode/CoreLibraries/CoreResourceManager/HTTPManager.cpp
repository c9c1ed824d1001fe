#include "EngineCode/CoreLibraries/CoreResourceManager/HTTPManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
std::atomic<HTTPManager_c*> s_pInstalled{nullptr};

void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::ResourceManager, "%s",
                 "HTTPManager_c: the patch downloader is not there yet; nothing is downloaded.\n");
}
} // namespace

HTTPManager_c* HTTPManager_c::GetInstance()
{
    // Never destroyed: callers during exit still reach a manager.
    static HTTPManager_c* const s_pNull = new HTTPManager_c();
    HTTPManager_c* installed = s_pInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? installed : s_pNull;
}

void HTTPManager_c::SetInstance(HTTPManager_c* manager)
{
    s_pInstalled.store(manager, std::memory_order_release);
}

void HTTPManager_c::Start()
{
    ReportMissing();
}

void HTTPManager_c::SetClientName(const std::string&)
{
    ReportMissing();
}

void HTTPManager_c::SetPatchAddresses(const std::string&, const std::string&)
{
    ReportMissing();
}

void HTTPManager_c::Stop()
{
    ReportMissing();
}
