#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "PavoCode/client/Demo/PavoDemoMode.h"
#include "PavoCode/client/ErrorHandling/ClientBugReport.h"
#include "PavoCode/client/ErrorHandling/MemoryBenchmark.h"
#include "PavoCode/client/G15Handler/G15Handler.h"
#include "PavoCode/client/LoginWindow/LoginWindow.h"
#include "PavoCode/client/Platforms/BitmapDialog.h"
#include "PavoCode/client/Platforms/Linux/OptimalGraphics.h"
#include "PavoCode/client/Platforms/Linux/PowerCheck.h"
#include "PavoCode/client/Platforms/Linux/RunPermission.h"
#include "PavoCode/client/Platforms/Linux/SystemReport.h"
#include "PavoCode/client/Platforms/Linux/WindowSystem.h"
#include "PavoCode/client/Platforms/StageServices.h"
#include "PavoCode/client/WebBrowser/WebBrowser.h"
#include "PavoCode/client/vtprofile/FrameStallBreaker.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/EffectManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameTime/GameTime.h"
#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Watchdog.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/String/NameHash.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Utils/CommandLine.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CoreConfig/UniversalConfig.h"
#include "EngineCode/CoreLibraries/CoreEnvironment/EnvironmentManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/MouseCursor.h"
#include "EngineCode/CoreLibraries/CoreProfile/ProfilerZone.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/CoreLibraries/CoreSteam/SteamInterface.h"

#include <SDL.h>

#include <dirent.h>
#include <malloc.h>
#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

namespace
{
SDL_Window* g_MainWindow = nullptr;
int32_t g_DisplayWidth = 1024;
int32_t g_DisplayHeight = 768;
std::atomic<bool> g_DisplaySettingsChanged{false};
std::atomic<bool> g_ApplicationClosing{false};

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

using ::platform::ReportNotThereYet;
#define PAVO_NOT_THERE_YET(text)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<bool> s_Reported{false};                                                                    \
        ReportNotThereYet(s_Reported, text);                                                                           \
    } while (false)

// The options monitor is opened by the display step and closed by the window teardown: one
// line for both.
void ReportOptionsMonitorNotThereYet()
{
    static std::atomic<bool> s_Reported{false};
    ReportNotThereYet(s_Reported, "The options monitor");
}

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
    // Releases the window resources: the options monitor, then the main window and the window
    // system, on the pump thread that started it.
    ~PreRenderingShutdownDummy()
    {
        ReportOptionsMonitorNotThereYet();
        LinuxPlatform_c::ShutdownWindowSystem();
    }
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
        linuxplatform::StopSteam();
        if (LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance())
            platform->DeleteG15Handler();
        PAVO_NOT_THERE_YET("The social-network interface and the Flash player's stop");
        ServiceManager::Closedown<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext());
        linuxplatform::StopFrameStallBreaker();
    }
    PostRenderingShutdownDummy(const PostRenderingShutdownDummy&) = delete;
    PostRenderingShutdownDummy& operator=(const PostRenderingShutdownDummy&) = delete;
};

QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(PreRenderingPlatform,
                                                                                linuxplatform::PreRenderingPlatform);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Display, linuxplatform::Display);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Rendering, linuxplatform::Rendering);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(Display2, linuxplatform::Display2);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(
    PlatformProcessFuncsSetup, linuxplatform::PlatformProcessFuncsSetup);
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR_WITHOUT_DEFAULT(
    PreRenderingShutdownDummy, linuxplatform::PreRenderingShutdownDummy);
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
    // The service-pack notice and the heap switch have no counterpart here; usage events are
    // started by the core step.
    if (!linuxplatform::TakeInstallLockIfPatched())
        return false;
    linuxplatform::StartSteam();
    if (!linuxplatform::CheckOperatingSystemPermissions())
        return false;
    ServiceManager::Initialize<MemoryBenchmark_c>(ServiceManager::GetGlobalServiceContext());
    // The program's part of this step: the input slots.
    Platform_c::RunPreRenderingHook();
    linuxplatform::RegisterPlatformHotkeys();
    // The system report for the one-time diagnostics upload; a failure only loses the report.
    linuxplatform::WriteSystemReport(linuxplatform::k_SystemReportFileName);
    return true;
}

bool CreateMainWindow()
{
    RDBGameTweaks::GetChangedSignal().ConnectStatic(&ApplyRenderTweaks);
    ApplyRenderTweaks();
    // Without a window system there is no window either: the same failure path follows.
    if (LinuxPlatform_c::InitializeWindowSystem())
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
    SendUsageEventValue(String("rendering"), String("start"));
    const int32_t result = RenderCommandInterface::GetInstance().RCI_InitializeDevice(
        g_MainWindow, LinuxPlatform_c::GetDisplayWidth(), LinuxPlatform_c::GetDisplayHeight(), 0, 0, 0);
    if (result == RenderCommandInterface::e_DeviceUnsupportedHardware)
    {
        // Window work belongs to the pump thread, which in mode 1 waits for this list right now:
        // the screen shows as soon as that thread runs its queued work again, at the latest when
        // the failed start-up closes the window system, and the program ends after it.
        LinuxPlatform_c::PostToPumpThread(
            []
            {
                if (g_MainWindow != nullptr)
                {
                    SDL_DestroyWindow(g_MainWindow);
                    g_MainWindow = nullptr;
                }
                bitmapdialog::Dialog dialog = bitmapdialog::MakeUnsupportedHardwareDialog();
                bitmapdialog::RunBitmapDialog(dialog);
            });
    }
    dbPrintf(dbIMPORTANT, CodeName::Initialization, "%s",
             result == RenderCommandInterface::e_DeviceOK ? "GraphicDevice initialised."
                                                          : "GraphicDevice initialisation failed.");
    const bool ok = result == RenderCommandInterface::e_DeviceOK;
    SendUsageEventValue(String("rendering"), String(ok ? "success" : "error"));
    return ok;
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
    if (LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance())
        platform->GetG15Handler();
    ReportOptionsMonitorNotThereYet();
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

void ApplyRenderTweaks()
{
    if (!RDBGameTweaks::IsLoaded())
        return;
    float minimum = 0.0f;
    RDBGameTweaks::GetInstancePtr()->GetFloatByHash(ElfHash("TWK_Tracer_MinimumRenderDeltatime"), minimum);
    if (minimum > 0.0f)
        EffectManager::SetTracerMinimumRenderDeltaTime(minimum);
}

bool ApplyChangedDisplaySettings()
{
    if (!g_DisplaySettingsChanged)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mode = 0;
    ReadDisplaySettings(width, height, mode);
    LinuxPlatform_c::SetDisplayMode(width, height, mode);
    g_DisplaySettingsChanged = false;
    return true;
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

// ---- platform hotkeys ----

void RegisterPlatformHotkeys()
{
    // Registered once per process: a second handler would undo the first on every press.
    static std::once_flag s_Registered;
    std::call_once(s_Registered,
                   []
                   {
                       HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
                       hub.RegisterHandler(k_ToggleCpuAffinityAction, &ToggleSingleCore);
                       hub.RegisterHandler(k_AutoDetectSettingsAction, &DetectOptimalGraphicSettings);
                   });
}

// ---- Steam ----

namespace
{
std::atomic<bool> g_SteamRunning{false};
} // namespace

bool StartSteam()
{
    SteamInterface& steam = SteamInterface::GetInstance();
    if (!steam.Init())
        return false;
    g_SteamRunning = true;
    steam.SignalOverlayActivated.ConnectStatic(&OnSteamOverlayActivated);
    steam.SignalScreenshotRequested.ConnectStatic(&OnSteamScreenshotRequested);
    steam.HookScreenshots(true);
    return true;
}

bool IsSteamStarted()
{
    return g_SteamRunning;
}

void RunSteamCallbacks()
{
    if (!g_SteamRunning)
        return;
    SteamInterface& steam = SteamInterface::GetInstance();
    if (steam.IsSteamRunning())
        steam.RunCallbacks();
}

void StopSteam()
{
    if (!g_SteamRunning.exchange(false))
        return;
    SteamInterface::GetInstance().Shutdown();
}

void OnSteamOverlayActivated(bool open)
{
    WebBrowserInterface* browser = LoginWindow::GetInstance().GetBrowser();
    if (browser == nullptr)
        return;
    if (open)
        browser->Show(false);
    else if (FlowControlModule_t::s_LoginUserName.IsEmpty())
        browser->Show(true);
}

void OnSteamScreenshotRequested()
{
    RenderCommandInterface::ImageBuffer buffer;
    buffer.m_PixelFormat = "rgb";
    RenderCommandInterface::GetInstance().RCI_CaptureFrame(&WriteSteamScreenshot, std::move(buffer));
}

void WriteSteamScreenshot(RenderCommandInterface::ImageBuffer& buffer)
{
    const Variant* resolution = DisplayValue("DisplayResolution");
    if (!buffer.m_Data.empty() && resolution != nullptr && resolution->GetType() == Variant::T_IPOINT)
    {
        const int32_t width = resolution->GetIPoint().x;
        const int32_t height = resolution->GetIPoint().y;
        // Steam reads width x height pixels: a frame captured before a resize may hold fewer.
        const uint64_t needed = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 3u;
        if (width > 0 && height > 0 && buffer.m_Data.size() >= needed)
            SteamInterface::GetInstance().WriteScreenshot(buffer.m_Data.data(), buffer.m_Data.size(), width, height);
        else
            dbPrintf(dbCODEWARNING, CodeName::Main, "Steam screenshot of %zu bytes does not hold %ix%i pixels.",
                     buffer.m_Data.size(), width, height);
    }
    std::vector<uint8_t>().swap(buffer.m_Data);
}

// ---- download reports ----

void RecordDownloadStack(ResourceId id)
{
    LinuxPlatform_c* platform = LinuxPlatform_c::GetLinuxInstance();
    if (platform == nullptr)
        return;
    constexpr uint32_t k_Skipped = 4;
    void* frames[256 + k_Skipped] = {};
    const uint32_t count = CaptureCallStack(frames, 256 + k_Skipped, false);
    std::string stack;
    char line[32];
    for (uint32_t index = k_Skipped; index < count; ++index)
    {
        std::snprintf(line, sizeof(line), "%08" PRIxPTR "\n", reinterpret_cast<uintptr_t>(frames[index]));
        stack += line;
    }
    std::ostringstream key;
    id.Print(key);
    platform->StoreDownloadReport(key.str(), std::move(stack));
}

// ---- environment ----

bool ApplyEnvironmentTimeOfDay()
{
    EnvironmentManager& environment = EnvironmentManager::GetInstance();
    if (!environment.FollowsGameClock())
        return false;
    GameTime_t& clock = GameTime_t::GetInstance();
    const float scale = environment.GetTimeScale();
    if (!(scale >= 0.0f))
        HandleAssert("vTimeScale >= 0.0", __FILE__, __LINE__, e_AssertSilent);
    environment.SetDayPeriod(clock.GetDayPeriod());
    environment.SetTimeOfDay(EnvironmentTimeOfDay(clock.GetGameTime(), scale));
    return true;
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

G15Handler_c& LinuxPlatform_c::GetG15Handler()
{
    if (m_pG15Handler == nullptr)
        m_pG15Handler = std::make_unique<G15Handler_c>();
    return *m_pG15Handler;
}

void LinuxPlatform_c::DeleteG15Handler()
{
    m_pG15Handler.reset();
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
        if (PavoDemoMode::IsPlaying() && PavoDemoMode::GetInstance()->IsRunning())
        {
            // A played session runs without a server: the credentials only stand in.
            FlowControlModule_t::s_LoginUserName = String("demo");
            FlowControlModule_t::s_LoginPassword = String("demo-playback");
            flow->BeginLogin();
        }
        else if (FlowControlModule_t::s_AutoLoginUserName.IsEmpty() && !flow->IsLuaLoginRequested())
            LoginWindow::GetInstance().OpenLoginWindow(g_DisplayWidth, g_DisplayHeight);
    }
    if (loginState == FlowControlModule_t::e_LoginStateDetectingOptimalGraphicalSettings && flow != nullptr)
    {
        const Variant* detected = DisplayValue("DetectedResolution");
        if (detected != nullptr && detected->GetBool())
        {
            dbPrintf(dbIMPORTANT, CodeName::Client,
                     "Optimal graphical settings already detected, now entering play "
                     "state");
            flow->EnterPlayState();
        }
        else
        {
            dbPrintf(dbIMPORTANT, CodeName::Client, "Now entering detection of optimal graphical settings");
            linuxplatform::DetectOptimalGraphicSettings();
        }
    }
    PostToPumpThread(
        []
        {
            if (g_MainWindow != nullptr)
                SDL_ShowWindow(g_MainWindow);
        });
    LoginWindow::GetInstance().OnLoginStateChanged(loginState);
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
    // Cursor commands arrive with the render commands; SDL cursors belong to the pump thread.
    Mouse::Manager::SetDispatcher(&LinuxPlatform_c::PostToPumpThread);
    Schedule<PreRenderingPlatform>(m_PreRenderingStage, Step<PreRenderingPlatform>(&PreRenderingPlatformInit));
    ScheduleCoreServices();
    ScheduleEngineServices();
    Schedule<Display>(m_PreRenderingStage, Step<Display>(&CreateMainWindow));
    Schedule<linuxplatform::Rendering>(m_RenderingStage,
                                       Step<linuxplatform::Rendering>(&linuxplatform::InitializeRendering));
    Schedule<Display2>(m_PostRenderingStage, Step<Display2>(&ApplyDisplay2));
    ScheduleRenderingServices();
    Schedule<PlatformProcessFuncsSetup>(m_PostRenderingStage, Step<PlatformProcessFuncsSetup>(&SetUpProcessFunctions));
    Schedule<PreRenderingShutdownDummy>(m_PreRenderingStage, Step<PreRenderingShutdownDummy>(&Nothing));
    Schedule<PostRenderingShutdownDummy>(m_PostRenderingStage, Step<PostRenderingShutdownDummy>(&Nothing));
    // The power check reads the power supplies itself each time; this system sends no power
    // notifications to register for.
    return true;
}

bool LinuxPlatform_c::InitializeCore()
{
    if (!Platform_c::InitializeCore())
        return false;
    if (UniversalConfig_t::GetBool("EnableDownloadReports", false))
        ResourceManager::GetDownloadRequestSignal().ConnectStatic(&linuxplatform::RecordDownloadStack);
    return true;
}

void LinuxPlatform_c::InitializeSound()
{
    Platform_c::InitializeSound();
    PAVO_NOT_THERE_YET("The Flash kit's audio");
}

bool LinuxPlatform_c::StartDemoMode()
{
    LoginWindow::GetInstance().Hide();
    return Platform_c::StartDemoMode();
}

bool LinuxPlatform_c::StartLauncher()
{
    return loginwindow::StartLauncher();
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
    SendUsageEvent(String("quit"));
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
    LoginWindow::GetInstance().Destroy();
    Platform_c::Terminate();
    OnDestroy();
}

bool LinuxPlatform_c::InitializeWindowSystem()
{
    if (windowsystem::Start())
        return true;
    dbPrintf(dbCODEERROR, CodeName::Initialization, "SDL could not start its window subsystems - %s.\n",
             SDL_GetError());
    return false;
}

void LinuxPlatform_c::ShutdownWindowSystem()
{
    // Work still queued for the window thread runs before its window system goes.
    RunPumpWork();
    // The login window and the browser library's state go on the thread that made them, before
    // the process exit (whose handlers skip that library).
    LoginWindow::GetInstance().Destroy();
    webbrowser::ShutdownGtk();
    if (g_MainWindow != nullptr)
    {
        SDL_DestroyWindow(g_MainWindow);
        g_MainWindow = nullptr;
    }
    // The joypads hold game controllers of the subsystem about to be quit.
    InputManager::GetInstance().ShutdownDevices();
    windowsystem::Stop();
}

bool LinuxPlatform_c::IsPumpThread()
{
    const uint32_t pump = windowsystem::GetPumpThreadID();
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
        const bool leave =
            mode != previous.m_Mode || (mode == 0 && (width != previous.m_Width || height != previous.m_Height));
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
    linuxplatform::SignalFrameStart();
    // A crash report can only carry what was gathered before the crash: the values are taken
    // here, about once a second, into the buffer the crash handler writes out.
    ClientBugReport::RefreshCrashSnapshotPeriodically();
    ProcessMessages();
    LinuxPlatform_c* platform = GetLinuxInstance();
    if (Platform_c::IsFullFrame())
    {
        if (platform == nullptr || !(platform->GetFlags() & e_FlagSkipPlatformFrame))
            InputManager::GetInstance().Process();
        PAVO_NOT_THERE_YET("The social-network interface");
    }
    if (platform != nullptr)
    {
        static thread_local uint32_t s_Zone = 0;
        ProfilerZone zone(s_Zone, "G15Handler", CodeName::G15Handler);
        platform->GetG15Handler().FrameProcess();
    }
    PAVO_NOT_THERE_YET("The model statistics");
    linuxplatform::RunSteamCallbacks();
    if (platform != nullptr)
        platform->FrameProcessCore();
    ProcessRendering();
}

void LinuxPlatform_c::RunPumpWork()
{
    std::vector<std::function<void()>> work;
    {
        ScopedLock lock(g_PumpLock);
        work.swap(g_PumpWork);
    }
    for (std::function<void()>& item : work)
        item();
}

void LinuxPlatform_c::ProcessMessages()
{
    RunPumpWork();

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
        // A playing demo is the session's only input: live input events are held back.
        if (PavoDemoMode::IsPlaying() && PavoDemoMode::GetInstance()->FilterLiveEvent(event))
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
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // Touch positions and the virtual pointer are scaled by the window's size.
                input.PlatformProcessEvent(event);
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
        case SDL_TEXTEDITING:
        case SDL_TEXTINPUT:
        case SDL_KEYMAPCHANGED:
            // Composition, typed text and the keyboard layout change go to the input manager.
            input.PlatformProcessEvent(event);
            break;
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
    // The browser window lives in GTK beside SDL; its events are dispatched here, on this thread.
    webbrowser::ProcessGtkEvents();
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
    linuxplatform::ApplyEnvironmentTimeOfDay();
    linuxplatform::ApplyChangedDisplaySettings();
    if (++g_PowerCheckCounter >= 10)
    {
        linuxplatform::CheckPowerInfo();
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

void LinuxPlatform_c::StoreDownloadReport(const std::string& resource, std::string stack)
{
    std::lock_guard<std::mutex> lock(m_DownloadReportsLock);
    m_DownloadReports[resource] = std::move(stack);
}

std::map<std::string, std::string> LinuxPlatform_c::GetDownloadReports() const
{
    std::lock_guard<std::mutex> lock(m_DownloadReportsLock);
    return m_DownloadReports;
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
