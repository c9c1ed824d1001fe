#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"

// The watcher thread is not part of this build: registration, contact and waiting marks have
// nobody to report to.
namespace watchdog
{
void RegisterCurrentThread(const char*) {}

void Pulse() {}

void SetWaiting(bool) {}
} // namespace watchdog
