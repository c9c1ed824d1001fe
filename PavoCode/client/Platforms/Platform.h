#pragma once
// The platform object: the root of the client shell. It owns the three start-up lists
// (pre-rendering, rendering, post-rendering), the per-frame process functions, the threading
// mode, the frame semaphores and the flag word, and declares the operations a concrete
// platform implements (Initialize fills the lists, Run is the main loop).
//
// Exactly one platform exists; its constructor runs on the main thread before any other client
// thread exists and sets up the process (documents folder, search paths, client log, log
// filters). Start-up steps reach it through GetInstance.
//
// Threads: the frame members belong to the thread that runs the start-up; m_Flags is read and
// changed atomically from any thread; the frame-rate cap is a plain value of the frame thread.

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandLine;
class EngineThread;
class RenderThread;

class Platform_c : public SignalTarget
{
public:
    enum InitialisationState : int32_t
    {
        PreRendering = 0,
        Rendering = 1,
        PostRendering = 2,
        Running = 3,
    };

    // Bits of m_Flags.
    enum Flag : uint32_t
    {
        e_FlagApplicationActive = 0x1,
        e_FlagTerminate = 0x2,
        e_FlagAutoTest = 0x4,
        e_FlagNo3DLauncher = 0x80,
        e_FlagNoVideo = 0x100,
        e_FlagNoConsole = 0x40000,
    };

    // One per-frame function; the description is logged (level 0) just before each call.
    struct ProcessFunction
    {
        std::function<void()> m_Function;
        const char* m_Description;
    };

    // 0: engine on the main thread beside a render thread; 1: an engine thread while the main
    // thread renders; 2: one thread does everything (no semaphores).
    explicit Platform_c(int32_t threadingMode);
    virtual ~Platform_c();
    Platform_c(const Platform_c&) = delete;
    Platform_c& operator=(const Platform_c&) = delete;

    // ---- virtual operations, in slot order ----
    // Caps the frame rate at 60 outside play and lifts the cap in play.
    virtual void SlotLoginStateChanged(FlowControlModule_t::LoginState loginState);
    // Copies every option into the configuration as "args.<name>", sets the flags of "autotest"
    // and "novideo", and hands "projectid", "locationid" and "datasetid" to the project
    // configuration. The options of the login, the demo files and the launcher hand-off come
    // with the shell; until then the answer is always true (the program's main ignores it).
    virtual bool ParseCommandLine(const CommandLine& commandLine);
    virtual bool StartLauncher();
    // Fills the three start-up lists.
    virtual bool Initialize() = 0;
    // Run by the PreRenderingCore5 step; false fails the start-up.
    virtual bool InitializeCore();
    virtual void InitializeSound();
    virtual void OnBeforeDemoMode();
    virtual bool StartDemoMode();
    virtual void Restart();
    // The main loop; answers the exit code.
    virtual int32_t Run() = 0;
    virtual std::string GetOSName();
    virtual std::string GetOSVersion();
    virtual std::string GetDeviceModelName();
    virtual std::string GetDeviceName();
    virtual int32_t GetDisplayCount();
    virtual void StartNativeLogin();
    virtual void StartWebBrowserLogin();
    // Each answers whether flag 0x1 changed.
    virtual bool OnApplicationActivated();
    virtual bool OnApplicationDeactivated();
    // Asks the frame loop to stop after the current frame's process functions.
    virtual void Terminate();
    virtual void OnFrameRendered();

    // ---- frame loop until the frame machine arrives ----
    // One call per frame: before Running, runs the next entry of the current state's list
    // (lists that are complete are passed at once); a failed entry clears the start-up flag,
    // empties the process functions and terminates. Then runs the process functions in order,
    // and stops the processing when termination was requested. Last, the calling thread's
    // profiler frame ends and analyzers of ended threads are collected (at most every 100 s).
    // False once stopped.
    bool ProcessFrame();
    void StopProcessing() { m_bRunning = false; }
    // Closes the post-rendering, rendering and pre-rendering lists down, newest entry first,
    // then drops the project configuration.
    void Shutdown();

    // Appends at the end; entries are never removed one by one.
    void AddProcessFunction(std::function<void()> function, const char* description);

    // ---- state ----
    // The client's version text as the version record gives it; empty until that record exists.
    static std::string GetClientVersion();
    static Platform_c* GetInstance();
    static uint32_t GetMainThreadID();
    static bool IsMainThread();
    // 0 = uncapped.
    static int32_t GetFrameRateCap();
    static bool IsApplicationActive();

    int32_t GetThreadingMode() const { return m_ThreadingMode; }
    int32_t GetInitialisationState() const { return m_InitialisationState; }
    bool IsInitialisationOK() const { return m_bInitialisationOK; }
    bool IsRunning() const { return m_bRunning; }
    int32_t GetExitCode() const { return m_nExitCode; }
    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }
    // Atomic OR; answers the resulting word.
    uint32_t SetFlags(uint32_t mask);
    const std::vector<ProcessFunction>& GetProcessFunctions() const { return m_ProcessFunctions; }
    ServiceManager::InitializationStage& GetStage(InitialisationState state);
    bool HasFrameSemaphores() const;
    Signal<void>& GetShutdownSignal() { return m_ShutdownSignal; }

protected:
    // The shell's three scheduling blocks, called by Initialize in this order (a concrete
    // platform may add entries of its own before, between and after them).
    void ScheduleCoreServices();
    void ScheduleEngineServices();
    void ScheduleRenderingServices();

    Signal<void> m_ShutdownSignal;
    ServiceManager::InitializationStage m_PreRenderingStage;
    ServiceManager::InitializationStage m_RenderingStage;
    ServiceManager::InitializationStage m_PostRenderingStage;
    std::vector<ProcessFunction> m_ProcessFunctions;
    int32_t m_ThreadingMode;
    int32_t m_InitialisationState = PreRendering;
    bool m_bInitialisationOK = true;
    std::unique_ptr<Semaphore> m_pEngineDoneSemaphore;
    std::unique_ptr<Semaphore> m_pRenderingDoneSemaphore;
    std::unique_ptr<Semaphore> m_pSyncWindowSemaphore;
    // Created and deleted by the frame machine; never set yet.
    EngineThread* m_pEngineThread = nullptr;
    RenderThread* m_pRenderThread = nullptr;
    std::atomic<uint32_t> m_Flags{0};
    bool m_bRunning = true;
    int32_t m_nExitCode = 0;
};
