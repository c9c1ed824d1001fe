#include "EngineCode/CoreLibraries/CoreEmotionFX/CoreEmotionFX.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s", "CoreEmotionFX: not there yet; its frame does nothing.\n");
}
} // namespace

CoreEmotionFX& CoreEmotionFX::GetInstance()
{
    static CoreEmotionFX s_Instance;
    return s_Instance;
}

void CoreEmotionFX::Run(float)
{
    ReportMissing();
}

void CoreEmotionFX::SwapPendingLists()
{
    ReportMissing();
}
