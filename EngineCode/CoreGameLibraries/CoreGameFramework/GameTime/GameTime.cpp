#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameTime/GameTime.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>

namespace
{
GameTime_t g_NullClock;
std::atomic<GameTime_t*> g_Clock{nullptr};
} // namespace

void GameTime_t::ReportMissing()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GameCode, "%s", "GameTime_t: the game clock is not there yet; it stands at 0.\n");
}

GameTime_t& GameTime_t::GetInstance()
{
    GameTime_t* installed = g_Clock.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_NullClock;
}

void GameTime_t::SetInstance(GameTime_t* implementation)
{
    g_Clock.store(implementation, std::memory_order_release);
}

double GameTime_t::GetGameTime()
{
    ReportMissing();
    return 0.0;
}

int32_t GameTime_t::GetDayPeriod()
{
    ReportMissing();
    return 0;
}
