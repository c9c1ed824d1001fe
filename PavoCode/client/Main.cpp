// Program entry of the client: brings the process up, creates the platform object (which sets
// up the documents folder, the search paths, the client log, the log filters and the universe
// configuration), hands it the command line, lets it fill its start-up lists and run them, and
// ends through the orderly shutdown.

#include "PavoCode/client/Platforms/ClientPlatform.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/ObjectPoolBase.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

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

int main(int argc, char** argv)
{
    // Normally the first allocation has brought the memory manager up long before; in builds
    // that leave the global operators to a sanitizer nothing else would.
    CoreMemoryManager::Initialize();
    // The main thread's analyzer takes position 0 of the profiler's list, before any other
    // thread registers one (static constructors may have given this thread a small one).
    PerformanceAnalyzer::ResetThreadAnalyzer(PerformanceAnalyzer::e_MainThread, 512, 4096);
    ChooseLocale();
    // Crash and signal handlers first, so that everything after is covered; this also turns a
    // crash dump left by the previous run into its "CrashLog.txt".
    InstallErrorHandlers(nullptr);
    Thread::SetCurrentThreadName("Main");
    // The frame loop pulses the watchdog; a main thread silent past the alarm limit is reported.
    watchdog::RegisterCurrentThread("Main");

    ClientPlatform_c* platform = new ClientPlatform_c();
    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo starting\n");
    {
        CommandLine commandLine;
        commandLine.SetFromArgs(argv, argc);
        platform->ParseCommandLine(commandLine);
    }
    platform->Initialize();
    const int exitCode = platform->Run();

    EventTimer::StopAll();
    // Jobs queued for the frame thread run before the services they may use are closed down.
    if (JobManager::IsInitialized())
        JobManager::ProcessEngineJobs(-1);
    platform->Shutdown();
    ExpressionParser::ReleaseScannerValue();

    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo ending with exit code %d\n", exitCode);
    delete platform;
    // Pools still registered here were never destroyed: name them while the log still writes.
    ObjectPoolBase::ReportLeaks();
    // Every thread that profiled has ended by now (the job manager's masters with its closedown).
    PerformanceAnalyzer::DeleteAllAnalyzers();
    dbShutdown();
    UninstallErrorHandlers();
    // Tears the memory manager down after every static destructor has run.
    CoreMemoryManager::MarkOrderlyEnd();
    return exitCode;
}
