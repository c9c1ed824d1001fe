#pragma once
// A small table of named Variant columns, filled once per logging interval (the network logger's
// "time", "Position", "BytesReceived", ...). Counters that only grow can be logged as the change
// since the previous interval instead of the raw value.
//
// Threads: a plain value without locks. Cost: O(log n) per column set.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <map>
#include <vector>

class DeltaValueTable
{
public:
    // Records one column's value for this interval. The column joins the column list the first
    // time it is set. With `delta`, the logged value is value - previous (Variant subtraction,
    // following the value's kind; a first delta subtracts void, which reads as 0) and the raw
    // value becomes the previous one.
    void SetColumn(const String& name, const Variant& value, bool delta);
    // SetColumn for every entry, in the map's order, each counter as an int32 value.
    void SetColumns(const std::map<String, uint32_t>& counters, bool delta);

    // Columns in order of first use.
    const std::vector<String>& GetColumnNames() const { return m_ColumnNames; }
    // The value logged for a column this interval; void for a column never set.
    const Variant& GetValue(const String& name) const;

private:
    std::vector<String> m_ColumnNames;
    std::map<String, Variant> m_Values;
    std::map<String, Variant> m_Previous;
};
