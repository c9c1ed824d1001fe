// The engine's search-path list and the resolution of engine names through it.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFileInternal.h"
#include "EngineCode/CoreLibraries/Core/IO/IOPathCase.h"

#include <strings.h>

#include <cstring>
#include <vector>

namespace
{
constexpr size_t k_MaxSearchPathLength = 300;
constexpr size_t k_MaxSearchedNameLength = 700;
constexpr size_t k_MaxLiteralNameLength = 1024;

struct SearchPaths
{
    // Filled at start-up and read afterwards from any thread; the lock keeps late changes safe.
    Mutex lock;
    std::vector<std::string> entries;
};

SearchPaths& GetSearchPaths()
{
    static SearchPaths* paths = new SearchPaths; // outlives every static destructor that may open files
    return *paths;
}

bool StoreResult(char* destination, uint32_t destinationSize, const std::string& path)
{
    if (path.size() + 1 > destinationSize)
        return false;
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return true;
}

bool AddOrInsert(const char* folder, size_t index)
{
    if (folder == nullptr || folder[0] == '\0' || std::strlen(folder) >= k_MaxSearchPathLength)
        return false;
    std::string entry = folder;
    if (entry.back() != '/' && entry.back() != '\\')
        entry.push_back('/');
    // A leading pair of separators (a network-style root) survives; every other run collapses.
    entry = NormalizedPath(entry.c_str());

    SearchPaths& paths = GetSearchPaths();
    ScopedLock guard(paths.lock);
    for (const std::string& existing : paths.entries)
    {
        if (::strcasecmp(existing.c_str(), entry.c_str()) == 0)
            return false;
    }
    if (index > paths.entries.size())
        index = paths.entries.size();
    paths.entries.insert(paths.entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    return true;
}

// Literal resolution: the normalised name; it must exist unless the caller will create it.
bool ResolveLiteral(char* destination, uint32_t destinationSize, const char* name, uint32_t openFlags)
{
    const size_t length = std::strlen(name);
    if (length >= destinationSize || length >= k_MaxLiteralNameLength)
        return false;
    const std::string normalized = NormalizedPath(name);
    if (openFlags & e_IOWrite)
    {
        const std::string parent = iofile_internal::ParentOf(normalized);
        if (!parent.empty())
            IOFile::CreateDirectory(parent.c_str());
        return StoreResult(destination, destinationSize, ResolvePathCase(normalized));
    }
    const std::string real = ResolvePathCase(normalized);
    return IOFile::PathExists(real.c_str()) && StoreResult(destination, destinationSize, real);
}
} // namespace

bool IOFile::AddPath(const char* folder)
{
    return AddOrInsert(folder, SIZE_MAX);
}

bool IOFile::InsertPath(const char* folder, uint32_t index)
{
    return AddOrInsert(folder, index);
}

void IOFile::ClearPaths()
{
    SearchPaths& paths = GetSearchPaths();
    ScopedLock guard(paths.lock);
    paths.entries.clear();
}

uint32_t IOFile::GetPathCount()
{
    SearchPaths& paths = GetSearchPaths();
    ScopedLock guard(paths.lock);
    return static_cast<uint32_t>(paths.entries.size());
}

std::string IOFile::GetPath(uint32_t index)
{
    SearchPaths& paths = GetSearchPaths();
    ScopedLock guard(paths.lock);
    return index < paths.entries.size() ? paths.entries[index] : std::string();
}

bool IOFile::ResolvePath(char* destination, uint32_t destinationSize, const char* name, uint32_t openFlags)
{
    if (destination == nullptr || name == nullptr || name[0] == '\0' || destinationSize == 0)
        return false;
    std::vector<std::string> searchPaths;
    {
        SearchPaths& paths = GetSearchPaths();
        ScopedLock guard(paths.lock);
        searchPaths = paths.entries;
    }
    if ((openFlags & e_IOLiteralPath) || searchPaths.empty())
        return ResolveLiteral(destination, destinationSize, name, openFlags);
    if (std::strlen(name) >= k_MaxSearchedNameLength)
        return false;

    std::string best;
    int64_t bestTime = 0;
    for (const std::string& folder : searchPaths)
    {
        const std::string candidate = ResolvePathCase(NormalizedPath((folder + name).c_str()));
        if (candidate.size() + 3 > destinationSize || !PathExists(candidate.c_str()))
            continue;
        if (!(openFlags & e_IOPickNewest))
            return StoreResult(destination, destinationSize, candidate);
        const int64_t modified = GetModificationTime(candidate.c_str());
        if (best.empty() || modified > bestTime)
        {
            best = candidate;
            bestTime = modified;
        }
    }
    if (!best.empty())
        return StoreResult(destination, destinationSize, best);

    if (!(openFlags & e_IOWrite))
        return ResolveLiteral(destination, destinationSize, name, openFlags | e_IOLiteralPath);
    const std::string normalized = NormalizedPath(name);
    if (normalized.size() + 3 > destinationSize)
        return false;
    const std::string parent = iofile_internal::ParentOf(normalized);
    if (!parent.empty())
        CreateDirectory(parent.c_str());
    return StoreResult(destination, destinationSize, ResolvePathCase(normalized));
}

bool IOFile::Exists(const char* name, uint32_t openFlags)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    if (openFlags & e_IOLiteralPath)
        return std::strlen(name) < 1020 && PathExists(NormalizedPath(name).c_str());
    char resolved[k_MaxLiteralNameLength];
    return ResolvePath(resolved, sizeof(resolved), name, openFlags & ~uint32_t(e_IOWrite));
}
