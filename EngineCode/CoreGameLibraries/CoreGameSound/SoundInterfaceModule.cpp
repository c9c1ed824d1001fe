#include "EngineCode/CoreGameLibraries/CoreGameSound/SoundInterfaceModule.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
std::atomic<SoundInterfaceModule*> s_pInstalled{nullptr};
} // namespace

void SoundInterfaceModule::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s", "SoundInterfaceModule: not there yet; its frame does nothing.\n");
}

SoundInterfaceModule& SoundInterfaceModule::Get()
{
    // Never destroyed: the frame may still reach it while the process ends.
    static SoundInterfaceModule* const s_pNull = new SoundInterfaceModule();
    SoundInterfaceModule* installed = s_pInstalled.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : *s_pNull;
}

void SoundInterfaceModule::SetInstance(SoundInterfaceModule* module)
{
    s_pInstalled.store(module, std::memory_order_release);
}

void SoundInterfaceModule::Initialize()
{
    ReportMissing();
}

void SoundInterfaceModule::UpdateSoundSystems(float)
{
    ReportMissing();
}

void SoundInterfaceModule::SetDefaultSettings(const DefaultSettings& settings)
{
    m_DefaultSettings = settings;
}

void SoundInterfaceModule::SetLoadingScreenSoundMix(int32_t mix)
{
    m_LoadingScreenSoundMix = mix;
}

void SoundInterfaceModule::ResetAudioSwitches()
{
    ReportMissing();
}
