#include "PavoCode/client/ExpressionNodes.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <cstddef>
#include <cstring>

namespace
{
// The length of `prefix` when `text` begins with it in any ASCII letter case, else 0. The
// prefixes are ASCII, so bytes are compared and the rest starts right after them.
size_t MatchPrefix(const char* text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) // also stops at the end of `text`
            return 0;
    }
    return length;
}

} // namespace

EPDValueNode_c::EPDValueNode_c(const String& name) : DistributedValue_c(name)
{
    // No parent yet, so nobody is told; the value is simply taken over.
    StoreValue(DistributedValue_c::GetValue());
    GetChangedSignal().Connect(this, &EPDValueNode_c::SlotValueChanged);
}

void EPDValueNode_c::SlotValueChanged(const Variant& value)
{
    StoreValue(value);
}

EPStatNode_c::EPStatNode_c(int32_t statId) : m_StatId(statId)
{
    GameStats::GetStatChangedSignal(statId).Connect(this, &EPStatNode_c::SlotStatChanged);
    GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Connect(this, &EPStatNode_c::SlotStatChanged);
    SlotStatChanged();
}

void EPStatNode_c::SlotStatChanged()
{
    PlayerStats& player = PlayerStats::GetInstance();
    if (!player.HasControlledCharacter())
        return;
    StoreValue(Variant(player.GetStat(m_StatId, 2)));
}

Ptr<EParserNode_c> MainExpressionContext_c::Resolve(const char* name)
{
    if (name == nullptr)
        return nullptr;
    size_t statPrefix = MatchPrefix(name, "stat:");
    if (statPrefix == 0)
        statPrefix = MatchPrefix(name, "s:");
    if (statPrefix != 0)
    {
        int32_t statId = 0;
        if (!GameStats::ParseStatId(String(name + statPrefix).ToLowerCopy(), statId))
            return nullptr;
        return ptr_new<EPStatNode_c>(statId);
    }
    const String valueName(name + MatchPrefix(name, "dvalue:"));
    if (!DistributedValue_c::IsDefined(valueName))
        return nullptr;
    return ptr_new<EPDValueNode_c>(valueName);
}
