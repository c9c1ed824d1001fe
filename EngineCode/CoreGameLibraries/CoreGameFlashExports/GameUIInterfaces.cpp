#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/GameUIInterfaces.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
ASLoadingScreenInterface* g_LoadingScreen = nullptr;
} // namespace

ASLoadingScreenInterface* ASLoadingScreenInterface::GetInstance()
{
    if (g_LoadingScreen == nullptr)
    {
        static std::atomic<bool> s_Reported{false};
        if (!s_Reported.exchange(true))
            dbPrintf(dbINFO2, CodeName::GUI, "%s", "ASLoadingScreenInterface: the loading screen is not there yet.\n");
    }
    return g_LoadingScreen;
}

void ASLoadingScreenInterface::SetInstance(ASLoadingScreenInterface* loadingScreen)
{
    g_LoadingScreen = loadingScreen;
}

Signal<void>& OptionsInterface::SignalGraphicsSettingsChanged()
{
    static Signal<void> s_Signal;
    return s_Signal;
}
