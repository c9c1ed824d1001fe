// The user's special folders, from the XDG base and user directories.

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace
{
struct SubPathState
{
    Mutex lock;
    // Until the platform object sets the program's own ("\\Orvell\\Project\\" normalised).
    std::string subPath = "Orvell/Project";
};

SubPathState& GetSubPathState()
{
    static SubPathState* state = new SubPathState;
    return *state;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// An XDG base directory: the variable when it holds an absolute path, else home + fallback.
std::string BaseFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return NormalizedPath(value);
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : NormalizedPath((home + "/" + fallback).c_str());
}

// XDG_PICTURES_DIR from user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path.
std::string PicturesFolder()
{
    const std::string home = HomeFolder();
    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    if (!config.empty())
    {
        std::ifstream file(config + "/user-dirs.dirs");
        std::string line;
        while (std::getline(file, line))
        {
            static const std::string k_Key = "XDG_PICTURES_DIR=\"";
            if (line.compare(0, k_Key.size(), k_Key) != 0)
                continue;
            const size_t close = line.find('"', k_Key.size());
            if (close == std::string::npos)
                break;
            std::string value = line.substr(k_Key.size(), close - k_Key.size());
            if (value.compare(0, 5, "$HOME") == 0 && !home.empty())
                value = home + value.substr(5);
            if (!value.empty() && value[0] == '/')
                return NormalizedPath(value.c_str());
            break;
        }
    }
    return home.empty() ? std::string() : home + "/Pictures";
}

std::string WithSubPath(std::string folder)
{
    if (folder.empty())
        return folder;
    std::string subPath;
    {
        SubPathState& state = GetSubPathState();
        ScopedLock guard(state.lock);
        subPath = state.subPath;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!subPath.empty())
        folder += "/" + subPath;
    IOFile::CreateDirectory(folder.c_str());
    return folder;
}
} // namespace

void IOFile::SetDocumentsSubPath(const char* subPath)
{
    std::string text = NormalizedPath(subPath);
    while (!text.empty() && text.front() == '/')
        text.erase(0, 1);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    SubPathState& state = GetSubPathState();
    ScopedLock guard(state.lock);
    state.subPath = text;
}

std::string IOFile::DocumentsDir()
{
    return WithSubPath(BaseFolder("XDG_DATA_HOME", ".local/share"));
}

std::string IOFile::CacheDir()
{
    return DocumentsDir();
}

std::string IOFile::PicturesDir()
{
    return WithSubPath(PicturesFolder());
}

std::string IOFile::ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}
