#include "EngineCode/CoreLibraries/Core/IO/IOPathComponents.h"

#include <cstring>
#include <string>

namespace
{
void CopyField(char* field, const std::string& text)
{
    const size_t length = text.size() < PathComponents::k_FieldSize ? text.size() : PathComponents::k_FieldSize - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// Backslashes become "/", leading and trailing separators go; separators only give "/".
std::string TidyFolder(const char* folder, bool* rooted)
{
    std::string text = folder ? folder : "";
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
    }
    if (rooted)
        *rooted = !text.empty() && text[0] == '/';
    const size_t first = text.find_first_not_of('/');
    if (first == std::string::npos)
        return text.empty() ? text : std::string("/");
    const size_t last = text.find_last_not_of('/');
    return text.substr(first, last - first + 1);
}

std::string TidyDrive(const char* drive)
{
    std::string text = drive ? drive : "";
    const size_t colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(0, colon);
}

std::string TidyExtension(const char* extension)
{
    const char* text = extension ? extension : "";
    return text[0] == '.' ? text + 1 : text;
}
} // namespace

void PathComponents::Set(const char* path)
{
    std::string text = path ? path : "";
    if (text.size() >= k_FieldSize)
        text.resize(k_FieldSize - 1);
    CopyField(m_FullPath, text);

    // Folder: up to the last separator; the name's extension starts at its last dot.
    const size_t split = text.find_last_of("/\\");
    const std::string folder = split == std::string::npos ? std::string() : text.substr(0, split + 1);
    const std::string file = split == std::string::npos ? text : text.substr(split + 1);
    const size_t dot = file.rfind('.');
    m_Drive[0] = '\0';
    CopyField(m_Folder, TidyFolder(folder.c_str(), &m_Rooted));
    CopyField(m_Name, dot == std::string::npos ? file : file.substr(0, dot));
    CopyField(m_Extension, dot == std::string::npos ? std::string() : file.substr(dot + 1));
}

void PathComponents::SetFolder(const char* folder)
{
    CopyField(m_Folder, TidyFolder(folder, &m_Rooted));
    Rebuild();
}

void PathComponents::SetDrive(const char* drive)
{
    CopyField(m_Drive, TidyDrive(drive));
    Rebuild();
}

void PathComponents::SetName(const char* name)
{
    CopyField(m_Name, name ? name : "");
    Rebuild();
}

void PathComponents::SetExtension(const char* extension)
{
    CopyField(m_Extension, TidyExtension(extension));
    Rebuild();
}

void PathComponents::SetNameOnly(const char* name)
{
    CopyField(m_Name, name ? name : "");
    m_Extension[0] = '\0';
    Rebuild();
}

void PathComponents::Rebuild()
{
    std::string path;
    if (m_Drive[0] != '\0')
        path += std::string(m_Drive) + ":";
    const bool onlyRoot = std::strcmp(m_Folder, "/") == 0;
    if (m_Rooted || onlyRoot)
        path += "/";
    if (m_Folder[0] != '\0' && !onlyRoot)
        path += std::string(m_Folder) + "/";
    path += m_Name;
    if (m_Extension[0] != '\0')
        path += std::string(".") + m_Extension;
    CopyField(m_FullPath, path);
}
