#include "EngineCode/CoreLibraries/Core/Utils/StatisticsCSV.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{
std::vector<String> SplitFields(std::string_view line)
{
    std::vector<String> fields;
    if (line.empty())
        return fields;
    size_t begin = 0;
    for (;;)
    {
        const size_t end = line.find(';', begin);
        fields.emplace_back(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos)
            return fields;
        begin = end + 1;
    }
}

bool ReadAll(IOFile& file, std::string& out)
{
    const uint64_t size = file.GetSize();
    out.assign(static_cast<size_t>(size), '\0');
    if (!file.Seek(0, 0))
        return false;
    return size == 0 || file.Read(out.data(), size) == size;
}

bool WriteText(IOFile& file, std::string_view text)
{
    return text.empty() || file.Write(text.data(), text.size()) == text.size();
}
} // namespace

CsvStatsFile::CsvStatsFile(const String& name) : m_Name(name) {}

String CsvStatsFile::GetFileName() const
{
    return String::MakeFormatted("%s.csv", m_Name.c_str());
}

String CsvStatsFile::GetBackupFileName() const
{
    return String::MakeFormatted("%s.csv.old", m_Name.c_str());
}

void CsvStatsFile::SetValue(const String& column, const Variant& value, bool delta)
{
    if (std::find(m_Columns.begin(), m_Columns.end(), column) == m_Columns.end())
        m_Columns.push_back(column);
    if (!delta)
    {
        m_Values[column] = value;
        return;
    }
    // The first time the previous total is void, which subtracts as zero from a number.
    Variant& previous = m_PreviousTotals[column];
    m_Values[column] = value - previous;
    previous = value;
}

void CsvStatsFile::SetValues(const std::map<String, uint32_t>& values, bool delta)
{
    for (const auto& [column, value] : values)
        SetValue(column, Variant(value), delta);
}

bool CsvStatsFile::WriteRow()
{
    if (m_Columns.empty())
        return true;

    const String fileName = GetFileName();
    const String backupName = GetBackupFileName();
    IOFile backup;
    if (!backup.Open(backupName.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath))
        return false;

    IOFile data;
    std::vector<String> columns;
    std::string old;
    bool ok = true;
    if (IOFile::Exists(fileName.c_str(), e_IOLiteralPath))
    {
        if (!data.Open(fileName.c_str(), e_IORead | e_IOWrite | e_IOLiteralPath) || !ReadAll(data, old))
            return false;
        ok = WriteText(backup, old);
        const size_t headerEnd = old.find('\n');
        columns = SplitFields(std::string_view(old).substr(0, headerEnd));
        for (const String& column : m_Columns)
        {
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
        }
        data.Seek(0, 0);
    }
    else
    {
        if (!data.Open(fileName.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath))
            return false;
        columns = m_Columns;
    }

    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        if (i != 0)
            text += ';';
        text += columns[i].GetStdString();
    }
    text += '\n';

    // The old rows, without the old header and without empty lines.
    const size_t firstRow = old.find('\n');
    if (firstRow != std::string::npos)
    {
        std::string_view rest = std::string_view(old).substr(firstRow + 1);
        while (!rest.empty())
        {
            const size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            if (!line.empty())
            {
                text.append(line);
                text += '\n';
            }
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
    }

    static const String s_Missing = Variant().ToString();
    for (size_t i = 0; i < columns.size(); ++i)
    {
        if (i != 0)
            text += ';';
        auto value = m_Values.find(columns[i]);
        text += (value == m_Values.end() ? s_Missing : value->second.ToString()).GetStdString();
    }
    text += '\n';

    ok = WriteText(data, text) && ok;
    // The new content is never shorter than the old except for dropped empty lines; cut what is
    // left behind so no stale bytes follow the last row.
    ok = data.SetSize(text.size()) && ok;
    m_Values.clear();
    ok = data.Close() && ok;
    ok = backup.Close() && ok;
    return ok;
}
