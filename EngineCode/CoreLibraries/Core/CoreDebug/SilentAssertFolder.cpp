#include "EngineCode/CoreLibraries/Core/CoreDebug/SilentAssertFolder.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/BugReport.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t k_MaxUserNameLength = 128;

bool IsAbsolute(const char* path)
{
    return path != nullptr && path[0] == '/';
}

// The home directory from the password database when $HOME is not usable.
std::string HomeFromPasswordDatabase()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry;
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr)
        return std::string();
    return IsAbsolute(result->pw_dir) ? std::string(result->pw_dir) : std::string();
}

void Refuse(const std::string& path, const char* why)
{
    dbPrintf(dbCODEERROR, CodeName::BugReport, "Silent assert folder %s refused: %s.\n", path.c_str(), why);
}

// Creates one level with mode 0700; an existing entry is left for the caller to judge.
bool MakeLevel(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    dbPrintf(dbCODEERROR, CodeName::BugReport, "Could not create %s: %s.\n", path.c_str(), strerror(errno));
    return false;
}

// The final directory must be ours: a real directory (lstat does not follow a planted link)
// owned by the effective user. Its permissions are then narrowed through a descriptor opened
// without following links, so a swap between the check and the change cannot redirect it.
bool AcceptFolder(const std::string& path)
{
    struct stat seen;
    if (lstat(path.c_str(), &seen) != 0)
    {
        Refuse(path, strerror(errno));
        return false;
    }
    if (S_ISLNK(seen.st_mode))
    {
        Refuse(path, "it is a symbolic link");
        return false;
    }
    if (!S_ISDIR(seen.st_mode))
    {
        Refuse(path, "it is not a directory");
        return false;
    }
    if (seen.st_uid != geteuid())
    {
        Refuse(path, "it belongs to another user");
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        Refuse(path, strerror(errno));
        return false;
    }
    struct stat opened;
    bool ok = fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino;
    if (!ok)
        Refuse(path, "it changed while it was checked");
    else if ((opened.st_mode & 077) != 0 && fchmod(fd, opened.st_mode & 0700) != 0)
    {
        Refuse(path, strerror(errno));
        ok = false;
    }
    close(fd);
    return ok;
}
} // namespace

std::string SanitizeSilentAssertUserName(std::string_view userName)
{
    std::string name;
    for (char c : userName.substr(0, k_MaxUserNameLength))
    {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        name += kept ? c : '_';
    }
    return name.empty() ? std::string("_") : name;
}

std::string MakeSilentAssertFolderPath(const char* xdgStateHome, const char* home, std::string_view userName)
{
    std::string base;
    if (IsAbsolute(xdgStateHome))
        base = xdgStateHome;
    else if (IsAbsolute(home))
        base = std::string(home) + "/.local/state";
    else
        return std::string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base == "/")
        base.clear();
    return base + "/Pavo/silentasserts-" + SanitizeSilentAssertUserName(userName);
}

std::string PrepareSilentAssertFolder(const char* userName)
{
    const char* home = std::getenv("HOME");
    std::string fallbackHome;
    if (!IsAbsolute(home))
    {
        fallbackHome = HomeFromPasswordDatabase();
        home = fallbackHome.c_str();
    }
    const std::string path = MakeSilentAssertFolderPath(std::getenv("XDG_STATE_HOME"), home,
                                                        userName != nullptr ? userName : GetBugReportUserName());
    if (path.empty())
    {
        dbPrintf(dbCODEERROR, CodeName::BugReport, "%s", "No home directory for the silent assert folder.\n");
        return std::string();
    }
    // Every missing level on the way is created private; levels that exist stay as they are.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    {
        if (!MakeLevel(path.substr(0, slash)))
            return std::string();
    }
    if (!MakeLevel(path) || !AcceptFolder(path))
        return std::string();
    return path;
}
