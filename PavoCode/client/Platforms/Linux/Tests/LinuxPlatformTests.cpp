#include "PavoCode/client/Platforms/Linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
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
    for (const Case& c : {Case{3600.0 * 5, 1.0f, 5.0f}, Case{3600.0 * 5, -2.0f, 5.0f}, Case{3600.0 * 24, 1.0f, 0.0f},
                          Case{3600.0 * 23.99, 1.0f, 23.95f}, Case{3600.0 * 13, 2.0f, 2.0f},
                          Case{3600.0, std::nanf(""), 1.0f}})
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
} // namespace
