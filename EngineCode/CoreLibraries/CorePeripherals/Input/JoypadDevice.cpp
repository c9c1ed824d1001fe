#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <SDL.h>

#include <iterator>

namespace
{
// Binding key codes by button: the 0x58xx codes of the standard pad, the engine's 0x10xx codes
// for the rest.
constexpr uint32_t k_ButtonKeyCodes[JoypadDevice_n::Button_NoOfButtons] = {
    0x5800, 0x5801, 0x5802, 0x5803,                                 // A, B, X, Y
    0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, // Button 1 to 8
    0x5805, 0x5804, 0x1008, 0x1009,                                 // shoulders
    0x5806, 0x5807, 0x100A,                                         // triggers
    0x5816, 0x5817,                                                 // stick presses
    0x100B, 0x100C, 0x100D, 0x100E,                                 // Stick 1 to 4
    0x5814, 0x5815, 0x100F, 0x1010,                                 // Start, Back, Select, Cancel
    0x5810, 0x5812, 0x5811, 0x5813,                                 // D-Pad up, left, down, right
    0x1011, 0x1012, 0x1013, 0x1014,                                 // D-Pad 1
    0x1015, 0x1016, 0x1017, 0x1018,                                 // D-Pad 2
    0x1019, 0x101A, 0x101B, 0x101C,                                 // D-Pad 3
};
constexpr const char* k_ButtonNames[JoypadDevice_n::Button_NoOfButtons] = {
    "A Button",
    "B Button",
    "X Button",
    "Y Button",
    "Button 1",
    "Button 2",
    "Button 3",
    "Button 4",
    "Button 5",
    "Button 6",
    "Button 7",
    "Button 8",
    "Left Shoulder",
    "Right Shoulder",
    "Lower Left Shoulder",
    "Lower Right Shoulder",
    "Left Trigger",
    "Right Trigger",
    "Middle Trigger",
    "Left Stick",
    "Right Stick",
    "Stick 1",
    "Stick 2",
    "Stick 3",
    "Stick 4",
    "Start",
    "Back",
    "Select",
    "Cancel",
    "D-Pad Up",
    "D-Pad Left",
    "D-Pad Down",
    "D-Pad Right",
    "D-Pad 1 Up",
    "D-Pad 1 Left",
    "D-Pad 1 Down",
    "D-Pad 1 Right",
    "D-Pad 2 Up",
    "D-Pad 2 Left",
    "D-Pad 2 Down",
    "D-Pad 2 Right",
    "D-Pad 3 Up",
    "D-Pad 3 Left",
    "D-Pad 3 Down",
    "D-Pad 3 Right",
};

constexpr const char* k_Source = "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice";
} // namespace

namespace JoypadDevice_n
{
uint32_t ButtonToKeyCode(int32_t button)
{
    return (button < 0 || button >= Button_NoOfButtons) ? 0 : k_ButtonKeyCodes[button];
}

int32_t KeyCodeToButton(uint32_t keyCode)
{
    for (int32_t button = 0; button < Button_NoOfButtons; ++button)
    {
        if (k_ButtonKeyCodes[button] == keyCode)
            return button;
    }
    return Button_None;
}

String GetButtonName(int32_t button)
{
    return (button < 0 || button >= Button_NoOfButtons) ? String() : String(k_ButtonNames[button]);
}

uint32_t StickToKeyCode(int32_t stick)
{
    return (stick < 0 || stick >= Stick_NoOfSticks) ? 0 : 0x101D + uint32_t(stick);
}

int32_t FromControllerButton(int32_t controllerButton)
{
    switch (controllerButton)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return Button_A;
    case SDL_CONTROLLER_BUTTON_B:
        return Button_B;
    case SDL_CONTROLLER_BUTTON_X:
        return Button_X;
    case SDL_CONTROLLER_BUTTON_Y:
        return Button_Y;
    case SDL_CONTROLLER_BUTTON_BACK:
        return Button_Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return Button_MiddleTrigger;
    case SDL_CONTROLLER_BUTTON_START:
        return Button_Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return Button_LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return Button_RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return Button_LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return Button_RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Button_DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Button_DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Button_DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Button_DPadRight;
    default:
        return Button_None;
    }
}
} // namespace JoypadDevice_n

JoypadDevice::JoypadDevice(InputManager& owner, int32_t port, int32_t deviceIndex)
    : InputDevice(e_TypeJoypad), m_Owner(owner), m_Port(port)
{
    if (deviceIndex >= 0)
        PlatformInitialize(deviceIndex);
}

JoypadDevice::~JoypadDevice()
{
    if (m_Controller != nullptr)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(m_Controller));
}

void JoypadDevice::PlatformInitialize(int32_t deviceIndex)
{
    if (m_PlatformInitialized)
    {
        HandleAssert("m_PlatformData == 0\nJoypadDevice_c::PlatformInitialize already called!", k_Source, __LINE__,
                     e_AssertSilent);
        return;
    }
    m_PlatformInitialized = true;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0)
        return;
    // The instance id is kept also for a joystick that is no game controller, so that a second
    // announcement of the same joystick finds its port.
    m_InstanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 || !SDL_IsGameController(deviceIndex))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    m_Controller = controller;
    m_InstanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

bool JoypadDevice::IsButtonDown(int32_t button) const
{
    if (button < 0 || button >= JoypadDevice_n::Button_NoOfButtons)
    {
        HandleAssert("button >= 0 && button < JoypadDevice_n::Button_NoOfButtons\nButton not in Range!", k_Source,
                     __LINE__, e_AssertSilent);
        return false;
    }
    return m_Owner.ReadJoypadMask(*this) & (uint64_t(1) << button);
}

void JoypadDevice::QueueButton(uint32_t kind, int32_t button)
{
    if (kind != InputManager::EVENT_JoypadButtonDown && kind != InputManager::EVENT_JoypadButtonUp)
    {
        HandleAssert("(eventType == InputManager::EVENT_JoypadButtonUp) || (eventType == "
                     "InputManager::EVENT_JoypadButtonDown)",
                     k_Source, __LINE__, e_AssertSilent);
        return;
    }
    const uint8_t value = kind == InputManager::EVENT_JoypadButtonDown ? 255 : 0;
    m_Owner.QueueEvent(InputManager::InputMessage::JoypadButton(InputManager::EVENT_JoypadButtonValue, button,
                                                                uint8_t(m_Port), value));
    m_Owner.QueueEvent(InputManager::InputMessage::JoypadButton(kind, button, uint8_t(m_Port)));
}

void JoypadDevice::QueueStick(int32_t stick, float x, float y, float z, float w)
{
    if (stick < 0 || stick >= JoypadDevice_n::Stick_NoOfSticks)
    {
        HandleAssert("axis < JoypadDevice_n::Stick_NoOfSticks", k_Source, __LINE__, e_AssertSilent);
        return;
    }
    m_Owner.QueueEvent(InputManager::InputMessage::JoypadStick(stick, false, x, y, z, w));
}
