#pragma once
// The platform object of the Linux client: the one concrete Platform_c of the program. It adds
// the main window (SDL2) with its display modes, the window-event pump with the input-mode
// switching, the platform's start-up services (seven stage services with their steps, the
// graphics device start), the per-frame throttle and platform step, and the Linux forms of the
// platform's virtual operations (restart by execv of /proc/self/exe, OS names).
//
// Threads (threading mode 1, fixed by the constructor): construction, Initialize, Run and the
// virtual operations run on the main thread, which only creates and uses the renderer's context
// and presents. Every SDL window, event, cursor, clipboard and text-input call runs on the pump
// thread: the thread that runs the pre-rendering list and the frame's process functions (the
// engine thread in mode 1). The window system (WindowSystem.h) marks the thread that starts it,
// the splash screen's or InitializeWindowSystem's, as the pump thread;
// work another thread needs done there goes through PostToPumpThread and runs at the start of
// the next ProcessMessages. The flag word is atomic (Platform_c); the input-mode counters belong
// to the pump thread.
//
// The static functions reach the platform through Platform_c::GetInstance, never a captured this.

#include "PavoCode/client/Platforms/Platform.h"

#include "EngineCode/CoreLibraries/Core/Utils/ResourceId.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct SDL_Window;
class G15Handler_c;

class LinuxPlatform_c : public Platform_c
{
public:
    // Flag-word bits this platform sets or reads (beside those of Platform_c).
    enum LinuxFlag : uint32_t
    {
        e_FlagNewOSVersion = 0x10000,
        // Skips the platform's input processing and its rendering step.
        e_FlagSkipPlatformFrame = 0x20000,
        e_FlagSingleCore = 0x80000000u,
    };

    enum InputMode : int32_t
    {
        e_InputKeyboardMouse = 0,
        e_InputTouch = 1,
        e_InputJoypad = 2,
    };

    LinuxPlatform_c();
    ~LinuxPlatform_c() override;

    static LinuxPlatform_c* GetLinuxInstance();
    // Atomic AND-NOT on the flag word; answers the resulting word.
    uint32_t ClearFlags(uint32_t mask) { return m_Flags.fetch_and(~mask, std::memory_order_acq_rel) & ~mask; }

    // ---- virtual operations ----
    void SlotLoginStateChanged(FlowControlModule_t::LoginState loginState) override;
    // "noconsole" sets 0x40000, "no3dlauncher" 0x80, then the base parser.
    bool ParseCommandLine(const CommandLine& commandLine) override;
    bool Initialize() override;
    bool InitializeCore() override;
    void InitializeSound() override;
    bool StartDemoMode() override;
    // Starts the launcher beside the program file and ends the process; false without one.
    bool StartLauncher() override;
    // Replaces the process by a new instance with the saved arguments (execv of /proc/self/exe).
    void Restart() override;
    // Names the thread "Main Thread" and calls ProcessFrame while the platform runs; answers the
    // exit code.
    int32_t Run() override;
    std::string GetOSName() override;
    std::string GetOSVersion() override;
    std::string GetDeviceModelName() override;
    std::string GetDeviceName() override;
    void Terminate() override;

    // ---- window system ----
    // Initialises SDL's video, events, joystick and game-controller subsystems on the calling
    // thread unless the splash screen has done so already. False (with a log line) when SDL
    // refuses (no display).
    static bool InitializeWindowSystem();
    // Destroys the main window, closes the input devices' controllers and quits the window
    // subsystems once (the pre-rendering shutdown, on the pump thread).
    static void ShutdownWindowSystem();
    static bool IsPumpThread();
    // Queues work for the pump thread (any thread).
    static void PostToPumpThread(std::function<void()> work);
    // Runs the work queued for the pump thread (pump thread).
    static void RunPumpWork();
    static SDL_Window* GetMainWindow();
    // The window of the splash or of another start-up screen, destroyed by the Display2 step.
    void SetSecondaryWindow(SDL_Window* window) { m_SecondaryWindow = window; }
    SDL_Window* GetSecondaryWindow() const { return m_SecondaryWindow; }
    static int32_t GetDisplayWidth();
    static int32_t GetDisplayHeight();
    static bool IsApplicationClosing();

    // ---- keyboard display ----
    // The platform's one keyboard display handler, created on first use (the Display2 step, else
    // the first frame step) and deleted by the post-rendering shutdown. Pump thread.
    G15Handler_c& GetG15Handler();
    void DeleteG15Handler();

    // ---- display ----
    // Applies the mode (0 fullscreen, 1 windowed, 2 maximised windowed) and answers the actual
    // client size through width and height. Always true.
    static bool SetDisplayMode(int32_t& width, int32_t& height, int32_t mode);
    // Forgets the previous request (tests).
    static void ResetDisplayModeMemory();
    static bool IsDisplaySettingsChanged();

    // ---- per-frame ----
    // Paces the frame and decides whether it is full; answers the new full-frame flag.
    static bool FrameProcessThrottle();
    static void FrameProcessPlatform();
    static void ProcessMessages();
    static void ProcessRendering();

    // ---- event pump ----
    int32_t GetInputMode() const { return m_InputMode; }
    // Counts one pump pass's events of each kind and switches the input mode as the counters
    // say (touch before joypad before keys).
    void ApplyInputActivity(int32_t keyEvents, int32_t joypadEvents, int32_t touchEvents);
    bool IsJoypadPresent() const { return m_JoypadPresent; }
    void SetJoypadPresent(bool present) { m_JoypadPresent = present; }
    void OnActivateApp(bool active);
    void OnSetFocus();
    void OnKillFocus();
    void OnSize(int32_t sizeType);
    int32_t OnSetCursor();
    // The shutdown notice: screen saver allowed again, closing mark, window handle cleared.
    void OnDestroy();

    // ---- memory ----
    // Out-of-memory callback: trims caches and answers whether a retry can succeed.
    static bool CollectGarbage(uint32_t requestedSize);

    // Call stacks of resource downloads while download reports are on (developer report), by
    // the resource's printed identifier; a later download of the same resource replaces its
    // entry. Any thread.
    void StoreDownloadReport(const std::string& resource, std::string stack);
    std::map<std::string, std::string> GetDownloadReports() const;

private:
    SDL_Window* m_SecondaryWindow = nullptr;
    int32_t m_InputMode = e_InputKeyboardMouse;
    int32_t m_KeyActivity = 0;
    int32_t m_TouchActivity = 0;
    int32_t m_JoypadActivity = 0;
    bool m_JoypadPresent = false;
    mutable std::mutex m_DownloadReportsLock;
    std::map<std::string, std::string> m_DownloadReports;
    std::unique_ptr<G15Handler_c> m_pG15Handler;
};

namespace linuxplatform
{
// The first pre-rendering step: the installation lock, Steam, the operating system's checks, the
// memory benchmark service, the program's pre-rendering hook (Platform_c::SetPreRenderingHook),
// the platform hotkeys and the system report; false when a check refused.
bool PreRenderingPlatformInit();
// The window steps of the staged start-up (the service manager calls them; tests call them
// directly on the pump thread). CreateMainWindow starts the window system when the splash has
// not, creates the hidden main window, hands it to the input manager, binds the display values
// and applies them; false without a window. ApplyDisplay2 closes the start-up windows and shows
// the main window.
bool CreateMainWindow();
bool ApplyDisplay2();
// The rendering list's step: creates the graphics device for the main window and posts the usage
// events "rendering" with "start", then "success" or "error"; false unless the device started.
bool InitializeRendering();
// The render tweak of the main window's creation, run again on every game-tweak reload: a
// "TWK_Tracer_MinimumRenderDeltatime" above 0 becomes the tracer effects' minimum time between
// renders; 0, a negative value, NaN or no table keep the minimum as it was.
void ApplyRenderTweaks();
// The rendering step's part for the display values: when one changed since, applies
// "DisplayMode" and "DisplayResolution" through SetDisplayMode and answers true.
bool ApplyChangedDisplaySettings();

// The throttle's arithmetic, apart from its clock: one pass at `now` (milliseconds). Sets
// sleepMs to the time to sleep before the frame goes on (0 for none); the caller sleeps and
// passes the time after sleeping to Finish, which answers the full-frame flag.
class FrameThrottle
{
public:
    uint32_t Begin(uint32_t now, int32_t frameRateCap, bool splash) const;
    bool Finish(uint32_t now, bool splash, int32_t loginState);
    void Reset() { *this = FrameThrottle(); }

private:
    uint32_t m_PreviousPass = 0;
    uint32_t m_LastFullFrame = 0;
};

// Millisecond clock and sleep of the throttle; tests inject their own (null restores the
// system's monotonic clock and nanosleep).
using TickFunction = uint32_t (*)();
using SleepFunction = void (*)(uint32_t milliseconds);
void SetThrottleClock(TickFunction tick, SleepFunction sleep);
void ResetThrottle();

// The time of day the environment is given for a game time in seconds and a time scale:
// hours of the scaled time modulo 24, clamped to [0, 23.95]; a negative scale counts as 1.0.
float EnvironmentTimeOfDay(double gameTimeSeconds, float timeScale);

// The time of day for the environment effects: when the environment follows the game clock, it
// gets the clock's day period and EnvironmentTimeOfDay of the game time (a negative time scale
// raises "vTimeScale >= 0.0" and counts as 1). Answers whether it follows the clock.
bool ApplyEnvironmentTimeOfDay();

// Steam (StartSteam in the first pre-rendering step): on success the overlay and screenshot
// callbacks are connected and screenshots hooked. The callbacks run each frame while Steam runs;
// StopSteam (the post-rendering shutdown) shuts it down once.
bool StartSteam();
bool IsSteamStarted();
void RunSteamCallbacks();
void StopSteam();
// The overlay hides the login browser while open and shows it again on close unless a login
// user name is set.
void OnSteamOverlayActivated(bool open);
// Asks the renderer for the next frame as "rgb"; WriteSteamScreenshot hands it to Steam with
// the size of "DisplayResolution" when the data holds that many pixels, then frees it.
void OnSteamScreenshotRequested();
void WriteSteamScreenshot(RenderCommandInterface::ImageBuffer& buffer);

// The download-request slot of download reports: the call stack (up to 256 frames after the
// first four, one hexadecimal return address a line) under the resource's identifier.
void RecordDownloadStack(ResourceId id);

// Registers the platform's own hotkey, the single-core toggle, once per process.
constexpr int32_t k_ToggleCpuAffinityAction = 62;
// The hotkey action that runs the detection of optimal graphics settings.
constexpr int32_t k_AutoDetectSettingsAction = 144;
void RegisterPlatformHotkeys();

// The lowest set bit of the system mask among bits 0 to 30, or 0 when none.
uint64_t SingleCoreMask(uint64_t systemMask);
// The developer toggle between one CPU core and all of them (hotkey action 62).
void ToggleSingleCore();
} // namespace linuxplatform
