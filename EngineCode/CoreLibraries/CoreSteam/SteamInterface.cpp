#include "EngineCode/CoreLibraries/CoreSteam/SteamInterface.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
SteamInterface g_NullInterface;
std::atomic<SteamInterface*> g_Interface{nullptr};
} // namespace

void SteamInterface::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Main, "%s",
                 "SteamInterface: Steam is not there yet; the client runs without it.\n");
}

SteamInterface& SteamInterface::GetInstance()
{
    SteamInterface* installed = g_Interface.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_NullInterface;
}

void SteamInterface::SetInstance(SteamInterface* implementation)
{
    g_Interface.store(implementation, std::memory_order_release);
}

bool SteamInterface::Init()
{
    ReportMissing();
    return false;
}

bool SteamInterface::IsSteamRunning()
{
    ReportMissing();
    return false;
}

void SteamInterface::RunCallbacks()
{
    ReportMissing();
}

void SteamInterface::Shutdown()
{
    ReportMissing();
}

void SteamInterface::HookScreenshots(bool)
{
    ReportMissing();
}

void SteamInterface::WriteScreenshot(const uint8_t*, size_t, int32_t, int32_t)
{
    ReportMissing();
}
