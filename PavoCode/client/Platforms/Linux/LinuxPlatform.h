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
// engine thread in mode 1). InitializeWindowSystem marks the calling thread as the pump thread;
// work another thread needs done there goes through PostToPumpThread and runs at the start of
// the next ProcessMessages. The flag word is atomic (Platform_c); the input-mode counters belong
// to the pump thread.
//
// The static functions reach the platform through Platform_c::GetInstance, never a captured this.

#include "PavoCode/client/Platforms/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct SDL_Window;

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
    static void ShutdownWindowSystem();
    static bool IsPumpThread();
    // Queues work for the pump thread (any thread).
    static void PostToPumpThread(std::function<void()> work);
    static SDL_Window* GetMainWindow();
    // The window of the splash or of another start-up screen, destroyed by the Display2 step.
    void SetSecondaryWindow(SDL_Window* window) { m_SecondaryWindow = window; }
    SDL_Window* GetSecondaryWindow() const { return m_SecondaryWindow; }
    static int32_t GetDisplayWidth();
    static int32_t GetDisplayHeight();
    static bool IsApplicationClosing();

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

    // Call stacks of resource downloads while download reports are on (developer report).
    const std::map<std::string, std::string>& GetDownloadReports() const { return m_DownloadReports; }

private:
    SDL_Window* m_SecondaryWindow = nullptr;
    int32_t m_InputMode = e_InputKeyboardMouse;
    int32_t m_KeyActivity = 0;
    int32_t m_TouchActivity = 0;
    int32_t m_JoypadActivity = 0;
    bool m_JoypadPresent = false;
    std::map<std::string, std::string> m_DownloadReports;
};

namespace linuxplatform
{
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

// The lowest set bit of the system mask among bits 0 to 30, or 0 when none.
uint64_t SingleCoreMask(uint64_t systemMask);
// The developer toggle between one CPU core and all of them (hotkey action 62).
void ToggleSingleCore();
} // namespace linuxplatform
