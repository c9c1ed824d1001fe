#include "PavoCode/GUI/IngameGUI/GUISetup.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace IngameGUI
{
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(GUISetup, IngameGUI::GUISetup);

GUISetup::GUISetup()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GUI, "%s",
                 "IngameGUI::GUISetup: the in-game GUI set-up is not there yet; no GUI module is registered.\n");
}

GUISetup::~GUISetup() = default;
} // namespace IngameGUI
