#pragma once
// A statistics file: named values collected per row and appended to "<name>.csv", whose header
// row grows whenever a new column appears. Fields are separated by ";", rows end with a line
// feed; "<name>.csv.old" holds the previous content and is rewritten with every row.
//
// Each WriteRow rewrites the whole file (it is meant for per-interval debug figures, not for
// large data). Names are paths relative to the current directory. One thread at a time.

#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <map>
#include <vector>

class CsvStatsFile
{
public:
    explicit CsvStatsFile(const String& name);

    // Adds the column when it is new. With delta the row gets the difference to the value given
    // last time (Variant subtraction, against void the first time, which leaves a number as it
    // is) and the given value is remembered for next time.
    void SetValue(const String& column, const Variant& value, bool delta);
    // SetValue for each entry, the values as unsigned 32-bit Variants.
    void SetValues(const std::map<String, uint32_t>& values, bool delta);
    // Writes the header (old columns first, this object's new ones at the right), the old rows
    // and the current row, then clears the row. Nothing happens while no column was ever set.
    // False when a file could not be opened or written.
    bool WriteRow();

    const std::vector<String>& GetColumns() const { return m_Columns; }
    String GetFileName() const;
    String GetBackupFileName() const;

private:
    std::vector<String> m_Columns;
    std::map<String, Variant> m_Values;
    std::map<String, Variant> m_PreviousTotals;
    String m_Name;
};
