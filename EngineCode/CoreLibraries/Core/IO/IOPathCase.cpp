#include "EngineCode/CoreLibraries/Core/IO/IOPathCase.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <unordered_map>

namespace
{
constexpr size_t k_MaxCachedFolders = 1024;

std::string FoldCase(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

struct Listing
{
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    // Folded name -> the name on disk (the smallest in byte order among case variants).
    std::unordered_map<std::string, std::string> names;
};

struct CaseCache
{
    Mutex lock;
    std::map<std::string, Listing> folders;
};

CaseCache& GetCache()
{
    // Never destroyed: files may still be opened while static destructors run at exit.
    static CaseCache* cache = new CaseCache;
    return *cache;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A folder whose modification time is within this of the moment it was listed may change again
// without its time moving (the file system's clock is coarse), so such a listing is not kept.
bool IsSettled(const timespec& modified)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return modified.tv_sec + 2 < now.tv_sec;
}

// The on-disk name in `folder` that equals `name` ignoring case, or "" when none. Called with
// the cache lock held.
std::string FindInFolder(CaseCache& cache, const std::string& folder, const std::string& name)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    const std::string folded = FoldCase(name);
    auto cached = cache.folders.find(folder);
    if (cached != cache.folders.end() && cached->second.device == info.st_dev && cached->second.inode == info.st_ino &&
        SameTime(cached->second.modified, info.st_mtim))
    {
        auto hit = cached->second.names.find(folded);
        return hit == cached->second.names.end() ? std::string() : hit->second;
    }

    Listing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.modified = info.st_mtim;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return {};
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        auto [slot, inserted] = listing.names.emplace(FoldCase(entryName), entryName);
        if (!inserted && entryName < slot->second)
            slot->second = entryName;
    }
    ::closedir(dir);
    auto hit = listing.names.find(folded);
    std::string result = hit == listing.names.end() ? std::string() : hit->second;
    if (IsSettled(listing.modified))
    {
        if (cache.folders.size() >= k_MaxCachedFolders)
            cache.folders.clear();
        cache.folders[folder] = std::move(listing);
    }
    else if (cached != cache.folders.end())
        cache.folders.erase(cached);
    return result;
}
} // namespace

std::string ResolvePathCase(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::lstat(path.c_str(), &info) == 0)
        return path;

    size_t position = 0;
    std::string result;
    while (position < path.size() && path[position] == '/')
        result.push_back(path[position++]);

    CaseCache& cache = GetCache();
    ScopedLock guard(cache.lock);
    while (position < path.size())
    {
        size_t end = path.find('/', position);
        if (end == std::string::npos)
            end = path.size();
        const std::string component = path.substr(position, end - position);
        const std::string folder = result.empty() ? std::string(".") : result;
        std::string candidate = result + component;
        if (component != "." && component != ".." && ::lstat(candidate.c_str(), &info) != 0)
        {
            const std::string onDisk = FindInFolder(cache, folder, component);
            if (onDisk.empty())
                return result + path.substr(position);
            candidate = result + onDisk;
        }
        result = candidate;
        if (end < path.size())
            result.push_back('/');
        position = end + 1;
    }
    return result;
}

void ClearPathCaseCache()
{
    CaseCache& cache = GetCache();
    ScopedLock guard(cache.lock);
    cache.folders.clear();
}
