#include "EngineCode/CoreLibraries/Core/Utils/DeltaValueTable.h"

#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <algorithm>

void DeltaValueTable::SetColumn(const String& name, const Variant& value, bool delta)
{
    if (std::find(m_ColumnNames.begin(), m_ColumnNames.end(), name) == m_ColumnNames.end())
        m_ColumnNames.push_back(name);
    if (!delta)
    {
        m_Values[name] = value;
        return;
    }
    Variant& previous = m_Previous[name];
    m_Values[name] = value - previous;
    previous = value;
}

void DeltaValueTable::SetColumns(const std::map<String, uint32_t>& counters, bool delta)
{
    for (const auto& [name, counter] : counters)
        SetColumn(name, Variant(counter), delta);
}

const Variant& DeltaValueTable::GetValue(const String& name) const
{
    static const Variant s_Void;
    auto it = m_Values.find(name);
    return it != m_Values.end() ? it->second : s_Void;
}
