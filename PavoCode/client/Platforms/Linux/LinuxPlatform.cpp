#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "PavoCode/client/Platforms/StageServices.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <SDL.h>

#include <dirent.h>
#include <malloc.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
SDL_Window* g_MainWindow = nullptr;
int32_t g_DisplayWidth = 1024;
int32_t g_DisplayHeight = 768;
std::atomic<bool> g_DisplaySettingsChanged{false};
std::atomic<bool> g_ApplicationClosing{false};
std::atomic<uint32_t> g_PumpThread{0};

Mutex g_PumpLock;
std::vector<std::function<void()>> g_PumpWork;

// SetDisplayMode's previous request.
struct PreviousRequest
{
    bool m_Set = false;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Mode = 0;
} g_Previous;

linuxplatform::FrameThrottle g_Throttle;
int32_t g_PowerCheckCounter = 0;

uint32_t SystemTick()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

void SystemSleep(uint32_t milliseconds)
{
    timespec time{time_t(milliseconds / 1000u), long(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&time, &time) != 0)
    {
    }
}

linuxplatform::TickFunction g_Tick = &SystemTick;
linuxplatform::SleepFunction g_Sleep = &SystemSleep;

// Subsystems that these steps call but that are not there yet say so once per process.
void ReportNotThereYet(std::atomic<bool>& reported, const char* text)
{
    if (!reported.exchange(true))
        dbPrintf(dbINFO2, CodeName::Platform_Initialize, "%s is not there yet.\n", text);
}
#define PAVO_NOT_THERE_YET(text)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<bool> s_Reported{false};                                                                    \
        ReportNotThereYet(s_Reported, text);                                                                           \
    } while (false)

const char* ModeName(int32_t mode)
{
    switch (mode)
    {
    case 0:
        return "fullscreen";
    case 1:
        return "windowed";
    case 2:
        return "maximised windowed";
    default:
        return "unknown";
    }
}

const Variant* DisplayValue(const char* name)
{
    const String key(name);
    return DistributedValue_c::IsDefined(key) ? &DistributedValue_c::GetDValue(key) : nullptr;
}

void ReadDisplaySettings(int32_t& width, int32_t& height, int32_t& mode)
{
    const Variant* modeValue = DisplayValue("DisplayMode");
    mode = modeValue != nullptr ? modeValue->GetInt32() : 0;
    width = 1024;
    height = 768;
    const Variant* resolution = DisplayValue("DisplayResolution");
    if (resolution != nullptr && resolution->GetType() == Variant::T_IPOINT)
    {
        width = resolution->GetIPoint().x;
        height = resolution->GetIPoint().y;
    }
    else if (resolution != nullptr && resolution->GetType() == Variant::T_POINT)
    {
        width = int32_t(resolution->GetPoint().x);
        height = int32_t(resolution->GetPoint().y);
    }
}

void ApplyAdvancedShadows()
{
    const Variant* shadows = DisplayValue("AdvancedShadows");
    RenderCommandInterface::GetInstance().RCI_SetAdvancedShadows(shadows != nullptr && shadows->GetBool());
}

// Watches the four display values; the size and mode are applied by the next rendering step.
class DisplayWatcher : public SignalTarget
{
public:
    void Bind()
    {
        if (m_Bound)
            return;
        m_Bound = true;
        for (size_t index = 0; index < 4; ++index)
        {
            static const char* const k_Names[4] = {"DisplayResolution", "DisplayMode", "AntiAliasMode",
                                                   "AdvancedShadows"};
            m_Values[index].SetName(String(k_Names[index]));
            m_Values[index].GetChangedSignal().Connect(this, &DisplayWatcher::OnDisplaySettingChanged);
        }
    }
    void OnDisplaySettingChanged()
    {
        g_DisplaySettingsChanged = true;
        ApplyAdvancedShadows();
    }

private:
    bool m_Bound = false;
    DistributedValue_c m_Values[4];
};

DisplayWatcher& Watcher()
{
    static DisplayWatcher s_Watcher;
    return s_Watcher;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The platform's stage services: each can only be built by its step.

namespace linuxplatform
{
PAVO_CLIENT_STAGE_SERVICE(PreRenderingPlatform);
PAVO_CLIENT_STAGE_SERVICE(Display);
PAVO_CLIENT_STAGE_SERVICE(Rendering);
PAVO_CLIENT_STAGE_SERVICE(Display2);
PAVO_CLIENT_STAGE_SERVICE(PlatformProcessFuncsSetup);

class PreRenderingShutdownDummy
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(PreRenderingShutdownDummy)

public:
    explicit PreRenderingShutdownDummy(::platform::StageStepDone) {}
    // Releases the window resources.
    ~PreRenderingShutdownDummy() { PAVO_NOT_THERE_YET("The options monitor"); }
    PreRenderingShutdownDummy(const PreRenderingShutdownDummy&) = delete;
    PreRenderingShutdownDummy& operator=(const PreRenderingShutdownDummy&) = delete;
};

class PostRenderingShutdownDummy
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(PostRenderingShutdownDummy)

public:
    explicit PostRenderingShutdownDummy(::platform::StageStepDone) {}
    // Stops the platform services.
    ~PostRenderingShutdownDummy()
    {
        PAVO_NOT_THERE_YET("Steam, the keyboard display, the memory benchmark, the social-network interface and "
                           "the Flash player's stop");
    }
    PostRenderingShutdownDummy(const PostRenderingShutdownDummy&) = delete;
    PostRenderingShutdownDummy& operator=(const PostRenderingShutdownDummy&) = delete;
};

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(PreRenderingPlatform,
                                                                                linuxplatform::PreRenderingPlatform);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Display, linuxplatform::Display);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Rendering, linuxplatform::Rendering);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Display2, linuxplatform::Display2);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(PlatformProcessFuncsSetup,
                                                                                linuxplatform::PlatformProcessFuncsSetup);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(PreRenderingShutdownDummy,
                                                                                linuxplatform::PreRenderingShutdownDummy);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(
    PostRenderingShutdownDummy, linuxplatform::PostRenderingShutdownDummy);

// The construction function of a stage service: runs its step and builds the service in its
// buffer on success; null (the start-up fails) when the step failed or no platform exists.
template <typename T> std::function<T*(void*)> Step(bool (*run)())
{
    return [run](void* buffer) -> T*
    {
        if (LinuxPlatform_c::GetLinuxInstance() == nullptr || !run())
            return nullptr;
        return ::new (buffer) T(::platform::StageStepDone{});
    };
}

bool Nothing()
{
    return true;
}

bool PreRenderingPlatformInit()
{
    // Usage tracking, the install lock, Steam, the run-permission checks, the service-pack
    // notice, the processor information, the memory benchmark, the input slots and the
    // single-core hotkey come with their subsystems; the diagnostics report of DirectX has no
    // counterpart here.
    PAVO_NOT_THERE_YET("Usage tracking, the install lock, Steam, the run-permission checks, the memory benchmark, "
                       "the input slots and the hotkey dispatcher");
    return true;
}

bool CreateMainWindow()
{
    PAVO_NOT_THERE_YET("The tracer effects' render tweak");
    if (!LinuxPlatform_c::InitializeWindowSystem())
        return false;
    g_MainWindow = SDL_CreateWindow("Pavo Tovikins", 0, 0, 0, 0, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (g_MainWindow == nullptr)
        dbPrintf(dbCODEERROR, CodeName::Initialization, "Failed to retrieve HWND from SDL - %s.\n", SDL_GetError());
    // The input manager learns the window also when there is none (it reports that itself).
    InputManager::GetInstance().Initialise(g_MainWindow);
    if (g_MainWindow == nullptr)
        return false;
    SDL_DisableScreenSaver();
    Watcher().Bind();
    g_DisplaySettingsChanged = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mode = 0;
    ReadDisplaySettings(width, height, mode);
    LinuxPlatform_c::SetDisplayMode(width, height, mode);
    return true;
}

bool InitializeRendering()
{
    PAVO_NOT_THERE_YET("Usage tracking of the rendering start");
    const int32_t result = RenderCommandInterface::GetInstance().RCI_InitializeDevice(
        g_MainWindow, LinuxPlatform_c::GetDisplayWidth(), LinuxPlatform_c::GetDisplayHeight(), 0, 0, 0);
    if (result == RenderCommandInterface::e_DeviceUnsupportedHardware)
    {
        // The "Unsupported hardware" screen belongs to the window thread and comes with it.
        PAVO_NOT_THERE_YET("The \"Unsupported hardware\" screen");
    }
    dbPrintf(dbIMPORTANT, CodeName::Initialization, "%s",
             result == RenderCommandInterface::e_DeviceOK ? "GraphicDevice initialised."
                                                          : "GraphicDevice initialisation failed.");
    return result == RenderCommandInterface::e_DeviceOK;
}

bool ApplyDisplay2()
{
    if (LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance())
    {
        if (SDL_Window* secondary = platform->GetSecondaryWindow())
        {
            SDL_DestroyWindow(secondary);
            platform->SetSecondaryWindow(nullptr);
        }
        platform->CloseSplashScreen();
    }
    if (g_MainWindow != nullptr)
        SDL_ShowWindow(g_MainWindow);
    PAVO_NOT_THERE_YET("The keyboard display and the options monitor");
    ApplyAdvancedShadows();
    RenderCommandInterface::GetInstance().RCI_EndStartupPhase();
    return true;
}

bool SetUpProcessFunctions()
{
    LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance();
    platform->AddProcessFunction([] { LinuxPlatform_c::FrameProcessThrottle(); }, "Running FrameProcessThrottle()");
    platform->AddProcessFunction(&LinuxPlatform_c::FrameProcessPlatform, "Running FrameProcessPlatform()");
    return true;
}

// ---- throttle ----

uint32_t FrameThrottle::Begin(uint32_t now, int32_t frameRateCap, bool splash) const
{
    if (frameRateCap <= 0 || m_PreviousPass == 0 || splash)
        return 0;
    const uint32_t frameTime = 1000u / uint32_t(frameRateCap);
    const uint32_t elapsed = now - m_PreviousPass;
    return elapsed < frameTime ? frameTime + m_PreviousPass - now : 0;
}

bool FrameThrottle::Finish(uint32_t now, bool splash, int32_t loginState)
{
    m_PreviousPass = now;
    bool full = !splash || loginState == FlowControlModule_t::e_LoginStateWaitingForCinematic ||
                loginState == FlowControlModule_t::e_LoginStateInPlay;
    if (!full)
        full = now - m_LastFullFrame > 50u;
    if (full)
        m_LastFullFrame = now;
    return full;
}

void SetThrottleClock(TickFunction tick, SleepFunction sleep)
{
    g_Tick = tick != nullptr ? tick : &SystemTick;
    g_Sleep = sleep != nullptr ? sleep : &SystemSleep;
}

void ResetThrottle()
{
    g_Throttle.Reset();
    g_PowerCheckCounter = 0;
}

float EnvironmentTimeOfDay(double gameTimeSeconds, float timeScale)
{
    if (!(timeScale >= 0.0f))
        timeScale = 1.0f;
    const float hours = float(gameTimeSeconds * (1.0 / 3600.0));
    float hour = std::fmod(timeScale * hours, 24.0f);
    if (!(hour >= 0.0f && hour < 24.0f))
        hour = 0.0f;
    return std::fmin(hour, 23.95f);
}

uint64_t SingleCoreMask(uint64_t systemMask)
{
    for (uint32_t bit = 0; bit < 31; ++bit)
    {
        if (systemMask & (uint64_t(1) << bit))
            return uint64_t(1) << bit;
    }
    return 0;
}

namespace
{
// Applies the mask to every thread of the process (new threads inherit the caller's mask).
void ApplyAffinity(uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (uint32_t bit = 0; bit < 64; ++bit)
    {
        if (mask & (uint64_t(1) << bit))
            CPU_SET(bit, &set);
    }
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return;
    while (dirent* entry = readdir(tasks))
    {
        const int tid = std::atoi(entry->d_name);
        if (tid > 0)
            sched_setaffinity(tid, sizeof(set), &set);
    }
    closedir(tasks);
}

uint64_t SystemAffinityMask()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    uint64_t mask = 0;
    for (long cpu = 0; cpu < count && cpu < 64; ++cpu)
        mask |= uint64_t(1) << cpu;
    return mask;
}
} // namespace

void ToggleSingleCore()
{
    LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance();
    if (platform == nullptr)
        return;
    const uint64_t systemMask = SystemAffinityMask();
    if (platform->GetFlags() & LinuxPlatform_c::e_FlagSingleCore)
    {
        ApplyAffinity(systemMask);
        platform->ClearFlags(LinuxPlatform_c::e_FlagSingleCore);
        dbPrintf(dbIMPORTANT, CodeName::Main, "%s", "Debug: Now using all available CPU cores.");
        return;
    }
    const uint64_t single = SingleCoreMask(systemMask);
    if (single == 0)
        return;
    ApplyAffinity(single);
    platform->SetFlags(LinuxPlatform_c::e_FlagSingleCore);
    dbPrintf(dbIMPORTANT, CodeName::Main, "%s", "Debug: Now using a single CPU core.");
}
} // namespace linuxplatform

// ---------------------------------------------------------------------------------------------
// LinuxPlatform_c

LinuxPlatform_c::LinuxPlatform_c() : Platform_c(1)
{
    CoreMemoryManager::SetOutOfMemoryCallback(&LinuxPlatform_c::CollectGarbage);
    if (UniversalConfig_t::IsDeveloperUniverse())
        dbPrintf(dbIMPORTANT, CodeName::Main, "Universe is an internal development universe");
}

LinuxPlatform_c::~LinuxPlatform_c()
{
    if (CoreMemoryManager::GetOutOfMemoryCallback() == &LinuxPlatform_c::CollectGarbage)
        CoreMemoryManager::SetOutOfMemoryCallback(nullptr);
}

LinuxPlatform_c* LinuxPlatform_c::GetLinuxInstance()
{
    return dynamic_cast<LinuxPlatform_c*>(Platform_c::GetInstance());
}

void LinuxPlatform_c::SlotLoginStateChanged(FlowControlModule_t::LoginState loginState)
{
    FlowControlModule_t* flow = FlowControlModule_t::GetInstance();
    if (loginState == FlowControlModule_t::e_LoginStateLoggedOut && flow != nullptr)
    {
        if (FlowControlModule_t::s_AutoLoginUserName.IsEmpty() && !flow->IsLuaLoginRequested())
            PAVO_NOT_THERE_YET("The login browser window");
    }
    if (loginState == FlowControlModule_t::e_LoginStateDetectingOptimalGraphicalSettings && flow != nullptr)
    {
        const Variant* detected = DisplayValue("DetectedResolution");
        if (detected != nullptr && detected->GetBool())
        {
            dbPrintf(dbIMPORTANT, CodeName::Client, "Optimal graphical settings already detected, now entering play "
                                                    "state");
            flow->EnterPlayState();
        }
        else
        {
            dbPrintf(dbIMPORTANT, CodeName::Client, "Now entering detection of optimal graphical settings");
            PAVO_NOT_THERE_YET("The detection of optimal graphical settings");
        }
    }
    PostToPumpThread(
        []
        {
            if (g_MainWindow != nullptr)
                SDL_ShowWindow(g_MainWindow);
        });
    Platform_c::SlotLoginStateChanged(loginState);
}

bool LinuxPlatform_c::ParseCommandLine(const CommandLine& commandLine)
{
    if (commandLine.IsSet("noconsole"))
        SetFlags(e_FlagNoConsole);
    if (commandLine.IsSet("no3dlauncher"))
        SetFlags(e_FlagNo3DLauncher);
    return Platform_c::ParseCommandLine(commandLine);
}

bool LinuxPlatform_c::Initialize()
{
    using ServiceManager::Schedule;
    using namespace linuxplatform;
    Thread::SetMasterThread(false);
    Schedule<PreRenderingPlatform>(m_PreRenderingStage, Step<PreRenderingPlatform>(&PreRenderingPlatformInit));
    ScheduleCoreServices();
    ScheduleEngineServices();
    Schedule<Display>(m_PreRenderingStage, Step<Display>(&CreateMainWindow));
    Schedule<linuxplatform::Rendering>(m_RenderingStage, Step<linuxplatform::Rendering>(&linuxplatform::InitializeRendering));
    Schedule<Display2>(m_PostRenderingStage, Step<Display2>(&ApplyDisplay2));
    ScheduleRenderingServices();
    Schedule<PlatformProcessFuncsSetup>(m_PostRenderingStage,
                                        Step<PlatformProcessFuncsSetup>(&SetUpProcessFunctions));
    Schedule<PreRenderingShutdownDummy>(m_PreRenderingStage, Step<PreRenderingShutdownDummy>(&Nothing));
    Schedule<PostRenderingShutdownDummy>(m_PostRenderingStage, Step<PostRenderingShutdownDummy>(&Nothing));
    PAVO_NOT_THERE_YET("Power notifications and the power status");
    return true;
}

bool LinuxPlatform_c::InitializeCore()
{
    if (!Platform_c::InitializeCore())
        return false;
    if (UniversalConfig_t::GetBool("EnableDownloadReports", false))
        PAVO_NOT_THERE_YET("The resource manager's download-request signal");
    return true;
}

void LinuxPlatform_c::InitializeSound()
{
    Platform_c::InitializeSound();
    PAVO_NOT_THERE_YET("The Flash kit's audio");
}

bool LinuxPlatform_c::StartDemoMode()
{
    return Platform_c::StartDemoMode();
}

void LinuxPlatform_c::Restart()
{
    char** arguments = GetProcessArguments();
    if (arguments == nullptr)
        return;
    dbShutdown();
    execv("/proc/self/exe", arguments);
    // Still here: the exec failed; the running client goes on.
}

int32_t LinuxPlatform_c::Run()
{
    Thread::SetCurrentThreadName("Main Thread");
    while (IsRunning())
        ProcessFrame();
    PAVO_NOT_THERE_YET("Usage tracking of the quit");
    return GetExitCode();
}

std::string LinuxPlatform_c::GetOSName()
{
    return "Linux";
}

std::string LinuxPlatform_c::GetOSVersion()
{
    utsname name{};
    return uname(&name) == 0 ? std::string(name.release) : std::string("Unknown");
}

std::string LinuxPlatform_c::GetDeviceModelName()
{
    return "N/A";
}

std::string LinuxPlatform_c::GetDeviceName()
{
    char name[512] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

void LinuxPlatform_c::Terminate()
{
    Platform_c::Terminate();
    OnDestroy();
}

bool LinuxPlatform_c::InitializeWindowSystem()
{
    constexpr Uint32 k_Subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    if (SDL_WasInit(k_Subsystems) != k_Subsystems)
    {
        SDL_SetMainReady();
        if (SDL_InitSubSystem(k_Subsystems) != 0)
        {
            dbPrintf(dbCODEERROR, CodeName::Initialization, "SDL could not start its window subsystems - %s.\n",
                     SDL_GetError());
            return false;
        }
    }
    uint32_t expected = 0;
    g_PumpThread.compare_exchange_strong(expected, GetCurrentThreadId());
    return true;
}

void LinuxPlatform_c::ShutdownWindowSystem()
{
    if (g_MainWindow != nullptr)
    {
        SDL_DestroyWindow(g_MainWindow);
        g_MainWindow = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    g_PumpThread = 0;
}

bool LinuxPlatform_c::IsPumpThread()
{
    const uint32_t pump = g_PumpThread.load();
    return pump == 0 || pump == GetCurrentThreadId();
}

void LinuxPlatform_c::PostToPumpThread(std::function<void()> work)
{
    if (IsPumpThread())
    {
        work();
        return;
    }
    ScopedLock lock(g_PumpLock);
    g_PumpWork.push_back(std::move(work));
}

SDL_Window* LinuxPlatform_c::GetMainWindow()
{
    return g_MainWindow;
}

int32_t LinuxPlatform_c::GetDisplayWidth()
{
    return g_DisplayWidth;
}

int32_t LinuxPlatform_c::GetDisplayHeight()
{
    return g_DisplayHeight;
}

bool LinuxPlatform_c::IsApplicationClosing()
{
    return g_ApplicationClosing;
}

bool LinuxPlatform_c::IsDisplaySettingsChanged()
{
    return g_DisplaySettingsChanged;
}

void LinuxPlatform_c::ResetDisplayModeMemory()
{
    g_Previous = PreviousRequest{};
}

bool LinuxPlatform_c::SetDisplayMode(int32_t& width, int32_t& height, int32_t mode)
{
    SDL_Window* window = g_MainWindow;
    if (mode == 2)
    {
        if (window != nullptr)
            SDL_SetWindowFullscreen(window, 0);
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        {
            width = desktop.w;
            height = desktop.h;
        }
    }
    else if (mode == 1 && window != nullptr)
    {
        SDL_SetWindowFullscreen(window, 0);
    }
    dbPrintf(dbIMPORTANT, CodeName::Client, "Changing Display Mode, desired mode: %s@%ix%i", ModeName(mode), width,
             height);
    if (window != nullptr)
    {
        SDL_SetWindowBordered(window, mode == 1 ? SDL_TRUE : SDL_FALSE);
        // The first call remembers its request; later ones leave fullscreen before a mode
        // change or before resizing a fullscreen window.
        const PreviousRequest previous = g_Previous.m_Set ? g_Previous : PreviousRequest{true, width, height, mode};
        const bool leave = mode != previous.m_Mode ||
                           (mode == 0 && (width != previous.m_Width || height != previous.m_Height));
        if (leave)
            SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, width, height);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        SDL_SetWindowFullscreen(window, mode == 0 ? SDL_WINDOW_FULLSCREEN : 0);
        SDL_GL_GetDrawableSize(window, &width, &height);
        dbPrintf(dbIMPORTANT, CodeName::Client, "Actual Display Mode: %s@%ix%i", ModeName(mode), width, height);
        SDL_GetWindowSize(window, &width, &height);
        dbPrintf(dbIMPORTANT, CodeName::Client, "Actual Display Mode: %s@%ix%i", ModeName(mode), width, height);
    }
    g_Previous = PreviousRequest{true, width, height, mode};
    g_DisplayWidth = width;
    g_DisplayHeight = height;
    if (RenderMng* manager = RenderMng::GetInstance())
    {
        manager->SetBackBufferSize(width, height);
        manager->SetFullscreen(mode == 0);
    }
    PAVO_NOT_THERE_YET("The cameras' aspect ratio");
    return true;
}

bool LinuxPlatform_c::FrameProcessThrottle()
{
    PAVO_NOT_THERE_YET("The control centre's teleport splash flag");
    const bool splashFlag = false;
    const FlowControlModule_t* flow = FlowControlModule_t::GetInstance();
    const int32_t loginState = flow != nullptr ? int32_t(flow->GetLoginState()) : 0;
    bool splash = splashFlag && loginState != FlowControlModule_t::e_LoginStateDetectingOptimalGraphicalSettings;
    if (splash)
        Thread::Yield();
    uint32_t now = g_Tick();
    const uint32_t sleep = g_Throttle.Begin(now, Platform_c::GetFrameRateCap(), splash);
    if (sleep != 0)
    {
        g_Sleep(sleep);
        now = g_Tick();
    }
    const bool full = g_Throttle.Finish(now, splash, loginState);
    Platform_c::SetFullFrame(full);
    return full;
}

void LinuxPlatform_c::FrameProcessPlatform()
{
    ProcessMessages();
    LinuxPlatform_c* platform = GetLinuxInstance();
    if (Platform_c::IsFullFrame())
    {
        if (platform == nullptr || !(platform->GetFlags() & e_FlagSkipPlatformFrame))
            InputManager::GetInstance().Process();
        PAVO_NOT_THERE_YET("The social-network interface");
    }
    PAVO_NOT_THERE_YET("The keyboard display, Steam and the model statistics");
    if (platform != nullptr)
        platform->FrameProcessCore();
    ProcessRendering();
}

void LinuxPlatform_c::ProcessMessages()
{
    std::vector<std::function<void()>> work;
    {
        ScopedLock lock(g_PumpLock);
        work.swap(g_PumpWork);
    }
    for (std::function<void()>& item : work)
        item();

    LinuxPlatform_c* platform = GetLinuxInstance();
    if (platform == nullptr || SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    platform->m_JoypadPresent = SDL_NumJoysticks() > 0;
    InputManager& input = InputManager::GetInstance();
    int32_t keyEvents = 0;
    int32_t joypadEvents = 0;
    int32_t touchEvents = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (DeveloperTools::HandleEvent(event))
            continue;
        switch (event.type)
        {
        case SDL_WINDOWEVENT:
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                platform->OnActivateApp(true);
                platform->OnSetFocus();
                break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_FOCUS_LOST:
                platform->OnActivateApp(false);
                platform->OnKillFocus();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                if (FlowControlModule_t* flow = FlowControlModule_t::GetInstance())
                    flow->InitiateLogout(q7Engine::e_CloseReasonQuitToSystem, 1);
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            input.PlatformProcessEvent(event);
            if (!input.IsTextInputActive())
                ++keyEvents;
            break;
        case SDL_TEXTINPUT:
        case SDL_CONTROLLERDEVICEREMOVED:
            platform->m_JoypadPresent = false;
            input.PlatformProcessEvent(event);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERAXISMOTION:
            input.PlatformProcessEvent(event);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            ++joypadEvents;
            input.PlatformProcessEvent(event);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            input.PlatformProcessEvent(event);
            platform->m_JoypadPresent = true;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_MULTIGESTURE:
            ++touchEvents;
            input.PlatformProcessEvent(event);
            break;
        default:
            break;
        }
    }
    platform->ApplyInputActivity(keyEvents, joypadEvents, touchEvents);
    PAVO_NOT_THERE_YET("The GUI's mouse-pointer visibility");
}

void LinuxPlatform_c::ApplyInputActivity(int32_t keyEvents, int32_t joypadEvents, int32_t touchEvents)
{
    int32_t newMode = -1;
    if (touchEvents > 0)
    {
        if (m_InputMode != e_InputTouch)
        {
            ++m_TouchActivity;
            m_KeyActivity = 0;
            m_JoypadActivity = 0;
            if (m_TouchActivity >= 10)
                newMode = e_InputTouch;
        }
    }
    else if (joypadEvents > 0)
    {
        if (m_InputMode != e_InputJoypad && m_JoypadPresent)
        {
            ++m_JoypadActivity;
            if (m_JoypadActivity >= 5)
                newMode = e_InputJoypad;
        }
    }
    else if (keyEvents > 0)
    {
        if (m_InputMode != e_InputKeyboardMouse)
        {
            ++m_KeyActivity;
            if (m_KeyActivity >= 5)
                newMode = e_InputKeyboardMouse;
        }
    }
    if (newMode < 0)
        return;
    m_KeyActivity = 0;
    m_TouchActivity = 0;
    m_JoypadActivity = 0;
    m_InputMode = newMode;
    PAVO_NOT_THERE_YET("The Flash UI's input mode");
}

void LinuxPlatform_c::ProcessRendering()
{
    LinuxPlatform_c* platform = GetLinuxInstance();
    if (platform != nullptr && (platform->GetFlags() & e_FlagSkipPlatformFrame))
        return;
    PAVO_NOT_THERE_YET("The environment's time of day");
    if (g_DisplaySettingsChanged)
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t mode = 0;
        ReadDisplaySettings(width, height, mode);
        SetDisplayMode(width, height, mode);
        g_DisplaySettingsChanged = false;
    }
    if (++g_PowerCheckCounter >= 10)
    {
        PAVO_NOT_THERE_YET("The power check");
        g_PowerCheckCounter = 0;
    }
    PAVO_NOT_THERE_YET("The GUI's window controller");
    if (platform != nullptr)
        platform->RenderingProcessCore();
}

void LinuxPlatform_c::OnActivateApp(bool active)
{
    if (active)
    {
        dbPrintf(dbINFO2, CodeName::Main, "(WM_ACTIVATEAPP): Application actived.\n");
        OnApplicationActivated();
    }
    else
    {
        dbPrintf(dbINFO2, CodeName::Main, "(WM_ACTIVATEAPP): Application deactived.\n");
        OnApplicationDeactivated();
    }
}

void LinuxPlatform_c::OnSetFocus()
{
    dbPrintf(dbINFO2, CodeName::Main, "(WM_SETFOCUS): App got focus.");
    InputManager::GetInstance().SignalFocusGained.Emit();
}

void LinuxPlatform_c::OnKillFocus()
{
    dbPrintf(dbINFO2, CodeName::Main, "(WM_KILLFOCUS): App lost focus.");
    InputManager::GetInstance().SignalFocusLost.Emit();
}

void LinuxPlatform_c::OnSize(int32_t sizeType)
{
    if (sizeType == 1)
    {
        dbPrintf(dbINFO2, CodeName::Main, "(WM_SIZE): App minimized.");
        OnApplicationDeactivated();
    }
    else
    {
        dbPrintf(dbINFO2, CodeName::Main, "(WM_SIZE): App restored.");
        OnApplicationActivated();
    }
}

int32_t LinuxPlatform_c::OnSetCursor()
{
    return 1;
}

void LinuxPlatform_c::OnDestroy()
{
    dbPrintf(dbINFO2, CodeName::Main, "Shutting down client...");
    PostToPumpThread([] { SDL_EnableScreenSaver(); });
    g_ApplicationClosing = true;
    dbPrintf(dbINFO2, CodeName::Main, "Shutting down client...DONE");
}

bool LinuxPlatform_c::CollectGarbage(uint32_t requestedSize)
{
    if (requestedSize > 0x40000000u)
    {
        dbPrintf(dbCODEWARNING, CodeName::Main, "CollectGarbage: requested size (%u) is beyond sanity limit.",
                 requestedSize);
        WriteClientStatus(3);
    }
    PAVO_NOT_THERE_YET("The resource cache trim and the engine caches' garbage collection");
    // Memory handed back to the system makes a retry worthwhile.
    return malloc_trim(0) != 0;
}
