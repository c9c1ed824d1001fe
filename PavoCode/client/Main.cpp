// Program entry of the client: brings the process up, creates the one platform object (which
// sets up the documents folder, the search paths, the client log, the log filters and the
// universe configuration), hands it the command line, lets it fill its start-up lists and runs
// the main loop. A player universe then leaves at once with the platform's exit code; a
// developer universe first shuts everything down in order. Every way out is
// Platform_c::ExitProcess.
//
// Steps of the Windows client that have no meaning here are recorded as no-ops in one place
// (README, "Platform steps without a Linux counterpart"): COM set-up, the console window and
// its icon, the runtime's error-message mode.

#define SDL_MAIN_HANDLED

#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "PavoCode/client/ErrorHandling/ClientBugReport.h"
#include "PavoCode/client/ErrorHandling/ErrorDialogs.h"
#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"
#include "PavoCode/client/ShellTweaks.h"
#include "PavoCode/client/InputManagerGUISlots/InputManagerGUISlots.h"

#include "EngineCode/CoreGameLibraries/CoreGameEngine/Engine.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/ObjectPoolBase.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashHandler.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <SDL.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace
{
// Case mapping follows the character-type locale; numbers never do (dbInit pins LC_NUMERIC).
// An environment that names no usable locale gets C.UTF-8 so that UTF-8 text classifies.
void ChooseLocale()
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        setenv("LC_ALL", "C.UTF-8", 1);
}

// Standard error goes to "stderr.txt" beside the client log; an old file is replaced, so it
// only ever holds the current run.
void RedirectStandardError()
{
    IOFile::Delete("stderr.txt", e_IOLiteralPath);
    std::freopen("stderr.txt", "w", stderr);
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
    SDL_SetMainReady();
    // The main thread keeps only the timer and audio; the window subsystems start on the thread
    // that pumps the window's events (the engine thread). The result does not matter here.
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO);

    const uint32_t zoneId = PerformanceAnalyzer::GetFunctionId("SDL_main");
    PerformanceAnalyzer::GetThreadAnalyzer()->EnterZone(zoneId, CodeName::Windows_Main);
    // Crash and signal handlers first, so that everything after is covered; this also turns a
    // crash dump left by the previous run into its "CrashLog.txt". The client's dialogs, crash
    // callback and report values replace the engine's defaults.
    ClientErrorHandling::InstallClientErrorHandling(argc, argv);
    Thread::SetCurrentThreadName("Main");
    watchdog::RegisterCurrentThread("Main");

    Platform_c::SetProcessArguments(argc, argv);
    // The platform libraries cannot link the input slots; the first pre-rendering step connects
    // them through this hook.
    Platform_c::SetPreRenderingHook(&windowsplatform::ConnectInputSlots);
    Platform_c* platform = new LinuxPlatform_c();
    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo starting\n");
    {
        CommandLine commandLine;
        commandLine.SetFromArgs(argv, argc);
        platform->ParseCommandLine(commandLine);
    }
    {
        // The configuration exists from the platform's construction on.
        ClientErrorHandling::HookSources hookSources;
        hookSources.m_ConfigurationLoaded = [] { return Platform_c::GetInstance() != nullptr; };
        hookSources.m_BugReportOn = [] { return UniversalConfig_t::IsBugReportOn(); };
        hookSources.m_AutoLoginUserName = [] { return Platform_c::GetCommandLineValues().m_AutoLoginUserName; };
        ClientErrorHandling::SetHookSources(std::move(hookSources));
    }
    {
        // What the reports can say about this run so far; the session's link facts, the data set
        // and the resource manager's report join when their subsystems exist.
        ClientBugReport::Sources sources;
        sources.m_Character = [](ClientBugReport::CharacterFacts& facts)
        {
            EngineInterface& engine = EngineInterface::Get();
            if (!engine.HasClientCharacter())
                return false;
            Vector3 position;
            Quaternion rotation;
            if (engine.GetClientCharacterPlacement(position, rotation))
            {
                facts.m_X = position.x;
                facts.m_Y = position.y;
                facts.m_Z = position.z;
            }
            facts.m_Name = engine.GetClientCharacterName();
            // Stat 54 is the character's level, read as its current value.
            facts.m_Level = PlayerStats::GetInstance().GetStat(54, 2);
            PlayfieldProxy playfield;
            facts.m_HasPlayfield = engine.GetClientCharacterPlayfield(playfield);
            facts.m_Playfield = playfield.GetInstance();
            return true;
        };
        sources.m_UniverseAddress = [](std::string& address)
        {
            if (Platform_c::GetInstance() == nullptr)
                return false;
            address = UniversalConfig_t::GetString("UniverseAddr", "");
            return true;
        };
        sources.m_MemoryBenchmark = []
        {
            const MemoryBenchmark_c* benchmark = ServiceManager::GetInstance<MemoryBenchmark_c>();
            return benchmark != nullptr ? benchmark->GetResultText() : std::string();
        };
        sources.m_MemorySnapshotLimit = [](uint32_t& limit)
        {
            if (!g_TweakDumpMemorySnapshot.GetValue())
                return false;
            limit = g_TweakSnapshotMaxSizeInMB.GetValue() << 20;
            return true;
        };
        ClientBugReport::SetSources(std::move(sources));
    }
    RedirectStandardError();

    if (platform->Initialize())
        platform->Run();

    if (!UniversalConfig_t::IsDeveloperUniverse())
        Platform_c::ExitProcess(platform->GetExitCode());

    // Developer universe: the orderly teardown (the engine teardown drains the frame thread's
    // jobs and timers on that thread).
    platform->Shutdown();
    ExpressionParser::ReleaseScannerValue();
    const int32_t exitCode = platform->GetExitCode();
    dbPrintf(dbIMPORTANT, CodeName::Main, "Pavo ending with exit code %d\n", exitCode);
    delete platform;
    // Pools still registered here were never destroyed: name them while the log still writes.
    ObjectPoolBase::ReportLeaks();
    PerformanceAnalyzer::GetThreadAnalyzer()->LeaveZone(zoneId, CodeName::Windows_Main);
    // Every thread that profiled has ended by now (the job manager's masters with its closedown).
    PerformanceAnalyzer::DeleteAllAnalyzers();
    // The recommended bucket sizes of this session, after the leak report and before the log
    // goes; the memory manager's own teardown then writes nothing more.
    CoreMemoryManager::ReportBucketSizes();
    dbShutdown();
    UninstallErrorHandlers();
    SDL_Quit();
    // Our static destructors and the memory manager's teardown run in ExitProcess; the exit
    // handlers of the libraries already shut down (the browser's) do not.
    CoreMemoryManager::MarkOrderlyEnd();
    Platform_c::ExitProcess(exitCode);
}
