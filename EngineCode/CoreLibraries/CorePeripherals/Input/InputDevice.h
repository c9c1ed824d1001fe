#pragma once
// The base of every input device: a type code and a flag word. The keyboard, mouse, touch and
// tablet devices carry only their state here; their own behaviour (text entry, capture,
// gestures) comes with the device work.
//
// Ownership: the input manager creates and deletes every device.

#include <cstdint>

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

class KeyboardDevice : public InputDevice
{
public:
    KeyboardDevice() : InputDevice(e_TypeKeyboard) {}
};

class MouseDevice : public InputDevice
{
public:
    MouseDevice() : InputDevice(e_TypeMouse) {}

    // Wheel units of 120 per notch.
    int32_t m_Wheel = 0;
    uint32_t m_HeldButtons = 0;
    float m_X = 0.0f;
    float m_Y = 0.0f;
};

class TouchDevice : public InputDevice
{
public:
    TouchDevice() : InputDevice(e_TypeTouch) {}
};

class TabletDevice : public InputDevice
{
public:
    TabletDevice() : InputDevice(e_TypeTablet) {}
};

// The joypad-driven pointer that the Flash UI may ask for.
class VirtualPointer
{
public:
    virtual ~VirtualPointer() = default;
};
