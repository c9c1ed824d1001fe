#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Emitted
{
    char kind; // 'v' value, 'd' down, 'u' up, 's' stick
    uint32_t code;
    int32_t button;
    float x;
    float y;
    bool operator==(const Emitted&) const = default;
};

class JoypadListener : public SignalTarget
{
public:
    explicit JoypadListener(InputManager& manager)
    {
        manager.SignalJoypadButtonValue.Connect(this, &JoypadListener::OnValue);
        manager.SignalJoypadButtonDown.Connect(this, &JoypadListener::OnDown);
        manager.SignalJoypadButtonUp.Connect(this, &JoypadListener::OnUp);
        manager.SignalJoypadStick.Connect(this, &JoypadListener::OnStick);
    }
    void OnValue(uint32_t code, JoypadDevice_n::Button button, unsigned char value)
    {
        m_Emitted.push_back({'v', code, button, float(value), 0});
    }
    void OnDown(uint32_t code, JoypadDevice_n::Button button) { m_Emitted.push_back({'d', code, button, 0, 0}); }
    void OnUp(uint32_t code, JoypadDevice_n::Button button) { m_Emitted.push_back({'u', code, button, 0, 0}); }
    void OnStick(JoypadDevice_n::Stick stick, float x, float y, float, float, bool injected)
    {
        m_Emitted.push_back({'s', injected ? 1u : 0u, stick, x, y});
    }
    std::vector<Emitted> m_Emitted;
};

// Virtual game controllers plugged into SDL's joystick layer; events flow through SDL's queue.
class VirtualJoypads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0)
            << SDL_GetError();
        SDL_GameControllerEventState(SDL_ENABLE);
    }
    void TearDown() override
    {
        m_Manager.ShutdownDevices();
        for (SDL_Joystick* joystick : m_Joysticks)
            SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // Attaches one virtual controller (six axes, fifteen buttons) and keeps it open for setting
    // its values; answers its device index.
    int32_t Plug()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Pavo test pad";
        const int32_t index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_Joysticks.push_back(SDL_JoystickOpen(index));
        return index;
    }

    // Pumps SDL's queue into the manager and delivers the frame.
    void Pump()
    {
        SDL_JoystickUpdate();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            m_Manager.PlatformProcessEvent(event);
        m_Manager.Process();
    }

    // Sets the controller axis to `value` (-1..1 for sticks, 0..1 for triggers, whose joystick
    // axis spans the whole range).
    void SetAxis(SDL_GameControllerAxis axis, float value)
    {
        const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const float raw = trigger ? value * 65535.0f - 32768.0f : value * 32767.0f;
        SDL_JoystickSetVirtualAxis(m_Joysticks.front(), axis, Sint16(raw));
        Pump();
    }

    InputManager m_Manager;
    std::vector<SDL_Joystick*> m_Joysticks;
};

TEST_F(VirtualJoypads, AnnouncedControllersTakeOnePortEachAndAtMostFour)
{
    int window = 0;
    Plug();
    m_Manager.Initialise(&window);
    EXPECT_EQ(m_Manager.GetJoypadCount(), 1);
    // SDL announces the controller present at start as well: it keeps its one port.
    Pump();
    EXPECT_EQ(m_Manager.GetJoypadCount(), 1);
    for (int i = 0; i < 4; ++i)
        Plug();
    Pump();
    EXPECT_EQ(m_Manager.GetJoypadCount(), 4);
    ASSERT_NE(m_Manager.GetJoypad(0), nullptr);
    EXPECT_NE(m_Manager.GetJoypad(0)->GetController(), nullptr);

    // Unplugging frees the port; the fifth controller is not announced again, so it stays out.
    const int32_t removed = m_Manager.GetJoypad(2)->GetInstanceId();
    SDL_JoystickClose(m_Joysticks[2]);
    m_Joysticks.erase(m_Joysticks.begin() + 2);
    for (int32_t index = 0; index < SDL_NumJoysticks(); ++index)
    {
        if (SDL_JoystickGetDeviceInstanceID(index) == removed)
            SDL_JoystickDetachVirtual(index);
    }
    Pump();
    EXPECT_EQ(m_Manager.GetJoypadCount(), 3);
    EXPECT_EQ(m_Manager.GetJoypad(2), nullptr);
}

TEST_F(VirtualJoypads, TriggersPressAboveNineTenthsAndReleaseBelowThreeTenths)
{
    Plug();
    Pump();
    ASSERT_EQ(m_Manager.GetJoypadCount(), 1);
    JoypadListener listener(m_Manager);
    struct Step
    {
        float value;
        std::vector<Emitted> emitted;
    };
    const Emitted down[] = {{'v', 0x5806, 16, 255, 0}, {'d', 0x5806, 16, 0, 0}};
    const Emitted up[] = {{'v', 0x5806, 16, 0, 0}, {'u', 0x5806, 16, 0, 0}};
    const std::vector<Step> steps = {
        {0.5f, {}}, {0.89f, {}}, {0.91f, {down[0], down[1]}}, {0.95f, {}}, {0.5f, {}}, {0.29f, {up[0], up[1]}},
        {0.1f, {}},
    };
    for (const Step& step : steps)
    {
        listener.m_Emitted.clear();
        SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, step.value);
        EXPECT_EQ(listener.m_Emitted, step.emitted) << step.value;
    }
    listener.m_Emitted.clear();
    SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    EXPECT_EQ(listener.m_Emitted, (std::vector<Emitted>{{'v', 0x5807, 17, 255, 0}, {'d', 0x5807, 17, 0, 0}}));
    EXPECT_TRUE(m_Manager.IsJoypadButtonDown(0, JoypadDevice_n::Button_RightTrigger));
    EXPECT_FALSE(m_Manager.IsTriggerPressed(true));
}

TEST_F(VirtualJoypads, SticksHaveAPerAxisDeadZone)
{
    Plug();
    Pump();
    JoypadListener listener(m_Manager);
    SDL_JoystickSetVirtualAxis(m_Joysticks.front(), SDL_CONTROLLER_AXIS_LEFTX, Sint16(0.05f * 32768.0f));
    SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 0.5f);
    ASSERT_FALSE(listener.m_Emitted.empty());
    const Emitted last = listener.m_Emitted.back();
    EXPECT_EQ(last.kind, 's');
    EXPECT_EQ(last.button, JoypadDevice_n::Stick_Left);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_NEAR(last.y, 0.5f, 1e-3f);
    EXPECT_EQ(last.code, 0u);

    listener.m_Emitted.clear();
    SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -0.2f);
    ASSERT_EQ(listener.m_Emitted.size(), 1u);
    EXPECT_EQ(listener.m_Emitted[0].button, JoypadDevice_n::Stick_Right);
    EXPECT_NEAR(listener.m_Emitted[0].x, -0.2f, 1e-3f);
    EXPECT_EQ(listener.m_Emitted[0].y, 0.0f);
}

TEST_F(VirtualJoypads, ControllerButtonsMapToPadButtons)
{
    Plug();
    Pump();
    JoypadListener listener(m_Manager);
    struct Case
    {
        SDL_GameControllerButton button;
        int32_t padButton;
        uint32_t code;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 0, 0x5800},          {SDL_CONTROLLER_BUTTON_Y, 3, 0x5803},
        {SDL_CONTROLLER_BUTTON_BACK, 26, 0x5815},      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 12, 0x5805},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 30, 0x5812}, {SDL_CONTROLLER_BUTTON_START, 25, 0x5814},
    };
    for (const Case& c : cases)
    {
        listener.m_Emitted.clear();
        SDL_JoystickSetVirtualButton(m_Joysticks.front(), c.button, 1);
        Pump();
        EXPECT_TRUE(m_Manager.IsJoypadButtonDown(0, c.padButton)) << c.padButton;
        SDL_JoystickSetVirtualButton(m_Joysticks.front(), c.button, 0);
        Pump();
        EXPECT_EQ(listener.m_Emitted, (std::vector<Emitted>{{'v', c.code, c.padButton, 255, 0},
                                                            {'d', c.code, c.padButton, 0, 0},
                                                            {'v', c.code, c.padButton, 0, 0},
                                                            {'u', c.code, c.padButton, 0, 0}}))
            << c.padButton;
    }
}

TEST(JoypadDevice, RepeatedDownEmitsOnlyTheValueAgain)
{
    InputManager manager;
    manager.AddJoypad(-1);
    JoypadListener listener(manager);
    manager.InjectJoypadButton(InputManager::EVENT_JoypadButtonDown, 0, JoypadDevice_n::Button_X);
    manager.InjectJoypadButton(InputManager::EVENT_JoypadButtonDown, 0, JoypadDevice_n::Button_X);
    manager.Process();
    EXPECT_EQ(listener.m_Emitted,
              (std::vector<Emitted>{{'v', 0x5802, 2, 255, 0}, {'d', 0x5802, 2, 0, 0}, {'v', 0x5802, 2, 255, 0}}));
}

TEST(JoypadDevice, OutOfRangeArgumentsAreAsserted)
{
    testsupport::AssertSink sink;
    InputManager manager;
    manager.AddJoypad(-1);
    JoypadDevice* joypad = manager.GetJoypad(0);
    ASSERT_NE(joypad, nullptr);
    EXPECT_FALSE(joypad->IsButtonDown(45));
    EXPECT_TRUE(sink.Contains("Button not in Range!"));
    joypad->QueueButton(InputManager::EVENT_JoypadButtonValue, 0);
    EXPECT_TRUE(sink.Contains("(eventType == InputManager::EVENT_JoypadButtonUp)"));
    joypad->QueueStick(6, 0, 0, 0, 0);
    EXPECT_TRUE(sink.Contains("axis < JoypadDevice_n::Stick_NoOfSticks"));
    EXPECT_FALSE(manager.InjectJoypadButton(InputManager::EVENT_JoypadStick, -1, 0));
    EXPECT_TRUE(sink.Contains("(event == EVENT_JoypadButtonUp) || (event == EVENT_JoypadButtonDown)"));
    EXPECT_EQ(manager.GetQueuedCount(), 0u);
    joypad->PlatformInitialize(0);
    joypad->PlatformInitialize(0);
    EXPECT_TRUE(sink.Contains("JoypadDevice_c::PlatformInitialize already called!"));
}

TEST(JoypadDevice, ButtonNames)
{
    struct Case
    {
        int32_t button;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "A Button"}, Case{4, "Button 1"}, Case{13, "Right Shoulder"}, Case{15, "Lower Right Shoulder"},
          Case{24, "Stick 4"}, Case{28, "Cancel"}, Case{30, "D-Pad Left"}, Case{36, "D-Pad 1 Right"},
          Case{44, "D-Pad 3 Right"}, Case{45, ""}, Case{-1, ""}})
        EXPECT_EQ(std::string(JoypadDevice_n::GetButtonName(c.button).c_str()), c.name) << c.button;
}
} // namespace
