#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <algorithm>

namespace
{
using TargetRecord = DistributedValue_c::TargetRecord;

struct Registry
{
    std::map<String, TargetRecord> targets;
    std::vector<DistributedValue_c*> listeners;
    ~Registry();
};

// Set once the registry has been destroyed at exit, so that values destroyed later (statics of
// other translation units) do not touch it.
bool g_RegistryGone = false;

Registry::~Registry()
{
    g_RegistryGone = true;
}

// Built on first use; null after it was destroyed at exit.
Registry* GetRegistry()
{
    if (g_RegistryGone)
        return nullptr;
    static Registry s_Registry;
    return &s_Registry;
}

TargetRecord* FindRecord(const String& name)
{
    Registry* registry = GetRegistry();
    if (registry == nullptr)
        return nullptr;
    auto it = registry->targets.find(name);
    return it != registry->targets.end() ? &it->second : nullptr;
}

const Variant& VoidValue()
{
    static const Variant s_Void;
    return s_Void;
}

void RemoveListener(DistributedValue_c* value)
{
    Registry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    auto& listeners = registry->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), value), listeners.end());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The registry

const Variant& DistributedValue_c::GetDValue(const String& name)
{
    const TargetRecord* record = FindRecord(name);
    if (record == nullptr)
    {
        dbPrintf(dbCODEERROR, CodeName::DistributedValue, "DistributedValue_c::GetDValue() variable '%s' not defined",
                 name.c_str());
        return VoidValue();
    }
    return record->m_Value;
}

void DistributedValue_c::SetDValue(const String& name, const Variant& value)
{
    TargetRecord* record = FindRecord(name);
    if (record == nullptr)
    {
        dbPrintf(dbCODEERROR, CodeName::DistributedValue,
                 "DistributedValue_c::SetDValue() variable '%s' is not defined, changes will be ignored", name.c_str());
        return;
    }
    const Variant* candidate = &value;
    if (record->m_HasMinimum && value < record->m_Minimum)
        candidate = &record->m_Minimum;
    else if (record->m_HasMaximum && value > record->m_Maximum)
        candidate = &record->m_Maximum;
    if (record->m_Value.Equals(*candidate))
        return;
    record->m_Value = *candidate;

    // Observers may bind or release objects (themselves included) while they are notified, so the
    // walk goes over a snapshot and skips any entry that has left the live list meanwhile; an
    // erase never shifts a later observer out of the walk. Records are never erased, so `record`
    // stays valid while slots run.
    const std::vector<DistributedValue_c*> observers = record->m_cObserverList;
    for (DistributedValue_c* observer : observers)
    {
        const auto& live = record->m_cObserverList;
        if (std::find(live.begin(), live.end(), observer) != live.end())
            observer->Notify(record->m_Value, name, record->m_Tag);
    }
    Registry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    const auto listeners = registry->listeners;
    for (auto* listener : listeners)
    {
        const auto& live = registry->listeners;
        if (std::find(live.begin(), live.end(), listener) != live.end())
            listener->Notify(record->m_Value, name, record->m_Tag);
    }
}

bool DistributedValue_c::IsDefined(const String& name)
{
    return FindRecord(name) != nullptr;
}

int32_t DistributedValue_c::GetTag(const String& name)
{
    const TargetRecord* record = FindRecord(name);
    return record != nullptr ? record->m_Tag : k_DefaultTag;
}

void DistributedValue_c::GetLimits(const String& name, Variant* minimum, Variant* maximum)
{
    const TargetRecord* record = FindRecord(name);
    if (record == nullptr)
        return;
    if (record->m_HasMinimum && minimum != nullptr)
        *minimum = record->m_Minimum;
    if (record->m_HasMaximum && maximum != nullptr)
        *maximum = record->m_Maximum;
}

void DistributedValue_c::SetDefault(const String& name, const Variant& value)
{
    if (TargetRecord* record = FindRecord(name))
        record->m_Default = value;
}

const Variant& DistributedValue_c::GetDefault(const String& name)
{
    const TargetRecord* record = FindRecord(name);
    return record != nullptr ? record->m_Default : VoidValue();
}

int32_t DistributedValue_c::GetPresetCount(const String& name)
{
    const TargetRecord* record = FindRecord(name);
    return record != nullptr ? static_cast<int32_t>(record->m_Presets.size()) : 0;
}

const Variant& DistributedValue_c::GetPreset(const String& name, int32_t index)
{
    const TargetRecord* record = FindRecord(name);
    if (record == nullptr || index < 0 || static_cast<size_t>(index) >= record->m_Presets.size())
        return VoidValue();
    return record->m_Presets[static_cast<size_t>(index)];
}

const Variant& DistributedValue_c::GetNamedPreset(const String& name, const String& presetName)
{
    const TargetRecord* record = FindRecord(name);
    if (record == nullptr)
        return VoidValue();
    auto it = record->m_NamedPresets.find(presetName);
    return it != record->m_NamedPresets.end() ? it->second : VoidValue();
}

void DistributedValue_c::SelectPreset(const String& name, int32_t index)
{
    // A copy: the preset lives in the record that SetDValue changes.
    const Variant preset = GetPreset(name, index);
    SetDValue(name, preset);
}

void DistributedValue_c::SelectNamedPreset(const String& name, const String& presetName)
{
    const Variant preset = GetNamedPreset(name, presetName);
    SetDValue(name, preset);
}

void DistributedValue_c::Define(const String& name, const Variant& value, bool saved)
{
    TargetRecord record;
    record.m_Name = name;
    record.m_Value = value;
    record.m_Saved = saved;
    record.m_Tag = 0;
    DefineRecord(record, true);
}

void DistributedValue_c::DefineRecord(const TargetRecord& record, bool overwrite)
{
    if (record.m_Tag < 0 || record.m_Tag > 4)
        return;
    Registry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    auto it = registry->targets.find(record.m_Name);
    if (it == registry->targets.end())
    {
        TargetRecord& inserted = registry->targets.emplace(record.m_Name, record).first->second;
        // Objects are bound through Register only; pointers carried in from elsewhere (a list
        // copy, say) would dangle.
        inserted.m_cObserverList.clear();
        return;
    }
    if (!overwrite)
        return;
    TargetRecord& existing = it->second;
    existing.m_Saved = record.m_Saved;
    existing.m_HasMinimum = record.m_HasMinimum;
    existing.m_HasMaximum = record.m_HasMaximum;
    existing.m_Minimum = record.m_Minimum;
    existing.m_Maximum = record.m_Maximum;
    existing.m_Value = record.m_Value;
    existing.m_Tag = record.m_Tag;
}

void DistributedValue_c::AddPreset(const String& name, const Variant& value, const String& presetName)
{
    TargetRecord* record = FindRecord(name);
    if (record == nullptr)
        return;
    record->m_Presets.push_back(value);
    if (!presetName.IsEmpty())
        record->m_NamedPresets[presetName] = value;
}

void DistributedValue_c::ListValues(std::vector<TargetRecord>& out, int32_t tag, bool clearFirst)
{
    if (clearFirst)
        out.clear();
    Registry* registry = GetRegistry();
    if (registry == nullptr)
        return;
    for (const auto& [name, record] : registry->targets)
        if (tag == k_AllTags || record.m_Tag == tag)
            out.push_back(record);
}

// ---------------------------------------------------------------------------------------------
// Bound objects

DistributedValue_c::DistributedValue_c(const String& name) : m_Name(name)
{
    if (!m_Name.IsEmpty())
        Register(m_Name);
}

DistributedValue_c::DistributedValue_c(const DistributedValue_c& other) : m_Name(other.m_Name)
{
    if (!m_Name.IsEmpty())
        Register(m_Name);
    if (other.m_ListensToAll)
        ListenToAll();
}

DistributedValue_c& DistributedValue_c::operator=(const DistributedValue_c& other)
{
    // Read before UnregisterAll, which clears this object's flag (the source may be this).
    const String name = other.m_Name;
    const bool listens = other.m_ListensToAll;
    UnregisterAll();
    m_Name = name;
    if (!m_Name.IsEmpty())
        Register(m_Name);
    if (listens)
        ListenToAll();
    return *this;
}

DistributedValue_c::~DistributedValue_c()
{
    UnregisterAll();
}

void DistributedValue_c::SetName(const String& name)
{
    if (!m_Name.IsEmpty())
        Unregister(m_Name);
    m_Name = name;
    if (!m_Name.IsEmpty())
        Register(m_Name);
}

const Variant& DistributedValue_c::GetValue() const
{
    return m_Name.IsEmpty() ? m_LocalValue : GetDValue(m_Name);
}

void DistributedValue_c::SetValue(const Variant& value)
{
    if (!m_Name.IsEmpty())
    {
        SetDValue(m_Name, value);
        return;
    }
    if (m_LocalValue.Equals(value))
        return;
    m_LocalValue = value;
    Notify(m_LocalValue, String(), k_DefaultTag);
}

void DistributedValue_c::ListenToAll()
{
    Registry* registry = GetRegistry();
    if (registry == nullptr || m_ListensToAll)
        return;
    registry->listeners.push_back(this);
    m_ListensToAll = true;
}

void DistributedValue_c::StopListeningToAll()
{
    if (!m_ListensToAll)
        return;
    RemoveListener(this);
    m_ListensToAll = false;
}

void DistributedValue_c::Register(const String& name)
{
    Registry* registry = GetRegistry();
    if (registry == nullptr || !m_BoundNames.insert(name).second)
        return;
    auto it = registry->targets.find(name);
    if (it == registry->targets.end())
    {
        it = registry->targets.emplace(name, TargetRecord()).first;
        it->second.m_Name = name;
    }
    it->second.m_cObserverList.push_back(this);
}

void DistributedValue_c::Unregister(const String& name)
{
    auto bound = m_BoundNames.find(name);
    if (bound == m_BoundNames.end())
        return;
    Registry* registry = GetRegistry();
    if (registry != nullptr)
    {
        auto j = registry->targets.find(name);
        if (j == registry->targets.end())
        {
            HandleAssert("j != s_pcTargetMap->end()", __FILE__, __LINE__, e_AssertSilent);
            dbPrintf(dbCODEERROR, CodeName::DistributedValue, "Could not find target '%s' in target map!\n",
                     name.c_str());
        }
        else
        {
            auto& observers = j->second.m_cObserverList;
            auto k = std::find(observers.begin(), observers.end(), this);
            if (k == observers.end())
            {
                HandleAssert("k != (*j).second.m_cObserverList.end()", __FILE__, __LINE__, e_AssertSilent);
                dbPrintf(dbCODEERROR, CodeName::DistributedValue, "Could not find target '%s' in target list!\n",
                         name.c_str());
            }
            else
            {
                observers.erase(k);
            }
        }
    }
    m_BoundNames.erase(bound);
}

void DistributedValue_c::UnregisterAll()
{
    while (!m_BoundNames.empty())
        Unregister(*m_BoundNames.begin());
    StopListeningToAll();
}
