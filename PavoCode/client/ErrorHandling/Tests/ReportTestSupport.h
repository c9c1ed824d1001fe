#pragma once
// Reading back what a report received: the value elements appended to its body.

#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"

#include <string>
#include <utility>
#include <vector>

namespace errorhandlingtest
{
// A started report whose body so far is remembered, so that only what is added later is read.
class ReportProbe
{
public:
    ReportProbe() : m_Report(4096, 4096, 4096, 256)
    {
        m_Report.Start("test", nullptr, "Test", nullptr);
        m_Start = m_Report.GetDetails().m_Length;
    }
    HTTPSubmit_c& Report() { return m_Report; }
    std::string Added() const
    {
        const HTTPSubmit_c::Part& details = m_Report.GetDetails();
        return std::string(details.m_Data + m_Start, details.m_Length - m_Start);
    }
    std::string Attachments() const
    {
        const HTTPSubmit_c::Part& part = m_Report.GetAttachments();
        return std::string(part.m_Data, part.m_Length);
    }
    // The (name, text) pairs of the value elements added, in order ("\r\n<name>text</name>\r\n").
    std::vector<std::pair<std::string, std::string>> Fields() const
    {
        std::vector<std::pair<std::string, std::string>> fields;
        const std::string text = Added();
        size_t at = 0;
        while ((at = text.find("\r\n<", at)) != std::string::npos)
        {
            const size_t nameEnd = text.find('>', at + 3);
            if (nameEnd == std::string::npos)
                break;
            const std::string name = text.substr(at + 3, nameEnd - at - 3);
            const std::string closing = "</" + name + ">\r\n";
            const size_t end = text.find(closing, nameEnd + 1);
            if (end == std::string::npos || name.find('/') != std::string::npos)
            {
                at = nameEnd;
                continue;
            }
            fields.emplace_back(name, text.substr(nameEnd + 1, end - nameEnd - 1));
            at = end + closing.size() - 2;
        }
        return fields;
    }
    std::vector<std::string> FieldNames() const
    {
        std::vector<std::string> names;
        for (const auto& field : Fields())
            names.push_back(field.first);
        return names;
    }
    std::string Field(const std::string& name) const
    {
        for (const auto& field : Fields())
            if (field.first == name)
                return field.second;
        return "<missing>";
    }

private:
    HTTPSubmit_c m_Report;
    uint32_t m_Start = 0;
};
} // namespace errorhandlingtest
