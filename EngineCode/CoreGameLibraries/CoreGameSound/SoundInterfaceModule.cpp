#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
void ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s", "SoundInterfaceModule: not there yet; its frame does nothing.\n");
}
} // namespace

SoundInterfaceModule& SoundInterfaceModule::Get()
{
    static SoundInterfaceModule s_Instance;
    return s_Instance;
}

void SoundInterfaceModule::UpdateSoundSystems(float)
{
    ReportMissing();
}
