#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include "EngineCode/CoreGameLibraries/CoreGameFlashExports/HotkeyManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Dynel/EffectManager.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameActions/RDBGameTweaks.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/GameTime/GameTime.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/UsageReport.h"
#include "EngineCode/CoreLibraries/CoreNetwork/HTTPPusher/Tests/RecordingHTTPPusher.h"
#include "EngineCode/CoreLibraries/CoreEnvironment/EnvironmentManager.h"
#include "EngineCode/CoreLibraries/CoreResourceManager/ResourceManager.h"
#include "EngineCode/CoreLibraries/CoreSteam/SteamInterface.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <memory>
#include <regex>
#include <vector>

namespace
{
using linuxplatform::FrameThrottle;

TEST(FrameThrottle, CapSleepsOnlyForTheRestOfTheFrame)
{
    struct Case
    {
        const char* name;
        int32_t cap;
        uint32_t frameTime;
        bool splash;
        uint32_t expectedSleep;
    };
    const std::vector<Case> cases = {
        {"60 fps, 5 ms frame", 60, 5, false, 11},
        {"60 fps, 20 ms frame", 60, 20, false, 0},
        {"60 fps, exactly 16 ms", 60, 16, false, 0},
        {"no cap", 0, 5, false, 0},
        {"splash up", 60, 5, true, 0},
    };
    for (const Case& c : cases)
    {
        FrameThrottle throttle;
        EXPECT_EQ(throttle.Begin(1000, c.cap, c.splash), 0u) << c.name << ": the first pass never sleeps";
        throttle.Finish(1000, c.splash, 0);
        EXPECT_EQ(throttle.Begin(1000 + c.frameTime, c.cap, c.splash), c.expectedSleep) << c.name;
    }
}

TEST(FrameThrottle, TeleportSplashMakesOnlyEveryThirdFrameFullOutsidePlay)
{
    struct Case
    {
        int32_t loginState;
        std::vector<bool> full;
    };
    const std::vector<Case> cases = {
        // LocalTeleport: frames 20 ms apart are full once more than 50 ms passed.
        {14, {true, false, false, true, false, false, true}},
        {13, {true, true, true, true, true, true, true}},
        {12, {true, true, true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        FrameThrottle throttle;
        std::vector<bool> full;
        for (uint32_t frame = 0; frame < c.full.size(); ++frame)
            full.push_back(throttle.Finish(1000 + frame * 20, true, c.loginState));
        EXPECT_EQ(full, c.full) << "state " << c.loginState;
    }
    FrameThrottle plain;
    EXPECT_TRUE(plain.Finish(1000, false, 14));
    EXPECT_TRUE(plain.Finish(1001, false, 14));
}

TEST(EnvironmentTimeOfDay, ScalesWrapsAndClamps)
{
    struct Case
    {
        double seconds;
        float scale;
        float expected;
    };
    for (const Case& c :
         {Case{3600.0 * 5, 1.0f, 5.0f}, Case{3600.0 * 5, -2.0f, 5.0f}, Case{3600.0 * 24, 1.0f, 0.0f},
          Case{3600.0 * 23.99, 1.0f, 23.95f}, Case{3600.0 * 13, 2.0f, 2.0f}, Case{3600.0, std::nanf(""), 1.0f}})
    {
        EXPECT_NEAR(linuxplatform::EnvironmentTimeOfDay(c.seconds, c.scale), c.expected, 1e-3)
            << c.seconds << " s at scale " << c.scale;
    }
}

TEST(SingleCoreMask, TakesTheLowestOfBitsZeroToThirty)
{
    EXPECT_EQ(linuxplatform::SingleCoreMask(0x6), 0x2u);
    EXPECT_EQ(linuxplatform::SingleCoreMask(0xFF), 0x1u);
    EXPECT_EQ(linuxplatform::SingleCoreMask(0x80000000u), 0u);
    EXPECT_EQ(linuxplatform::SingleCoreMask(0), 0u);
}

// One platform for the input-mode cases; its construction sets the process up once.
class LinuxPlatformInputMode : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Platform = new LinuxPlatform_c(); }
    static void TearDownTestSuite()
    {
        delete s_Platform;
        s_Platform = nullptr;
    }
    void SetUp() override
    {
        // Back to keyboard and mouse with every counter at zero.
        s_Platform->SetJoypadPresent(false);
        for (int i = 0; i < 10; ++i)
            s_Platform->ApplyInputActivity(0, 0, 1);
        for (int i = 0; i < 5; ++i)
            s_Platform->ApplyInputActivity(1, 0, 0);
        ASSERT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputKeyboardMouse);
    }
    static LinuxPlatform_c* s_Platform;
};
LinuxPlatform_c* LinuxPlatformInputMode::s_Platform = nullptr;

TEST_F(LinuxPlatformInputMode, TenTouchFramesSwitchToTouchAndKeysNeedFiveToComeBack)
{
    for (int frame = 0; frame < 9; ++frame)
    {
        s_Platform->ApplyInputActivity(0, 0, 1);
        // Frames without events of a kind leave the counters alone.
        s_Platform->ApplyInputActivity(0, 0, 0);
    }
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputKeyboardMouse);
    // A frame with touch and key events counts only the touch.
    s_Platform->ApplyInputActivity(3, 0, 1);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputTouch);
    for (int frame = 0; frame < 4; ++frame)
        s_Platform->ApplyInputActivity(1, 0, 0);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputTouch);
    s_Platform->ApplyInputActivity(1, 0, 0);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputKeyboardMouse);
}

TEST_F(LinuxPlatformInputMode, JoypadNeedsAPresentJoystickAndTouchResetsItsCount)
{
    for (int frame = 0; frame < 10; ++frame)
        s_Platform->ApplyInputActivity(0, 1, 0);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputKeyboardMouse);

    s_Platform->SetJoypadPresent(true);
    for (int frame = 0; frame < 4; ++frame)
        s_Platform->ApplyInputActivity(0, 1, 0);
    s_Platform->ApplyInputActivity(0, 0, 1);
    for (int frame = 0; frame < 4; ++frame)
        s_Platform->ApplyInputActivity(0, 1, 0);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputKeyboardMouse);
    s_Platform->ApplyInputActivity(0, 1, 0);
    EXPECT_EQ(s_Platform->GetInputMode(), LinuxPlatform_c::e_InputJoypad);
}

// One platform for the platform-service cases.
class PlatformServices : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_Platform = new LinuxPlatform_c(); }
    static void TearDownTestSuite()
    {
        delete s_Platform;
        s_Platform = nullptr;
    }
    static LinuxPlatform_c* s_Platform;
};
LinuxPlatform_c* PlatformServices::s_Platform = nullptr;

int AllowedCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    return CPU_COUNT(&set);
}

TEST_F(PlatformServices, TheSingleCoreHotkeyTogglesThroughTheHotkeyHub)
{
    const int before = AllowedCpuCount();
    // Registering twice keeps one handler: otherwise one press would toggle twice.
    linuxplatform::RegisterPlatformHotkeys();
    linuxplatform::RegisterPlatformHotkeys();
    HotkeyManager_c& hub = HotkeyManager_c::GetInstance();
    ASSERT_TRUE(hub.EmitHotkeyEvent(linuxplatform::k_ToggleCpuAffinityAction, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_NE(s_Platform->GetFlags() & LinuxPlatform_c::e_FlagSingleCore, 0u);
    EXPECT_EQ(AllowedCpuCount(), 1);
    ASSERT_TRUE(hub.EmitHotkeyEvent(linuxplatform::k_ToggleCpuAffinityAction, HotkeyManager_c::eHotkeyDown, 0));
    EXPECT_EQ(s_Platform->GetFlags() & LinuxPlatform_c::e_FlagSingleCore, 0u);
    EXPECT_GE(AllowedCpuCount(), before);
}

// Records what the platform asks of Steam; RunCallbacks fires the queued callbacks.
class SteamDouble : public SteamInterface
{
public:
    bool Init() override { return m_Available; }
    bool IsSteamRunning() override { return m_Available; }
    void RunCallbacks() override
    {
        ++m_CallbackRuns;
        if (m_RequestScreenshot)
            SignalScreenshotRequested.Emit();
        m_RequestScreenshot = false;
    }
    void Shutdown() override { ++m_Shutdowns; }
    void HookScreenshots(bool hook) override { m_Hooked = hook; }
    void WriteScreenshot(const uint8_t*, size_t size, int32_t width, int32_t height) override
    {
        m_Written.push_back({size, width, height});
    }

    struct Written
    {
        size_t m_Size;
        int32_t m_Width;
        int32_t m_Height;
        bool operator==(const Written& other) const
        {
            return m_Size == other.m_Size && m_Width == other.m_Width && m_Height == other.m_Height;
        }
    };
    bool m_Available = true;
    bool m_RequestScreenshot = false;
    bool m_Hooked = false;
    int m_CallbackRuns = 0;
    int m_Shutdowns = 0;
    std::vector<Written> m_Written;
};

// Captures a frame of a given number of bytes.
class CaptureDouble : public RenderCommandInterface
{
public:
    void RCI_CaptureFrame(CaptureCallback callback, ImageBuffer buffer) override
    {
        m_Formats.push_back(buffer.m_PixelFormat);
        buffer.m_Data.assign(m_Bytes, 0x7f);
        callback(buffer);
    }
    size_t m_Bytes = 0;
    std::vector<std::string> m_Formats;
};

TEST_F(PlatformServices, WithoutSteamNothingIsStartedRunOrStopped)
{
    SteamDouble steam;
    steam.m_Available = false;
    SteamInterface::SetInstance(&steam);
    EXPECT_FALSE(linuxplatform::StartSteam());
    EXPECT_FALSE(linuxplatform::IsSteamStarted());
    linuxplatform::RunSteamCallbacks();
    linuxplatform::StopSteam();
    EXPECT_EQ(steam.m_CallbackRuns, 0);
    EXPECT_EQ(steam.m_Shutdowns, 0);
    EXPECT_FALSE(steam.m_Hooked);
    SteamInterface::SetInstance(nullptr);
    // The null interface answers like a machine without Steam.
    EXPECT_FALSE(linuxplatform::StartSteam());
}

TEST_F(PlatformServices, SteamRunsItsCallbacksEachFrameAndGetsTheScreenshotsItAsksFor)
{
    struct Case
    {
        const char* m_Name;
        size_t m_CapturedBytes;
        Variant m_Resolution;
        std::vector<SteamDouble::Written> m_Expected;
    };
    const std::vector<Case> cases = {
        {"a frame of the display's size", 4 * 2 * 3, Variant(IPoint(4, 2)), {{24, 4, 2}}},
        {"a larger frame", 100, Variant(IPoint(4, 2)), {{100, 4, 2}}},
        // Steam would read 24 bytes from a buffer of 10.
        {"a frame smaller than the display", 10, Variant(IPoint(4, 2)), {}},
        {"no frame captured", 0, Variant(IPoint(4, 2)), {}},
        {"a resolution that is not a point", 24, Variant(int32_t(7)), {}},
    };
    DistributedValue_c::Define(String("DisplayResolution"), Variant(IPoint(4, 2)), false);
    for (const Case& c : cases)
    {
        SteamDouble steam;
        CaptureDouble renderer;
        renderer.m_Bytes = c.m_CapturedBytes;
        SteamInterface::SetInstance(&steam);
        RenderCommandInterface::SetInstance(&renderer);
        DistributedValue_c::SetDValue(String("DisplayResolution"), c.m_Resolution);

        ASSERT_TRUE(linuxplatform::StartSteam()) << c.m_Name;
        EXPECT_TRUE(steam.m_Hooked) << c.m_Name;
        linuxplatform::RunSteamCallbacks();
        steam.m_RequestScreenshot = true;
        linuxplatform::RunSteamCallbacks();
        EXPECT_EQ(steam.m_CallbackRuns, 2) << c.m_Name;
        EXPECT_EQ(renderer.m_Formats, std::vector<std::string>{"rgb"}) << c.m_Name;
        EXPECT_EQ(steam.m_Written, c.m_Expected) << c.m_Name;

        linuxplatform::StopSteam();
        linuxplatform::StopSteam();
        EXPECT_EQ(steam.m_Shutdowns, 1) << c.m_Name;
        linuxplatform::RunSteamCallbacks();
        EXPECT_EQ(steam.m_CallbackRuns, 2) << c.m_Name << ": no callbacks after the shutdown";
        RenderCommandInterface::SetInstance(nullptr);
        SteamInterface::SetInstance(nullptr);
    }
}

TEST_F(PlatformServices, DownloadReportsKeepTheLatestStackOfEachResource)
{
    ResourceManager::GetDownloadRequestSignal().ConnectStatic(&linuxplatform::RecordDownloadStack);
    ResourceManager::GetDownloadRequestSignal().Emit(ResourceId(1010004, 42));
    ResourceManager::GetDownloadRequestSignal().Emit(ResourceId(1010004, 43));
    ResourceManager::GetDownloadRequestSignal().Emit(ResourceId(1010004, 42));
    const std::map<std::string, std::string> reports = s_Platform->GetDownloadReports();
    ASSERT_EQ(reports.size(), 2u);
    const auto found = reports.find("[ResourceID 1010004:42]");
    ASSERT_NE(found, reports.end());
    // How deep the walk gets depends on the build's frame pointers; each line is one address.
    EXPECT_TRUE(std::regex_match(found->second, std::regex("([0-9a-f]{8,16}\n)*"))) << found->second;
}

class EnvironmentDouble : public EnvironmentManager
{
public:
    bool FollowsGameClock() override { return m_Follows; }
    float GetTimeScale() override { return m_Scale; }
    void SetDayPeriod(int32_t dayPeriod) override { m_DayPeriod = dayPeriod; }
    void SetTimeOfDay(float hours) override { m_Hours = hours; }
    bool m_Follows = true;
    float m_Scale = 1.0f;
    int32_t m_DayPeriod = -1;
    float m_Hours = -1.0f;
};

class ClockDouble : public GameTime_t
{
public:
    double GetGameTime() override { return m_Seconds; }
    int32_t GetDayPeriod() override { return m_DayPeriod; }
    double m_Seconds = 0.0;
    int32_t m_DayPeriod = 0;
};

TEST(EnvironmentTimeOfDayStep, FollowsTheGameClockOnlyWhenTheEnvironmentDoes)
{
    struct Case
    {
        const char* m_Name;
        bool m_Follows;
        float m_Scale;
        double m_Seconds;
        float m_ExpectedHours; // -1: nothing handed over
        size_t m_Assertions;
    };
    const std::vector<Case> cases = {
        {"five hours", true, 1.0f, 5 * 3600.0, 5.0f, 0},
        {"double speed wraps", true, 2.0f, 13 * 3600.0, 2.0f, 0},
        {"a negative scale counts as 1 after the assertion", true, -2.0f, 5 * 3600.0, 5.0f, 1},
        {"an environment of its own", false, 1.0f, 5 * 3600.0, -1.0f, 0},
    };
    for (const Case& c : cases)
    {
        testsupport::AssertSink asserts;
        EnvironmentDouble environment;
        environment.m_Follows = c.m_Follows;
        environment.m_Scale = c.m_Scale;
        ClockDouble clock;
        clock.m_Seconds = c.m_Seconds;
        clock.m_DayPeriod = 3;
        EnvironmentManager::SetInstance(&environment);
        GameTime_t::SetInstance(&clock);
        EXPECT_EQ(linuxplatform::ApplyEnvironmentTimeOfDay(), c.m_Follows) << c.m_Name;
        EXPECT_NEAR(environment.m_Hours, c.m_ExpectedHours, 1e-4) << c.m_Name;
        EXPECT_EQ(environment.m_DayPeriod, c.m_Follows ? 3 : -1) << c.m_Name;
        EXPECT_EQ(asserts.CountContaining("vTimeScale >= 0.0"), c.m_Assertions) << c.m_Name;
        GameTime_t::SetInstance(nullptr);
        EnvironmentManager::SetInstance(nullptr);
    }
    // The null environment does not follow the clock.
    EXPECT_FALSE(linuxplatform::ApplyEnvironmentTimeOfDay());
}

TEST(RenderTweaks, OnlyAPositiveTracerMinimumReplacesThePreviousOne)
{
    struct Case
    {
        const char* m_Name;
        bool m_Table;
        double m_Value;
        float m_Expected;
    };
    const std::vector<Case> cases = {
        {"no table loaded", false, 0.0, 0.01f},      {"a positive value", true, 0.05, 0.05f},
        {"zero keeps it", true, 0.0, 0.05f},         {"a negative value keeps it", true, -1.0, 0.05f},
        {"NaN keeps it", true, std::nan(""), 0.05f}, {"a later positive value", true, 0.2, 0.2f},
    };
    RDBGameTweaks::SetInstance(nullptr);
    for (const Case& c : cases)
    {
        if (c.m_Table)
            RDBGameTweaks::SetInstance(ptr_new<RDBGameTweaks>(
                std::vector<RDBGameTweaks::Record>{{String("TWK_Tracer_MinimumRenderDeltatime"), c.m_Value}}));
        linuxplatform::ApplyRenderTweaks();
        EXPECT_FLOAT_EQ(EffectManager::GetTracerMinimumRenderDeltaTime(), c.m_Expected) << c.m_Name;
    }
    RDBGameTweaks::SetInstance(nullptr);
}
} // namespace

namespace
{
// A device start that answers as told.
class DeviceResultRenderer : public RenderCommandInterface
{
public:
    explicit DeviceResultRenderer(int32_t result) : m_Result(result) {}
    int32_t RCI_InitializeDevice(void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t) override { return m_Result; }

private:
    int32_t m_Result;
};

// The rendering step reports its start and its outcome, and the main loop its end, as usage
// events.
TEST_F(PlatformServices, TheRenderingStepAndTheMainLoopPostTheirUsageEvents)
{
    const std::string prefix = "http://127.0.0.1:9/funnel?category=client&platform=pc&action=";
    struct DeviceCase
    {
        int32_t result;
        bool expectedStep;
        const char* expectedOutcome;
    };
    for (const DeviceCase& c : std::vector<DeviceCase>{{1, true, "success"}, {0, false, "error"}, {2, false, "error"}})
    {
        SCOPED_TRACE(c.result);
        testsupport::RecordingHTTPPusher pusher;
        InitUsageEvents(String("http://127.0.0.1:9/funnel"), String("client"), String("pc"));
        DeviceResultRenderer renderer(c.result);
        RenderCommandInterface::SetInstance(&renderer);
        EXPECT_EQ(linuxplatform::InitializeRendering(), c.expectedStep);
        RenderCommandInterface::SetInstance(nullptr);
        ResetUsageEvents();
        EXPECT_EQ(pusher.Urls(), (std::vector<std::string>{prefix + "rendering&value=start",
                                                           prefix + "rendering&value=" + c.expectedOutcome}));
    }

    testsupport::RecordingHTTPPusher pusher;
    InitUsageEvents(String("http://127.0.0.1:9/funnel"), String("client"), String("pc"));
    s_Platform->SetExitCode(3);
    s_Platform->StopProcessing();
    EXPECT_EQ(s_Platform->Run(), 3);
    ResetUsageEvents();
    EXPECT_EQ(pusher.Urls(), (std::vector<std::string>{prefix + "quit"}));
}
} // namespace
