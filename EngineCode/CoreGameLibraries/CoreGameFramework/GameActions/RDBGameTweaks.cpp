#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <limits>
#include <new>

static_assert(std::numeric_limits<float>::is_iec559, "double to float must round and overflow to infinity");

namespace
{
Ptr<RDBGameTweaks>& InstanceSlot()
{
    static Ptr<RDBGameTweaks> s_Instance;
    return s_Instance;
}
} // namespace

RDBGameTweaks::RDBGameTweaks(const std::vector<Record>& records)
{
    for (const Record& record : records)
        m_Values[ElfHash(record.m_Name.c_str())] = record;
}

Ptr<RDBGameTweaks> RDBGameTweaks::GetInstancePtr()
{
    const Ptr<RDBGameTweaks>& instance = InstanceSlot();
    if (!instance)
        HandleAssert("s_Instance != 0", __FILE__, __LINE__, e_AssertSilent);
    return instance;
}

bool RDBGameTweaks::IsLoaded()
{
    return static_cast<bool>(InstanceSlot());
}

void RDBGameTweaks::SetInstance(const Ptr<RDBGameTweaks>& table)
{
    InstanceSlot() = table;
    if (table)
        GetChangedSignal().Emit();
}

RDBGameTweaks::ChangedSignal& RDBGameTweaks::GetChangedSignal()
{
    alignas(ChangedSignal) static unsigned char s_Storage[sizeof(ChangedSignal)];
    static ChangedSignal* const s_Signal = ::new (static_cast<void*>(s_Storage)) ChangedSignal();
    return *s_Signal;
}

const double* RDBGameTweaks::Find(uint32_t hash) const
{
    const auto found = m_Values.find(hash);
    return found != m_Values.end() ? &found->second.m_Value : nullptr;
}

double RDBGameTweaks::GetValue(const String& name) const
{
    if (const double* value = Find(ElfHash(name.c_str())))
        return *value;
    dbPrintf(dbCODEERROR, CodeName::GameTweaks, "RDBGameTweaks::GetValue(): unknown game tweak '%s'\n", name.c_str());
    return 0.0;
}

void RDBGameTweaks::GetIntByHash(uint32_t hash, int32_t& out) const
{
    const double* value = Find(hash);
    out = value != nullptr ? SaturateToInt32(*value) : 0;
}

void RDBGameTweaks::GetUIntByHash(uint32_t hash, uint32_t& out) const
{
    const double* value = Find(hash);
    out = value != nullptr ? static_cast<uint32_t>(static_cast<uint64_t>(SaturateToInt64(*value))) : 0u;
}

void RDBGameTweaks::GetBoolByHash(uint32_t hash, bool& out) const
{
    const double* value = Find(hash);
    out = value != nullptr && *value != 0.0;
}

void RDBGameTweaks::GetFloatByHash(uint32_t hash, float& out) const
{
    const double* value = Find(hash);
    out = value != nullptr ? static_cast<float>(*value) : 0.0f;
}
