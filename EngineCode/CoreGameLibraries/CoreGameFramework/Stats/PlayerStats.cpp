#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <atomic>
#include <charconv>
#include <map>
#include <string>
#include <string_view>

namespace
{
PlayerStats* s_pPlayer = nullptr;

struct StatName
{
    const char* m_Name;
    int32_t m_Id;
};
// The stats the client shell names; the full table arrives with the stat system.
constexpr StatName k_StatNames[] = {
    {"gmlevel", GameStats::k_GmLevel},
};
} // namespace

bool GameStats::ParseStatId(const String& text, int32_t& id)
{
    const std::string& name = text.GetStdString();
    for (const StatName& entry : k_StatNames)
    {
        if (name == entry.m_Name)
        {
            id = entry.m_Id;
            return true;
        }
    }
    int32_t number = 0;
    const char* const end = name.data() + name.size();
    const auto [next, error] = std::from_chars(name.data(), end, number);
    if (name.empty() || error != std::errc() || next != end || number < 0)
        return false;
    id = number;
    return true;
}

Signal<void>& GameStats::GetStatChangedSignal(int32_t id)
{
    // Never destroyed: nodes listening to it may die after the static destructors have run.
    static auto* s_pSignals = new std::map<int32_t, Signal<void>>();
    return (*s_pSignals)[id];
}

PlayerStats& PlayerStats::GetInstance()
{
    static PlayerStats* s_pNull = new PlayerStats();
    return s_pPlayer != nullptr ? *s_pPlayer : *s_pNull;
}

void PlayerStats::SetInstance(PlayerStats* player)
{
    s_pPlayer = player;
}

bool PlayerStats::HasControlledCharacter()
{
    static std::atomic<bool> s_Reported{false};
    if (!s_Reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::GameCode, "%s",
                 "PlayerStats: the character and stat systems are not there yet; there is no controlled character.\n");
    return false;
}

int32_t PlayerStats::GetStat(int32_t, int32_t)
{
    return 0;
}
