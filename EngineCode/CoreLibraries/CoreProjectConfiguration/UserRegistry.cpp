#include "EngineCode/CoreLibraries/CoreProjectConfiguration/UserRegistry.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace userregistry
{
namespace
{
bool HasLineEnd(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::string GetFilePath()
{
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        base = config;
    else
    {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return std::string();
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/Pavo/Registry.ini";
}

Sections Parse(const std::string& text)
{
    Sections sections;
    Values* current = nullptr;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            current = &sections[line.substr(1, line.size() - 2)];
            continue;
        }
        const size_t equals = line.find('=');
        if (current == nullptr || equals == std::string::npos || equals == 0)
            continue;
        (*current)[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return sections;
}

std::string Format(const Sections& sections)
{
    std::string text;
    for (const auto& [key, values] : sections)
    {
        text += "[" + key + "]\n";
        for (const auto& [name, value] : values)
            text += name + "=" + value + "\n";
    }
    return text;
}

bool ReadValue(const std::string& key, const std::string& name, std::string& value, size_t capacity)
{
    value.clear();
    const std::string path = GetFilePath();
    if (path.empty())
        return false;
    const Sections sections = Parse(ReadFile(path));
    const auto section = sections.find(key);
    if (section == sections.end())
        return false;
    const auto found = section->second.find(name);
    if (found == section->second.end() || found->second.size() >= capacity)
        return false;
    value = found->second;
    return true;
}

bool WriteValue(const std::string& key, const std::string& name, const std::string& value)
{
    if (HasLineEnd(key) || HasLineEnd(name) || HasLineEnd(value) || key.find(']') != std::string::npos ||
        name.empty() || name.find('=') != std::string::npos || name.front() == '[')
    {
        dbPrintf(dbCODEWARNING, CodeName::ProjectConfig, "Registry value '%s' under '%s' cannot be stored.",
                 name.c_str(), key.c_str());
        return false;
    }
    const std::string path = GetFilePath();
    if (path.empty())
        return false;
    IOFile::CreateDirectory(IOFile::GetFolder(path.c_str()).c_str());
    Sections sections = Parse(ReadFile(path));
    sections[key][name] = value;
    const std::string text = Format(sections);
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace userregistry
