#include "EngineCode/CoreLibraries/CoreNetwork/Socket.boost/Url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace net
{
namespace
{
bool IsOpenableAddress(const std::string& address)
{
    if (address.empty() || address[0] == '-')
        return false;
    auto startsWithNoCase = [&address](const char* prefix)
    {
        const std::string p(prefix);
        if (address.size() <= p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
        {
            const char c = address[i];
            const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            if (lower != p[i])
                return false;
        }
        return true;
    };
    return startsWithNoCase("http://") || startsWithNoCase("https://");
}
} // namespace

bool OpenURL(const String& address)
{
    std::string text = address.c_str();
    if (!IsOpenableAddress(text))
        return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OpenURL(const Url& address)
{
    return OpenURL(address.ToString());
}
} // namespace net
