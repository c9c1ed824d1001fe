#include "EngineCode/CoreGameLibraries/CoreGameMovement/BccUtils.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s", "BccUtils_c: not there yet; its frame does nothing.\n");
}
} // namespace

void BccUtils_c::UpdateMovement(Character_t*, float)
{
    ReportMissing();
}
