#include "PavoCode/client/ShellThreads.h"

#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/JobManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"

namespace
{
void Check(bool condition, const char* text, int line)
{
    if (!condition)
        HandleAssert(text, "PavoCode/client/ShellThreads", line, e_AssertSilent);
}
} // namespace

uint32_t EngineThread::ThreadFn()
{
    Platform_c& platform = *m_Platform;
    PerformanceAnalyzer::ResetThreadAnalyzer(PerformanceAnalyzer::e_EngineThread, 512, 4096);
    static thread_local uint32_t s_ThreadZone = 0;
    ProfilerZone threadZone(s_ThreadZone, "EngineThread::ThreadFn", CodeName::GameEngine);
    Thread::SetCurrentThreadName("EngineThread");
    PerformanceAnalyzer::GetThreadAnalyzer()->SetName("EngineThread");
    watchdog::RegisterCurrentThread("Engine");
    if (JobManager::IsInitialized())
        JobManager::InitFrameThread(0, JobManager::e_EngineThread);

    platform.WaitForSyncWindowDone();
    platform.WaitForRenderingDone();
    platform.RunStageToEnd();
    // Start-up steps may have renamed the thread (the core step names its analyser).
    Thread::SetCurrentThreadName("EngineThread");
    PerformanceAnalyzer::GetThreadAnalyzer()->SetName("EngineThread");
    platform.ReleaseEngineDone();

    platform.WaitForSyncWindowDone();
    platform.WaitForRenderingDone();
    Check(platform.GetInitialisationState() == Platform_c::PostRendering,
          "m_Platform.m_InitialisationState == InitialisationState::PostRendering", __LINE__);
    RenderCommandInterface& rci = RenderCommandInterface::GetInstance();
    if (platform.IsInitialisationOK())
    {
        rci.SetMainThread(Platform_c::GetMainThreadID());
        rci.SetEngineThread(GetCurrentThreadId());
        ResourceManager::SetEngineThread(GetCurrentThreadId());
    }
    platform.RunStageToEnd();

    if (platform.IsInitialisationOK())
    {
        platform.ReleaseEngineDone();
        platform.WaitForSyncWindowDone();
        static thread_local uint32_t s_InFrame = PerformanceAnalyzer::GetFunctionId("InFrame");
        static thread_local uint32_t s_Body = PerformanceAnalyzer::GetFunctionId("EngineThread::ThreadFn");
        while (platform.IsRunning())
        {
            PerformanceAnalyzer* analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
            analyzer->EnterZone(s_InFrame, CodeName::InFrame);
            analyzer->EnterZone(s_Body, CodeName::GameEngine);
            platform.RunProcessFunctions();
            analyzer->LeaveZone(s_Body, CodeName::GameEngine);
            analyzer->LeaveZone(s_InFrame, CodeName::InFrame);
            watchdog::Pulse();
            analyzer->ProcessFrame();
        }
    }
    else
    {
        platform.Terminate();
        platform.StopProcessing();
        platform.ReleaseEngineDone();
        platform.WaitForSyncWindowDone();
    }

    // Shutdown hand-over: the main thread has set the shutdown flag.
    platform.WaitForRenderingDone();
    platform.m_bEngineFramesEnded.store(true, std::memory_order_release);
    platform.ReleaseEngineDone();
    platform.WaitForSyncWindowDone();
    platform.WaitForRenderingDone();
    Check(Platform_c::IsShutdownStarted(), "m_Platform.IsShutdownStarted()", __LINE__);
    platform.ShutdownStage(platform.m_PostRenderingStage);
    platform.ReleaseEngineDone();
    platform.WaitForSyncWindowDone();
    platform.WaitForRenderingDone();
    platform.ShutdownStage(platform.m_PreRenderingStage);
    watchdog::UnregisterCurrentThread();
    platform.ReleaseEngineDone();
    return 0;
}

uint32_t RenderThread::ThreadFn()
{
    Platform_c& platform = *m_Platform;
    PerformanceAnalyzer::ResetThreadAnalyzer(PerformanceAnalyzer::e_RenderThread, 512, 4096);
    Thread::SetCurrentThreadName("RenderThread");
    PerformanceAnalyzer::GetThreadAnalyzer()->SetName("RenderThread");
    if (JobManager::IsInitialized())
        JobManager::InitFrameThread(0, JobManager::e_RenderThread);
    watchdog::RegisterCurrentThread("Render");

    ServiceManager::InitializationStage& rendering = platform.m_RenderingStage;
    while (!rendering.IsComplete())
    {
        platform.ShowSplashScreen();
        if (!rendering.Initialize(1))
        {
            platform.Terminate();
            platform.m_ProcessFunctions.clear();
            watchdog::UnregisterCurrentThread();
            return 1;
        }
    }
    RenderCommandInterface& rci = RenderCommandInterface::GetInstance();
    rci.SetRenderThread(GetCurrentThreadId());
    ResourceManager::SetRenderThread(GetCurrentThreadId());
    rci.SetMainThread(Platform_c::GetMainThreadID());

    platform.ReleaseSyncWindow();
    platform.ReleaseRenderingDone();
    platform.WaitForEngineDone();
    Check(platform.GetInitialisationState() == Platform_c::Running,
          "m_Platform.m_InitialisationState == InitialisationState::Running", __LINE__);
    platform.ReleaseSyncWindow();
    platform.ReleaseRenderingDone();

    bool stop = false;
    while (!stop)
    {
        JobManager::ProcessRenderJobs(0);
        {
            static thread_local uint32_t s_InFrameZone = 0;
            static thread_local uint32_t s_BodyZone = 0;
            ProfilerZone inFrame(s_InFrameZone, "InFrame", CodeName::InFrame);
            ProfilerZone body(s_BodyZone, "RenderThread::ThreadFn", CodeName::RenderingSync);
            platform.WaitForEngineDone();
            rci.RCI_ExecuteCommandQueue();
            platform.ReleaseSyncWindow();
            rci.RCI_Render();
            platform.OnFrameRendered();
            // The engine side stops processing (on flag 0x2) before it hands its last frame
            // over, and cannot stop in its next frame before this release: read here, the flag
            // tells exactly whether this frame was the last. Reading flag 0x2 at the end of the
            // pass could end the loop one frame early, leaving a handed-over frame untaken.
            stop = !platform.IsRunning();
            platform.ReleaseRenderingDone();
        }
        watchdog::Pulse();
        PerformanceAnalyzer::GetThreadAnalyzer()->ProcessFrame();
    }

    platform.WaitForEngineDone();
    Check(Platform_c::IsShutdownStarted(), "m_Platform.IsShutdownStarted()", __LINE__);
    platform.ReleaseSyncWindow();
    platform.ReleaseRenderingDone();
    platform.WaitForEngineDone();
    platform.ShutdownStage(rendering);
    platform.ReleaseSyncWindow();
    platform.ReleaseRenderingDone();
    platform.WaitForEngineDone();
    watchdog::UnregisterCurrentThread();
    return 0;
}
