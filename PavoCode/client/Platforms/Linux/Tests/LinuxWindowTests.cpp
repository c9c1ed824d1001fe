// The main window, its display modes, the one owner of the window system and the event pump,
// against a real X display (a private Xvfb when none is set).

#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"
#include "PavoCode/client/Platforms/Linux/Tests/VirtualDisplay.h"
#include "PavoCode/client/Platforms/Linux/WindowSystem.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
const ::testing::Environment* const g_Display = ::testing::AddGlobalTestEnvironment(new testsupport::VirtualDisplay());

constexpr Uint32 k_WindowSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

uint32_t StartOnOtherThread()
{
    uint32_t pump = 0;
    std::thread other(
        [&pump]
        {
            EXPECT_TRUE(windowsystem::Start());
            pump = windowsystem::GetPumpThreadID();
        });
    other.join();
    return pump;
}

TEST(WindowSystem, StartsOnceOnTheFirstThreadAndStopsOnce)
{
    ASSERT_TRUE(testsupport::VirtualDisplay::IsAvailable());
    ASSERT_TRUE(windowsystem::Start());
    EXPECT_EQ(windowsystem::GetPumpThreadID(), GetCurrentThreadId());
    // A second start, also from another thread, sees it done and moves nothing.
    EXPECT_EQ(StartOnOtherThread(), GetCurrentThreadId());
    EXPECT_TRUE(windowsystem::Start());
    EXPECT_EQ(SDL_WasInit(k_WindowSubsystems), k_WindowSubsystems);

    // One stop balances the one start: nothing of the four stays initialised.
    windowsystem::Stop();
    EXPECT_EQ(SDL_WasInit(k_WindowSubsystems), 0u);
    EXPECT_FALSE(windowsystem::IsStarted());
    EXPECT_EQ(windowsystem::GetPumpThreadID(), 0u);
    windowsystem::Stop();
    EXPECT_EQ(SDL_WasInit(k_WindowSubsystems), 0u);
}

TEST(WindowSystem, ARefusedStartLeavesNothingBehindAndALaterOneWorks)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(windowsystem::Start());
    EXPECT_FALSE(windowsystem::IsStarted());
    EXPECT_EQ(windowsystem::GetPumpThreadID(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_TRUE(windowsystem::Start()) << SDL_GetError();
    windowsystem::Stop();
}

TEST(WindowSystem, SplashAndMainWindowShareOneStartAndShutdownQuitsIt)
{
    LinuxPlatform_c platform;
    platform.ShowSplashScreen();
    ASSERT_TRUE(windowsystem::IsStarted());
    EXPECT_EQ(Platform_c::GetPumpThreadID(), GetCurrentThreadId());
    platform.CloseSplashScreen();

    bool initialised = false;
    std::thread other([&initialised] { initialised = LinuxPlatform_c::InitializeWindowSystem(); });
    other.join();
    EXPECT_TRUE(initialised);
    EXPECT_EQ(Platform_c::GetPumpThreadID(), GetCurrentThreadId()) << "the splash's thread stays the pump thread";
    EXPECT_TRUE(LinuxPlatform_c::IsPumpThread());

    LinuxPlatform_c::ShutdownWindowSystem();
    EXPECT_EQ(SDL_WasInit(k_WindowSubsystems), 0u);
    EXPECT_EQ(Platform_c::GetPumpThreadID(), 0u);
}

TEST(WindowSystem, WithoutAWindowTheDisplayStepFailsAndTellsTheInputManager)
{
    testsupport::AssertSink asserts;
    testsupport::CapturedLog log;
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(linuxplatform::CreateMainWindow());
    setenv("SDL_VIDEODRIVER", "x11", 1);
    EXPECT_EQ(LinuxPlatform_c::GetMainWindow(), nullptr);
    EXPECT_EQ(log.Count("Failed to retrieve HWND from SDL - "), 1u);
    EXPECT_TRUE(asserts.Contains("Valid HWND not provided!"));
    EXPECT_FALSE(InputManager::GetInstance().IsPlatformInitialised());
    EXPECT_FALSE(windowsystem::IsStarted());
}

// One platform and one main window for the display and pump cases, as the start-up makes them.
class MainWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        DistributedValue_c::Define(String("DisplayMode"), Variant(int32_t(1)), false);
        DistributedValue_c::Define(String("DisplayResolution"), Variant(IPoint(640, 480)), false);
        s_Platform = new LinuxPlatform_c();
        RenderMng::Create();
        s_Created = linuxplatform::CreateMainWindow();
    }
    static void TearDownTestSuite()
    {
        LinuxPlatform_c::ShutdownWindowSystem();
        RenderMng::Destroy();
        delete s_Platform;
        s_Platform = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Created);
        ASSERT_NE(LinuxPlatform_c::GetMainWindow(), nullptr);
    }

    static LinuxPlatform_c* s_Platform;
    static bool s_Created;
};
LinuxPlatform_c* MainWindow::s_Platform = nullptr;
bool MainWindow::s_Created = false;

TEST_F(MainWindow, CreationAppliesTheDisplayValuesToAHiddenWindow)
{
    SDL_Window* window = LinuxPlatform_c::GetMainWindow();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(LinuxPlatform_c::GetDisplayWidth(), 640);
    EXPECT_EQ(LinuxPlatform_c::GetDisplayHeight(), 480);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Pavo Tovikins");
    EXPECT_TRUE(InputManager::GetInstance().IsPlatformInitialised());
}

TEST_F(MainWindow, SetDisplayModeFollowsTheModeTable)
{
    struct Case
    {
        const char* m_Name;
        int32_t m_Width;
        int32_t m_Height;
        int32_t m_Mode;
        int32_t m_ExpectedWidth;
        int32_t m_ExpectedHeight;
        bool m_Fullscreen;
        bool m_Bordered;
        int32_t m_BackBufferWidth;
        int32_t m_BackBufferHeight;
        const char* m_DesiredLine;
    };
    // In order: each request is made after the one before it.
    const std::vector<Case> cases = {
        {"windowed", 800, 600, 1, 800, 600, false, true, 800, 600, "windowed@800x600"},
        {"a small window keeps its size, the back buffer is at least 256", 200, 100, 1, 200, 100, false, true, 256, 256,
         "windowed@200x100"},
        {"maximised windowed takes the screen size", 640, 480, 2, 1280, 1024, false, false, 1280, 1024,
         "maximised windowed@1280x1024"},
        {"fullscreen", 1280, 1024, 0, 1280, 1024, true, false, 1280, 1024, "fullscreen@1280x1024"},
        {"fullscreen with a new size", 1024, 768, 0, 1024, 768, true, false, 1024, 768, "fullscreen@1024x768"},
        {"windowed again at the same size leaves fullscreen", 1024, 768, 1, 1024, 768, false, true, 1024, 768,
         "windowed@1024x768"},
        {"windowed resize", 900, 700, 1, 900, 700, false, true, 900, 700, "windowed@900x700"},
    };
    testsupport::CapturedLog log;
    LinuxPlatform_c::ResetDisplayModeMemory();
    SDL_Window* window = LinuxPlatform_c::GetMainWindow();
    for (const Case& c : cases)
    {
        int32_t width = c.m_Width;
        int32_t height = c.m_Height;
        EXPECT_TRUE(LinuxPlatform_c::SetDisplayMode(width, height, c.m_Mode)) << c.m_Name;
        EXPECT_EQ(width, c.m_ExpectedWidth) << c.m_Name;
        EXPECT_EQ(height, c.m_ExpectedHeight) << c.m_Name;
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        EXPECT_EQ(windowWidth, c.m_ExpectedWidth) << c.m_Name;
        EXPECT_EQ(windowHeight, c.m_ExpectedHeight) << c.m_Name;
        const Uint32 flags = SDL_GetWindowFlags(window);
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, c.m_Fullscreen) << c.m_Name;
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) == 0, c.m_Bordered) << c.m_Name;
        EXPECT_EQ(LinuxPlatform_c::GetDisplayWidth(), c.m_ExpectedWidth) << c.m_Name;
        EXPECT_EQ(LinuxPlatform_c::GetDisplayHeight(), c.m_ExpectedHeight) << c.m_Name;
        RenderMng* manager = RenderMng::GetInstance();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetBackBufferWidth(), c.m_BackBufferWidth) << c.m_Name;
        EXPECT_EQ(manager->GetBackBufferHeight(), c.m_BackBufferHeight) << c.m_Name;
        EXPECT_EQ(manager->IsFullscreen(), c.m_Fullscreen) << c.m_Name;
        EXPECT_TRUE(manager->IsResizePending()) << c.m_Name;
        manager->ClearResizePending();
        EXPECT_EQ(log.Count(std::string("Changing Display Mode, desired mode: ") + c.m_DesiredLine), 1u) << c.m_Name;
        // Drawable and window size agree here; the log folds the second, identical line.
        EXPECT_GE(log.Count(std::string("Actual Display Mode: ") + c.m_DesiredLine), 1u) << c.m_Name;
        log.Take();
    }
}

TEST_F(MainWindow, ChangedDisplayValuesApplyAtTheNextRenderingStep)
{
    EXPECT_FALSE(linuxplatform::ApplyChangedDisplaySettings());
    DistributedValue_c::SetDValue(String("DisplayResolution"), Variant(IPoint(720, 540)));
    DistributedValue_c::SetDValue(String("DisplayMode"), Variant(int32_t(1)));
    EXPECT_TRUE(LinuxPlatform_c::IsDisplaySettingsChanged());
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(LinuxPlatform_c::GetMainWindow(), &width, &height);
    EXPECT_NE(width, 720) << "nothing is applied before the rendering step";

    EXPECT_TRUE(linuxplatform::ApplyChangedDisplaySettings());
    EXPECT_FALSE(LinuxPlatform_c::IsDisplaySettingsChanged());
    SDL_GetWindowSize(LinuxPlatform_c::GetMainWindow(), &width, &height);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 540);

    // A resolution that is not a point counts as absent: 1024 x 768.
    DistributedValue_c::SetDValue(String("DisplayResolution"), Variant(int32_t(5)));
    EXPECT_TRUE(linuxplatform::ApplyChangedDisplaySettings());
    EXPECT_EQ(LinuxPlatform_c::GetDisplayWidth(), 1024);
    EXPECT_EQ(LinuxPlatform_c::GetDisplayHeight(), 768);
    DistributedValue_c::SetDValue(String("DisplayResolution"), Variant(IPoint(640, 480)));
    linuxplatform::ApplyChangedDisplaySettings();
}

TEST_F(MainWindow, Display2ShowsTheWindowAndClosesTheStartUpWindow)
{
    SDL_Window* secondary = SDL_CreateWindow("start-up", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(secondary, nullptr);
    s_Platform->SetSecondaryWindow(secondary);
    EXPECT_TRUE(linuxplatform::ApplyDisplay2());
    EXPECT_EQ(s_Platform->GetSecondaryWindow(), nullptr);
    EXPECT_NE(SDL_GetWindowFlags(LinuxPlatform_c::GetMainWindow()) & SDL_WINDOW_SHOWN, 0u);
}

// Records the input manager's touch events.
class TouchRecorder : public SignalTarget
{
public:
    TouchRecorder() { InputManager::GetInstance().SignalInputMessage.Connect(this, &TouchRecorder::OnMessage); }
    std::vector<InputManager::InputMessage> Take()
    {
        InputManager::GetInstance().Process();
        std::vector<InputManager::InputMessage> taken;
        taken.swap(m_Messages);
        return taken;
    }

private:
    void OnMessage(const InputManager::InputMessage& message)
    {
        if (message.m_Type >= InputManager::EVENT_TouchBegin && message.m_Type <= InputManager::EVENT_TouchGesture)
            m_Messages.push_back(message);
    }
    std::vector<InputManager::InputMessage> m_Messages;
};

void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(MainWindow, PumpedFingersGetTouchIdsAndSwitchToTouchAfterTenFrames)
{
    // The window's own size events pending from its creation set the size too: drain them first.
    LinuxPlatform_c::ProcessMessages();
    InputManager::GetInstance().SetWindowSize(1000, 500);
    TouchRecorder recorder;
    recorder.Take();

    PushFinger(SDL_FINGERDOWN, 21, 0.5f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 22, 0.1f, 0.2f);
    LinuxPlatform_c::ProcessMessages();
    std::vector<InputManager::InputMessage> messages = recorder.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].GetTouch().m_TouchId, 1000u);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_X, 500.0f);
    EXPECT_FLOAT_EQ(messages[0].GetTouch().m_Y, 250.0f);
    EXPECT_EQ(messages[1].GetTouch().m_TouchId, 1001u);

    // Lifting one finger ends the gesture: the other finger's drag moves only its touch.
    PushFinger(SDL_FINGERUP, 21, 0.5f, 0.5f);
    PushFinger(SDL_FINGERMOTION, 22, 0.2f, 0.2f);
    LinuxPlatform_c::ProcessMessages();
    messages = recorder.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].m_Type, InputManager::EVENT_TouchEnd);
    EXPECT_EQ(messages[0].GetTouch().m_TouchId, 1000u);
    EXPECT_EQ(messages[1].m_Type, InputManager::EVENT_TouchMove);
    EXPECT_EQ(messages[1].GetTouch().m_TouchId, 1001u);

    // Two frames with touches so far; eight more switch the input mode to touch.
    for (int frame = 0; frame < 7; ++frame)
    {
        PushFinger(SDL_FINGERMOTION, 22, 0.3f, 0.3f);
        LinuxPlatform_c::ProcessMessages();
    }
    EXPECT_NE(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputTouch);
    PushFinger(SDL_FINGERUP, 22, 0.3f, 0.3f);
    LinuxPlatform_c::ProcessMessages();
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputTouch);
    recorder.Take();
}

TEST_F(MainWindow, FocusLossThroughThePlatformEndsTheActiveTouches)
{
    TouchRecorder recorder;
    PushFinger(SDL_FINGERDOWN, 31, 0.5f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 32, 0.6f, 0.5f);
    LinuxPlatform_c::ProcessMessages();
    recorder.Take();
    s_Platform->OnKillFocus();
    const std::vector<InputManager::InputMessage> messages = recorder.Take();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].m_Type, InputManager::EVENT_TouchEnd);
    EXPECT_EQ(messages[1].m_Type, InputManager::EVENT_TouchEnd);
    EXPECT_EQ(InputManager::GetInstance().GetTouchDevice()->GetActiveTouchCount(), 0u);
}
} // namespace
