#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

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

JoypadDevice::JoypadDevice(int32_t port, int32_t deviceIndex) : InputDevice(e_TypeJoypad), m_Port(port)
{
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 || !SDL_IsGameController(deviceIndex))
        return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    m_Controller = controller;
    m_InstanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
}

JoypadDevice::~JoypadDevice()
{
    if (m_Controller != nullptr)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(m_Controller));
}
