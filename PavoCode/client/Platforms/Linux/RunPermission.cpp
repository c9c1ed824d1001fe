#include "PavoCode/client/Platforms/Linux/RunPermission.h"

#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"

#include <SDL.h>

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace linuxplatform
{
namespace
{
void DefaultErrorBox(const char* caption, const char* text)
{
    watchdog::SetWaiting(true);
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    watchdog::SetWaiting(false);
    if (shown != 0)
        dbPrintf(dbCODEERROR, CodeName::Main, "%s: %s", caption, text);
}

void DefaultLockSleep(uint32_t milliseconds)
{
    timespec time{time_t(milliseconds / 1000u), long(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&time, &time) != 0 && errno == EINTR)
    {
    }
}

ErrorBoxFunction g_ErrorBox = &DefaultErrorBox;
LockSleepFunction g_LockSleep = &DefaultLockSleep;
int g_LockDescriptor = -1;

// One try: the file opened (created when absent) close-on-exec and locked without waiting.
int TryLock(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return -1;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}
} // namespace

void SetErrorBoxFunction(ErrorBoxFunction function)
{
    g_ErrorBox = function != nullptr ? function : &DefaultErrorBox;
}

void ShowErrorBox(const char* caption, const char* text)
{
    g_ErrorBox(caption, text);
}

void SetLockSleepFunction(LockSleepFunction function)
{
    g_LockSleep = function != nullptr ? function : &DefaultLockSleep;
}

bool TakeInstallLock(const std::string& path)
{
    if (g_LockDescriptor >= 0)
        return true;
    for (int32_t attempt = 1; attempt <= k_InstallLockTries; ++attempt)
    {
        const int descriptor = TryLock(path);
        if (descriptor >= 0)
        {
            g_LockDescriptor = descriptor;
            return true;
        }
        dbPrintf(dbCODEWARNING, CodeName::Main, "Failed to lock Lock2.txt, try %d", attempt);
        // A player waiting for the lock is not a hang.
        watchdog::SetWaiting(true);
        g_LockSleep(k_InstallLockRetryMs);
        watchdog::SetWaiting(false);
    }
    ShowErrorBox("Pavo Tovikins",
                 "This install of the Pavo Tovikins client is already running.\n\nPavo Tovikins client only supports "
                 "running multiple sessions from different installation folders.\n");
    return false;
}

bool TakeInstallLockIfPatched()
{
    if (UniversalConfig_t::GetString("HttpPatchAddr", "").empty())
        return true;
    return TakeInstallLock(k_InstallLockFileName);
}

int GetInstallLockDescriptor()
{
    return g_LockDescriptor;
}

void ReleaseInstallLockForTesting()
{
    if (g_LockDescriptor >= 0)
        ::close(g_LockDescriptor);
    g_LockDescriptor = -1;
}

void IsVistaOrLater()
{
    if (Platform_c* platform = Platform_c::GetInstance())
        platform->SetFlags(LinuxPlatform_c::e_FlagNewOSVersion);
}

bool AllowedToRun()
{
    return true;
}

bool CheckOperatingSystemPermissions()
{
    IsVistaOrLater();
    // Older systems would refuse remote sessions here; every system counts as current on this
    // platform, so that refusal never applies.
    return AllowedToRun();
}
} // namespace linuxplatform
