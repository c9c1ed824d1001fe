#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"

#include <algorithm>

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdio>

HotkeyManager_c& HotkeyManager_c::GetInstance()
{
    static HotkeyManager_c* s_pInstance = new HotkeyManager_c();
    return *s_pInstance;
}

HotkeyManager_c::Entry& HotkeyManager_c::GetEntry(int32_t action)
{
    return m_Entries[action];
}

void HotkeyManager_c::RegisterHandler(int32_t action, Handler handler, uint32_t gmMask)
{
    Entry& entry = GetEntry(action);
    // A handler registered twice would run twice per press, so a toggle would undo itself.
    if (handler != nullptr &&
        std::find(entry.m_Handlers.begin(), entry.m_Handlers.end(), handler) == entry.m_Handlers.end())
        entry.m_Handlers.push_back(handler);
    entry.m_GMMask = gmMask;
}

void HotkeyManager_c::RegisterRangeHandler(int32_t first, int32_t last, RangeHandler handler)
{
    if (handler != nullptr && first <= last)
        m_Ranges.push_back(Range{first, last, handler});
}

void HotkeyManager_c::SetGMMask(int32_t action, uint32_t gmMask)
{
    GetEntry(action).m_GMMask = gmMask;
}

uint32_t HotkeyManager_c::GetGMMask(int32_t action) const
{
    const auto found = m_Entries.find(action);
    return found != m_Entries.end() ? found->second.m_GMMask : 0;
}

HotkeyManager_c::PressSignal& HotkeyManager_c::GetPressSignal(int32_t action)
{
    return GetEntry(action).m_Press;
}

HotkeyManager_c::StateSignal& HotkeyManager_c::GetStateDownSignal(int32_t action)
{
    return GetEntry(action).m_StateDown;
}

HotkeyManager_c::StateSignal& HotkeyManager_c::GetStateUpSignal(int32_t action)
{
    return GetEntry(action).m_StateUp;
}

bool HotkeyManager_c::PassesGMMask(uint32_t gmMask)
{
    if (gmMask == 0)
        return true;
    char text[48];
    std::snprintf(text, sizeof(text), "stat:gmlevel & %d", static_cast<int>(gmMask));
    Variant result;
    return ExpressionParser::Evaluate(String(text), &result) && !result.IsVoid() && result.GetBool();
}

bool HotkeyManager_c::EmitHotkeyEvent(int32_t action, int32_t state, uint32_t key)
{
    (void)key;
    const bool pressed = state == eHotkeyDown || state == eHotkeyRepeat;
    bool inRange = false;
    for (const Range& range : m_Ranges)
        inRange = inRange || (action >= range.m_First && action <= range.m_Last);

    const auto found = m_Entries.find(action);
    Entry* entry = found != m_Entries.end() ? &found->second : nullptr;
    bool hasWork = inRange;
    if (entry != nullptr)
    {
        if (pressed)
            hasWork =
                hasWork || !entry->m_Handlers.empty() || !entry->m_Press.IsEmpty() || !entry->m_StateDown.IsEmpty();
        else
            hasWork = hasWork || !entry->m_StateUp.IsEmpty();
    }
    if (!hasWork || !PassesGMMask(entry != nullptr ? entry->m_GMMask : 0))
        return false;

    if (entry != nullptr)
    {
        if (pressed)
        {
            // A handler may register further handlers: run the ones present now, by index.
            const size_t count = entry->m_Handlers.size();
            for (size_t i = 0; i < count; ++i)
                entry->m_Handlers[i]();
            entry->m_Press.Emit();
            entry->m_StateDown.Emit(state);
        }
        else
        {
            entry->m_StateUp.Emit(state);
        }
    }
    const size_t ranges = m_Ranges.size();
    for (size_t i = 0; i < ranges; ++i)
    {
        const Range range = m_Ranges[i];
        if (action >= range.m_First && action <= range.m_Last)
            range.m_Handler(action, state);
    }
    return true;
}

void HotkeyManager_c::Clear()
{
    m_Entries.clear();
    m_Ranges.clear();
}
