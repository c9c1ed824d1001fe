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
// The frame machine: ProcessFrame (main thread) walks the start-up through the four
// InitialisationStates and then performs frames. Threading mode 1 runs the pre- and
// post-rendering lists and every frame's process functions on an EngineThread while the main
// thread runs the rendering list and renders; mode 0 renders on a RenderThread beside an engine
// frame on the main thread; mode 2 does everything on the main thread. Three counting semaphores
// (engine done, rendering done, sync window) pace the two threads of modes 0 and 1; no wait has a
// time limit (a test runs under a hang time-out of its own).
//
// Threads: the frame members belong to the thread that runs the start-up; m_Flags is read and
// changed atomically from any thread; the frame-rate cap and the full-frame flag are relaxed
// atomics written by the frame thread. The running flag and the state are handed between the
// engine and main threads under the semaphore protocol.

#include "PavoCode/client/FlowControl/FlowControl.h"

#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"
#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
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

    // One per-frame function; the description is logged (INFO0, "ProcessFrame") before each call.
    struct ProcessFunction
    {
        std::function<void()> m_Function;
        const char* m_Description;
    };

    // The values the command line sets for the rest of the client (process-wide; reset by every
    // ParseCommandLine). The auto-login password is never logged, never stored as a setting and
    // never part of a report.
    struct CommandLineValues
    {
        std::string m_DemoFileName = "tutorial.demo";
        // 0 none, 1 recording, 2 playback.
        int32_t m_DemoMode = 0;
        std::string m_AutoLoginUserName;
        std::string m_AutoLoginPassword;
        std::string m_AutoLoginCharName;
        // A 16-bit signed value; -1 when not given.
        int32_t m_AutoLoginCharSlot = -1;
        bool m_bAutoRetryLogin = false;
        std::map<std::string, std::string> m_LoginData;
        bool m_bSmokeTest = false;
        std::string m_SmokeTestName;
    };

    // Observes the named steps of the frame (the profiler zones of FrameProcessCore, in order).
    // A test seam; null (the default) observes nothing.
    using FrameStepObserver = void (*)(const char* stepName);

    // 0: engine on the main thread beside a render thread; 1: an engine thread while the main
    // thread renders; 2: one thread does everything (no semaphores).
    explicit Platform_c(int32_t threadingMode);
    virtual ~Platform_c();
    Platform_c(const Platform_c&) = delete;
    Platform_c& operator=(const Platform_c&) = delete;

    // ---- virtual operations, in slot order ----
    // Caps the frame rate at 60 outside play and lifts the cap in play.
    virtual void SlotLoginStateChanged(FlowControlModule_t::LoginState loginState);
    // Copies every option (but "password") into the configuration as "args.<name>", applies the
    // start-up options and decides whether the client starts or hands over to the launcher.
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
    // Logs "Platform_c::Terminate" and raises flag 0x2; the frame machine stops on it.
    virtual void Terminate();
    // The post-render hook: called after each rendered frame on the rendering thread.
    virtual void OnFrameRendered();

    // ---- the frame machine ----
    // One pass of the main loop (main thread only): the start-up states, then one frame.
    // Answers the running flag afterwards.
    bool ProcessFrame();
    // Runs every remaining step of the current state's list (unless a step failed before) and
    // moves the state on by one, also when no step ran.
    void RunStageToEnd();
    // Logs "Platform_c::StopProcessing" and clears the running flag.
    void StopProcessing();
    // The engine side's per-frame hand-over to the rendering side; called once per frame by the
    // platform's rendering step on the thread that runs the process functions.
    void RenderingProcessCore();
    // The engine's frame, in its fixed order; called by the platform's per-frame step.
    void FrameProcessCore();
    // The orderly teardown of the active threading mode (developer universes): destroys the
    // post-rendering, rendering and pre-rendering lists' services in that order and stops the
    // engine or render thread.
    void Shutdown();
    // The three waits; each records its time in the current frame statistics.
    void WaitForEngineDone();
    void WaitForRenderingDone();
    void WaitForSyncWindowDone();
    static bool IsShutdownStarted();

    // Opens the "Splash Screen" window while the state is PreRendering and none is open; run
    // before every start-up step on the thread that runs the pre-rendering list, which becomes
    // the window thread (SDL's video, event and controller subsystems start there). Without a
    // display the splash is skipped (logged once).
    void ShowSplashScreen();
    // Destroys the splash window when one is open (the display step of the post-rendering list).
    void CloseSplashScreen();
    SDL_Window* GetSplashWindow() const { return m_pSplashWindow; }
    // The thread that started SDL's window subsystems (0 until then): every window, event,
    // cursor, clipboard and text-input call belongs there.
    static uint32_t GetPumpThreadID();

    // Appends at the end; entries are never removed one by one.
    void AddProcessFunction(std::function<void()> function, const char* description);
    // Slot on the demo mode's start signal: a playback restarts the client with the demo file.
    void SlotDemoModeStarted();

    // ---- state ----
    // The client's version text as the version record gives it; empty until that record exists.
    static std::string GetClientVersion();
    static Platform_c* GetInstance();
    static uint32_t GetMainThreadID();
    static bool IsMainThread();
    // 0 = uncapped.
    static int32_t GetFrameRateCap();
    static bool IsApplicationActive();
    // Written by the frame throttle every frame; a frame that is not full only runs the frame
    // counter and the resource manager. True at start.
    static void SetFullFrame(bool full);
    static bool IsFullFrame();
    static const CommandLineValues& GetCommandLineValues();
    static void SetFrameStepObserver(FrameStepObserver observer);
    // Work the program adds to the platform's first pre-rendering step, which runs it once per
    // start-up: what the platform libraries cannot link themselves (the input slots). Set before
    // the start-up begins; null (the default) adds nothing.
    using PreRenderingHook = void (*)();
    static void SetPreRenderingHook(PreRenderingHook hook);
    static void RunPreRenderingHook();
    // The largest A* visited-node buffer size seen; FrameProcessCore feeds it every frame and a
    // growth is logged. Reset for tests.
    static void CheckAStarBufferSize(int32_t size);
    static void ResetAStarBufferSize();

    // The program's arguments, kept for a restart of the process (the vector must live as long as
    // the process; main's argv does).
    static void SetProcessArguments(int32_t argc, char** argv);
    static char** GetProcessArguments();
    // The one way the process ends: flushes the logs and leaves with `exitCode`. Without the
    // memory manager's orderly-end mark it leaves at once, without static destructors (other
    // threads may still run); with it, the program's own exit handlers run first (static
    // destructors, the memory manager's teardown), never those of shared libraries.
    [[noreturn]] static void ExitProcess(int32_t exitCode);
    // Asks for the orderly end from any thread (the login page's quit): the frame loop takes it
    // like an interruption (Terminate, then the shutdown). A new platform starts without it.
    static void RequestTermination();
    static bool IsTerminationRequested();
    // What main does after the last platform is gone, for tests that make one platform after
    // another: shuts the log down, so that the next platform starts it again (with its client
    // log in its own working folder).
    static void EndProcessForTesting();

    int32_t GetThreadingMode() const { return m_ThreadingMode; }
    int32_t GetInitialisationState() const { return m_InitialisationState.load(std::memory_order_acquire); }
    bool IsInitialisationOK() const { return m_bInitialisationOK.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }
    int32_t GetExitCode() const { return m_nExitCode; }
    void SetExitCode(int32_t exitCode) { m_nExitCode = exitCode; }
    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }
    // Atomic OR; answers the resulting word.
    uint32_t SetFlags(uint32_t mask);
    const std::vector<ProcessFunction>& GetProcessFunctions() const { return m_ProcessFunctions; }
    ServiceManager::InitializationStage& GetStage(InitialisationState state);
    bool HasFrameSemaphores() const;
    Signal<void>& GetShutdownSignal() { return m_ShutdownSignal; }
    EngineThread* GetEngineThread() const { return m_pEngineThread; }
    RenderThread* GetRenderThread() const { return m_pRenderThread; }

protected:
    // The shell's three scheduling blocks, called by Initialize in this order (a concrete
    // platform adds its own entries before, between and after them).
    void ScheduleCoreServices();
    void ScheduleEngineServices();
    void ScheduleRenderingServices();

    Signal<void> m_ShutdownSignal;
    ServiceManager::InitializationStage m_PreRenderingStage;
    ServiceManager::InitializationStage m_RenderingStage;
    ServiceManager::InitializationStage m_PostRenderingStage;
    std::vector<ProcessFunction> m_ProcessFunctions;
    int32_t m_ThreadingMode;
    std::atomic<int32_t> m_InitialisationState{PreRendering};
    std::atomic<bool> m_bInitialisationOK{true};
    std::unique_ptr<Semaphore> m_pEngineDoneSemaphore;
    std::unique_ptr<Semaphore> m_pRenderingDoneSemaphore;
    std::unique_ptr<Semaphore> m_pSyncWindowSemaphore;
    EngineThread* m_pEngineThread = nullptr;
    RenderThread* m_pRenderThread = nullptr;
    std::atomic<uint32_t> m_Flags{0};
    std::atomic<bool> m_bRunning{true};
    int32_t m_nExitCode = 0;
    SDL_Window* m_pSplashWindow = nullptr;
    // Mode 1: the start-up hand-over the main thread has reached (main thread only).
    int32_t m_MainThreadState = PreRendering;
    // Mode 1: set by the engine thread before its last engine-done release (it has left its frame
    // loop or never entered it); the main thread reads it after each frame's wait, so it tells
    // that hand-over from a frame's.
    std::atomic<bool> m_bEngineFramesEnded{false};
    // Mode 1: the main thread has taken that last hand-over (main thread only).
    bool m_bEngineEndTaken = false;

private:
    friend class EngineThread;
    friend class RenderThread;

    void ReleaseEngineDone();
    void ReleaseRenderingDone();
    void ReleaseSyncWindow();
    // Runs the process functions once, in order, logging each text.
    void RunProcessFunctions();
    // An interruption (SIGINT, SIGTERM) raises flag 0x2 once.
    void TerminateOnInterruption();
    // One start-up step of the current list (modes 0 and 2); a failure terminates.
    void InitializeOneStep(ServiceManager::InitializationStage& stage);
    // Destroys every service of `stage`, newest first, showing the splash before each.
    void ShutdownStage(ServiceManager::InitializationStage& stage);
};
