#pragma once
// Whether this client may run here, checked by the first pre-rendering step before any window
// exists: one client per installation folder when the installation is patched (the setting
// "HttpPatchAddr" is set), and the operating system's own refusals.
//
// The installation lock is an exclusive, non-blocking flock on "Lock2.txt" in the installation
// folder (the current directory), opened close-on-exec so a restart by exec lets the new image
// take it again. The descriptor is held until the process ends; the kernel drops the lock with
// it. The file itself stays: removing it on exit would let a newcomer lock a fresh file while a
// waiter still holds the old one, and two clients would run.
//
// Remote sessions and parental controls have no counterpart on this platform: the version test
// marks the system as current, so only the parental-control check applies, and it allows.
//
// Threads: the start-up thread. Each failed lock try sleeps (1 s by default) on that thread, and
// the error box blocks it until the player closes it.

#include <cstdint>
#include <string>

namespace linuxplatform
{
// The box shown for a refusal (modal, no owner, error icon). Tests install their own; null
// restores the default, which shows an SDL message box and, when no display can show one, logs
// the caption and text instead (level CODEERROR, category "Main"). The watchdog is told that the
// thread waits while the box is open.
using ErrorBoxFunction = void (*)(const char* caption, const char* text);
void SetErrorBoxFunction(ErrorBoxFunction function);
void ShowErrorBox(const char* caption, const char* text);

// The sleep between lock tries; null restores the real one.
using LockSleepFunction = void (*)(uint32_t milliseconds);
void SetLockSleepFunction(LockSleepFunction function);

inline constexpr int32_t k_InstallLockTries = 10;
inline constexpr uint32_t k_InstallLockRetryMs = 1000;
inline constexpr const char* k_InstallLockFileName = "Lock2.txt";

// Tries to lock `path` up to ten times; after each failed try logs "Failed to lock Lock2.txt,
// try %d" (CODEWARNING, "Main") and sleeps 1000 ms. After the tenth it shows the
// already-running box and answers false. On success the descriptor is kept (a second call while
// held answers true at once).
bool TakeInstallLock(const std::string& path);
// Takes the lock on "Lock2.txt" in the current directory when "HttpPatchAddr" is not empty;
// true when the setting is empty or the lock was taken.
bool TakeInstallLockIfPatched();
// The held descriptor, or -1.
int GetInstallLockDescriptor();
// Closes the held descriptor (tests; the program never releases the lock).
void ReleaseInstallLockForTesting();

// Sets the platform's "current operating system" flag (0x10000); on this platform every system
// counts as current. Without a platform it does nothing.
void IsVistaOrLater();
// No parental-control service exists on this platform: always allowed.
bool AllowedToRun();

// The operating-system part of the first pre-rendering step (it runs after the installation lock
// and Steam), in order: the version test, the remote-session refusal (skipped for current
// systems) and the parental-control check. False when a check refused.
bool CheckOperatingSystemPermissions();
} // namespace linuxplatform
