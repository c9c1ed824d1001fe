#pragma once
// The base of every input device: a type code and a flag word; and the keyboard, mouse, touch and
// tablet devices of the input manager.
//
// Ownership: the input manager creates and deletes every device.
// Threads: the keyboard and mouse devices are driven on the window-pump thread (window-system
// events, injection); the events they queue are delivered on the frame thread.

#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <string>

class InputManager;

class InputDevice
{
public:
    enum Type : int32_t
    {
        e_TypeJoypad = 1,
        e_TypeKeyboard = 2,
        e_TypeMouse = 3,
        e_TypeTouch = 4,
        e_TypeTablet = 5,
        // CountDevices counts every device for this type.
        e_TypeAll = 7,
        // GetDeviceType answers this for an index past the list.
        e_TypeNone = 8,
    };

    explicit InputDevice(int32_t type) : m_Type(type) {}
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    int32_t GetType() const { return m_Type; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }

private:
    int32_t m_Type;
    uint32_t m_Flags = 0;
};

// Key states come from the window system's keyboard state; the device keeps the input method's
// context: the composition being typed and the result it committed (UTF-8, at most 1023 bytes
// each), which the text path reads like the input context of a Windows input method.
class KeyboardDevice : public InputDevice
{
public:
    static constexpr size_t k_MaxImeText = 1023;

    KeyboardDevice() : InputDevice(e_TypeKeyboard) {}

    std::string m_Composition;
    int32_t m_CompositionCursor = 0;
    std::string m_Result;
};

// The mouse: wheel accumulator, held buttons and the last position. Its operations queue the
// mouse events on the owner's ring and capture the mouse while a button is held.
class MouseDevice : public InputDevice
{
public:
    explicit MouseDevice(InputManager& owner) : InputDevice(e_TypeMouse), m_Owner(owner) {}

    // SignalMouseMoved at once, then EVENT_MouseMove with the held mask.
    void Move(const Point& position);
    // Adds the mask to the held mask, queues the event, captures the mouse.
    void ButtonDown(uint32_t mask, const Point& position);
    void DoubleClick(uint32_t mask, const Point& position);
    // Removes the mask, queues the event; releases the capture when no button is held.
    void ButtonUp(uint32_t mask, const Point& position);
    // Adds the amount (120 per notch) to the accumulator; from one notch on, queues
    // EVENT_MouseWheel with the accelerated notches (x4 from 600, x2 from 360) and clears it.
    void Wheel(int32_t amount);

    bool IsCaptured() const { return m_Captured; }

    // Wheel units of 120 per notch.
    int32_t m_Wheel = 0;
    uint32_t m_HeldButtons = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;

private:
    void Queue(uint32_t type, uint32_t mask, int32_t notches);
    void SetCapture(bool on);

    InputManager& m_Owner;
    bool m_Captured = false;
};

// The touch and tablet devices are in TouchDevice.h, the joypad-driven pointer in VirtualPointer.h.
