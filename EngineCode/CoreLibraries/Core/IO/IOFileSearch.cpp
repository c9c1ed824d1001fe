// Directory search: one step at a time over a pattern, literally or under each search path.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFileInternal.h"
#include "EngineCode/CoreLibraries/Core/IO/IOPathCase.h"

#include <dirent.h>
#include <fnmatch.h>

#include <cstring>

namespace
{
// The fnmatch form of a pattern's last component. Only "*" and "?" are wildcards; brackets
// are plain characters, and "*.*" matches every name, with or without a dot.
std::string NamePattern(const char* pattern)
{
    const char* slash = std::strrchr(pattern, '/');
    const std::string component = slash ? slash + 1 : pattern;
    if (component == "*.*")
        return "*";
    std::string result;
    for (char c : component)
    {
        if (c == '[' || c == ']')
            result.push_back('\\');
        result.push_back(c);
    }
    return result;
}

bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}
} // namespace

IOFileSearch::IOFileSearch(const char* pattern, uint32_t openFlags)
{
    Start(pattern, openFlags);
}

IOFileSearch::~IOFileSearch()
{
    Close();
}

bool IOFileSearch::Start(const char* pattern, uint32_t openFlags)
{
    Close();
    m_Pattern[0] = '\0';
    m_Path[0] = '\0';
    if (pattern == nullptr || std::strlen(pattern) >= k_PatternSize)
        return false;
    const std::string normalized = NormalizedPath(pattern);
    std::memcpy(m_Pattern, normalized.c_str(), normalized.size() + 1);
    m_Index = (openFlags & e_IOLiteralPath) ? -3 : -1;
    return true;
}

void IOFileSearch::Close()
{
    if (m_Find != nullptr)
        ::closedir(static_cast<DIR*>(m_Find));
    m_Find = nullptr;
    m_Index = -1;
}

namespace
{
// Opens the folder part of `fullPattern` and leaves that folder's on-disk spelling (with its
// closing "/") in the search's result path.
bool OpenFind(char* resultPath, uint32_t resultSize, void*& find, const std::string& fullPattern)
{
    const size_t slash = fullPattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : fullPattern.substr(0, slash + 1);
    const std::string realFolder = folder.empty() ? folder : ResolvePathCase(folder);
    if (realFolder.size() + 1 > resultSize)
        return false;
    DIR* dir = ::opendir(realFolder.empty() ? "." : realFolder.c_str());
    if (dir == nullptr)
        return false;
    std::memcpy(resultPath, realFolder.c_str(), realFolder.size() + 1);
    find = dir;
    return true;
}
} // namespace

bool IOFile::Search(IOFileSearch& search)
{
    iofile_internal::WarnIfMasterThread("IOFile::Search", nullptr);
    if (search.m_Pattern[0] == '\0')
        return false;
    const std::string namePattern = NamePattern(search.m_Pattern);
    for (;;)
    {
        if (search.m_Find != nullptr)
        {
            DIR* dir = static_cast<DIR*>(search.m_Find);
            while (const dirent* entry = ::readdir(dir))
            {
                if (IsDotEntry(entry->d_name) || ::fnmatch(namePattern.c_str(), entry->d_name, FNM_CASEFOLD) != 0)
                    continue;
                char* nameStart = std::strrchr(search.m_Path, '/');
                nameStart = nameStart ? nameStart + 1 : search.m_Path;
                const size_t nameLength = std::strlen(entry->d_name);
                // A name that does not fit the result path is passed over, never cut.
                if (static_cast<size_t>(nameStart - search.m_Path) + nameLength + 1 > IOFileSearch::k_PathSize)
                    continue;
                std::memcpy(nameStart, entry->d_name, nameLength + 1);
                return true;
            }
            ::closedir(dir);
            search.m_Find = nullptr;
        }

        if (search.m_Index == -2) // the literal search has ended
            return false;
        if (search.m_Index == -3)
        {
            search.m_Index = -2;
            if (!OpenFind(search.m_Path, IOFileSearch::k_PathSize, search.m_Find, search.m_Pattern))
                return false;
            continue;
        }
        // Without search paths the pattern is taken as given, as names are in ResolvePath.
        const uint32_t count = GetPathCount();
        const int32_t slots = count == 0 ? 1 : static_cast<int32_t>(count);
        if (search.m_Index + 1 >= slots)
            return false;
        ++search.m_Index;
        const std::string folder = count == 0 ? std::string() : GetPath(static_cast<uint32_t>(search.m_Index));
        OpenFind(search.m_Path, IOFileSearch::k_PathSize, search.m_Find,
                 NormalizedPath((folder + search.m_Pattern).c_str()));
    }
}
