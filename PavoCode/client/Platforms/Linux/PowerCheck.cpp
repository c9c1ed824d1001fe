#include "PavoCode/client/Platforms/Linux/PowerCheck.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <SDL.h>

namespace linuxplatform
{
void PowerCheck::Check(const PowerStatus& status, bool batterySaveOption)
{
    const bool lowPower = status.m_OnBattery || status.m_BatterySaver;
    if (lowPower != m_LowPower)
    {
        m_LowPower = lowPower;
        dbPrintf(dbINFO2, CodeName::Main, "Low-power behaviour %s.", lowPower ? "applies" : "ends");
    }
    if (!status.m_Available)
        return;
    if (!(status == m_Previous))
    {
        dbPrintf(dbINFO2, CodeName::Main, "Power status changed: on battery %d, battery saver %d.",
                 int(status.m_OnBattery), int(status.m_BatterySaver));
        m_Previous = status;
    }
    const bool wanted = batterySaveOption && status.m_OnBattery;
    if (wanted == m_SavingApplied && !m_UpdatePending)
        return;
    RenderCommandInterface& renderer = RenderCommandInterface::GetInstance();
    renderer.RCI_SetFrameRateLimit(wanted ? k_SavingFrameRate : 0);
    renderer.RCI_SetPowerSaving(wanted);
    m_SavingApplied = wanted;
    m_UpdatePending = false;
}

PowerStatus ReadPowerStatus()
{
    PowerStatus status;
    const SDL_PowerState state = SDL_GetPowerInfo(nullptr, nullptr);
    status.m_Available = state != SDL_POWERSTATE_UNKNOWN;
    status.m_OnBattery = state == SDL_POWERSTATE_ON_BATTERY;
    return status;
}

void CheckPowerInfo()
{
    static thread_local uint32_t s_Zone = 0;
    ProfilerZone zone(s_Zone, "LinuxPlatform_c::CheckPowerInfo", CodeName::Main);
    static PowerCheck s_Check;
    static PowerStatus s_Status = ReadPowerStatus();
    const String option("BatterySaveEnabled");
    const bool batterySave = DistributedValue_c::IsDefined(option) && DistributedValue_c::GetDValue(option).GetBool();
    s_Check.Check(s_Status, batterySave);
    s_Status = ReadPowerStatus();
}
} // namespace linuxplatform
