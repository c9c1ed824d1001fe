#pragma once
// The joypad vocabulary (buttons, sticks and their key codes) and the joypad device that sits in
// one of the input manager's four ports.
//
// Ownership: the input manager creates and deletes the devices. The button mask is written by
// the manager's event dispatch and read under the manager's mutex.
// Thread: created on the window-pump thread; the mask is touched by the frame thread.

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputDevice.h"

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>

class InputManager;

namespace JoypadDevice_n
{
enum Button : int32_t
{
    Button_A = 0,
    Button_B = 1,
    Button_X = 2,
    Button_Y = 3,
    Button_1 = 4,
    Button_LeftShoulder = 12,
    Button_RightShoulder = 13,
    Button_LeftTrigger = 16,
    Button_RightTrigger = 17,
    Button_MiddleTrigger = 18,
    Button_LeftStick = 19,
    Button_RightStick = 20,
    Button_Start = 25,
    Button_Back = 26,
    Button_DPadUp = 29,
    Button_DPadLeft = 30,
    Button_DPadDown = 31,
    Button_DPadRight = 32,
    Button_NoOfButtons = 45,
    // What a lookup answers for a code or controller button that names no button.
    Button_None = 46,
};

enum Stick : int32_t
{
    Stick_Left = 0,
    Stick_Right = 1,
    Stick_NoOfSticks = 6,
};

// The binding key code of a button; 0 for an unknown button.
uint32_t ButtonToKeyCode(int32_t button);
// The button of a key code; Button_None for a code that names no button.
int32_t KeyCodeToButton(uint32_t keyCode);
// 0x101D to 0x1022 for sticks 0 to 5, 0 for others.
uint32_t StickToKeyCode(int32_t stick);
// The button a window-system game-controller button stands for (Button_None when none).
int32_t FromControllerButton(int32_t controllerButton);
// "A Button" ... "D-Pad 3 Right"; empty for an unknown button.
String GetButtonName(int32_t button);
} // namespace JoypadDevice_n

// The direction a stick was pushed in, as the GUI's window controller reads it.
enum JoypadAxisDir_e : int32_t
{
    JoypadAxisDir_None = 0,
    JoypadAxisDir_Up = 1,
    JoypadAxisDir_Down = 2,
    JoypadAxisDir_Left = 3,
    JoypadAxisDir_Right = 4,
};

class JoypadDevice : public InputDevice
{
public:
    // Creates the device in `port` of `owner` and opens the joystick with this device index
    // (PlatformInitialize). A negative index opens nothing (a device without a joystick).
    JoypadDevice(InputManager& owner, int32_t port, int32_t deviceIndex);
    ~JoypadDevice() override;

    // Opens the window system's game controller with this device index when it is one, and
    // remembers the joystick's instance id either way. Asserts when called twice.
    void PlatformInitialize(int32_t deviceIndex);

    int32_t GetPort() const { return m_Port; }
    // The window system's joystick instance id that later controller events carry; -1 without a
    // joystick.
    int32_t GetInstanceId() const { return m_InstanceId; }
    // The game-controller handle (SDL_GameController*), null when the joystick is no game
    // controller; its axis and button events are then ignored.
    void* GetController() const { return m_Controller; }
    uint64_t GetButtonMask() const { return m_ButtonMask; }
    void SetButtonMask(uint64_t mask) { m_ButtonMask = mask; }

    // Reads the button's bit under the manager's mutex; asserts on a button out of range.
    bool IsButtonDown(int32_t button) const;
    // Queues the button's value event (255 down, 0 up) and then its down or up event for this
    // port. `kind` is InputManager::EVENT_JoypadButtonDown or EVENT_JoypadButtonUp (asserted).
    void QueueButton(uint32_t kind, int32_t button);
    // Queues a stick event of this port (not injected); asserts on a stick out of range.
    void QueueStick(int32_t stick, float x, float y, float z, float w);

private:
    InputManager& m_Owner;
    int32_t m_Port;
    bool m_PlatformInitialized = false;
    int32_t m_InstanceId = -1;
    void* m_Controller = nullptr;
    uint64_t m_ButtonMask = 0;
};
