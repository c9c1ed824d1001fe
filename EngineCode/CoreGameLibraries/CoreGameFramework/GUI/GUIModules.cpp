#include "EngineCode/CoreGameLibraries/CoreGameFramework/GUI/GUIModules.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
PrefsController* s_pPrefs = nullptr;
ModuleController_c* s_pModules = nullptr;
} // namespace

PrefsController& PrefsController::GetInstance()
{
    static PrefsController* s_pNull = new PrefsController();
    return s_pPrefs != nullptr ? *s_pPrefs : *s_pNull;
}

void PrefsController::SetInstance(PrefsController* controller)
{
    s_pPrefs = controller;
}

void PrefsController::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GUI, "%s",
                 "PrefsController: the GUI preferences are not there yet; no preference file is loaded or saved.\n");
}

void PrefsController::SetLoginName(const String&)
{
    ReportMissing();
}

void PrefsController::SetCharacter(const ID32&)
{
    ReportMissing();
}

void PrefsController::SaveAll()
{
    ReportMissing();
}

void PrefsController::SaveConfig()
{
    ReportMissing();
}

bool PrefsController::IsLoaded()
{
    return false;
}

ModuleController_c& ModuleController_c::GetInstance()
{
    static ModuleController_c* s_pNull = new ModuleController_c();
    return s_pModules != nullptr ? *s_pModules : *s_pNull;
}

void ModuleController_c::SetInstance(ModuleController_c* controller)
{
    s_pModules = controller;
}

bool ModuleController_c::AreModulesReady()
{
    // Without GUI modules nothing is pending: report them loaded so no start-up wait lasts for ever.
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GUI, "%s",
                 "ModuleController_c: the GUI modules are not there yet; none is pending.\n");
    return true;
}

void ModuleController_c::SetFlag(bool) {}
