// Program entry of the client. The staged start-up, the platform object and the frame loop
// arrive with the client shell; until then the program brings up what exists (memory manager,
// log, thread names) and ends through the orderly shutdown.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <clocale>
#include <cstdlib>

namespace
{
// Case mapping follows the character-type locale; numbers never do (dbInit pins LC_NUMERIC).
// An environment that names no usable locale gets C.UTF-8 so that UTF-8 text classifies.
void ChooseLocale()
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        setenv("LC_ALL", "C.UTF-8", 1);
}
} // namespace

int main(int /*argc*/, char** /*argv*/)
{
    // Normally the first allocation has brought the memory manager up long before; in builds
    // that leave the global operators to a sanitizer nothing else would.
    CoreMemoryManager::Initialize();
    ChooseLocale();
    // Crash and signal handlers first, so that everything after is covered; this also turns a
    // crash dump left by the previous run into its "CrashLog.txt".
    InstallErrorHandlers(nullptr);
    Thread::SetCurrentThreadName("Main");
    dbInit(1, false);
    // Level filters and an optional log file ("LogFile=") come from the debug configuration.
    dbLoadConfig("dbDebug.conf");
    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo starting\n");

    // The staged start-up: one scheduled service step per frame through pre-rendering,
    // rendering and post-rendering, rewound newest first at the end. The platform object that
    // will own these stages and fill them arrives with the client shell.
    ServiceManager::StartupStages stages;
    ServiceManager::Schedule<JobManager>(stages.Get(ServiceManager::StartupStages::PreRendering));
    while (!stages.ProcessFrame())
    {
        DeltaTimer::GetInstance().Update();
        FrameProcessJobManager();
        EventTimer::ProcessAll();
        AdvanceCreationTag();
    }
    const int exitCode = 0;
    EventTimer::StopAll();
    // Jobs queued for the frame thread run before the services they may use are closed down.
    JobManager::ProcessEngineJobs(-1);
    stages.Shutdown();
    ExpressionParser::ReleaseScannerValue();

    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo ending with exit code %d\n", exitCode);
    dbShutdown();
    UninstallErrorHandlers();
    // Tears the memory manager down after every static destructor has run.
    CoreMemoryManager::MarkOrderlyEnd();
    return exitCode;
}
