#pragma once
// The input hub of the client. It owns the input devices, turns window-system events into input
// events of its own, keeps them in a ring of 500 records and hands them out once per frame as
// signals (Process). Demo recording listens on SignalInputMessage, demo playback hands recorded
// events back through ReplayEvent (also named ProcessInputMessage), which dispatches at once.
//
// Lifetime: one process-wide instance in static storage (GetInstance), devices created by
// Initialise once the main window exists, everything deleted at process exit.
// Threads: QueueEvent may run on any thread (the ring is guarded by a recursive mutex);
// Process and Flush each keep the first thread that calls them as their home thread and raise
// "Please call %s from one thread only." for any other thread (and still do their work).
// Events are delivered with the mutex held: a slot must not block on a thread that queues input.
// Cost: queueing and dispatch allocate nothing but the String of a key-down's text.

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputDevice.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/JoypadDevice.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <vector>

union SDL_Event;

// Payload of the mouse events: position in window pixels, wheel notches (units of 120 per notch
// for the wheel event) and a button mask (1 left, 2 right, 4 middle, 8 and 16 the extra buttons).
struct MouseSignal
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    int32_t m_Notches = 0;
    uint32_t m_ButtonMask = 0;
};

// Payload of the touch events: position in window pixels and the touch id in the fourth word.
struct TouchSignal
{
    float m_X = 0.0f;
    float m_Y = 0.0f;
    uint32_t m_Reserved = 0;
    uint32_t m_TouchId = 0;
};

struct TouchGestureSignal
{
    float m_CentreX = 0.0f;
    float m_CentreY = 0.0f;
    float m_DeltaX = 0.0f;
    float m_DeltaY = 0.0f;
};

class InputManager : public SignalTarget
{
public:
    enum EventType : uint32_t
    {
        EVENT_JoypadButtonDown = 1,
        EVENT_JoypadButtonUp = 2,
        EVENT_JoypadButtonValue = 3,
        EVENT_JoypadStick = 4,
        EVENT_KeyDown = 5,
        EVENT_KeyUp = 6,
        EVENT_MouseMove = 11,
        EVENT_MouseWheel = 12,
        EVENT_MouseButtonDown = 13,
        EVENT_MouseDoubleClick = 14,
        EVENT_MouseButtonUp = 15,
        EVENT_TouchBegin = 16,
        EVENT_TouchMove = 17,
        EVENT_TouchEnd = 18,
        EVENT_TouchGesture = 19,
        EVENT_MouseButtonDownAlt = 22,
        EVENT_MouseButtonUpAlt = 23,
        EVENT_FocusGained = 24,
        EVENT_FocusLost = 25,
        EVENT_ApplicationTerminating = 26,
    };

    // Modifier word bits of the key events.
    enum Modifier : uint32_t
    {
        e_ModLeftShift = 0x1,
        e_ModLeftCtrl = 0x2,
        e_ModLeftAlt = 0x4,
        e_ModRightShift = 0x8,
        e_ModRightCtrl = 0x10,
        e_ModRightAlt = 0x20,
        e_ModReleased = 0x40,
    };

    // The ring holds up to 500 events; one spare record tells a full ring from an empty one.
    static constexpr uint32_t k_RingSize = 500;
    static constexpr uint32_t k_RingStorage = k_RingSize + 1;
    static constexpr int32_t k_JoypadPorts = 4;
    // A key-down's text holds at most this many bytes before its NUL.
    static constexpr size_t k_MaxKeyText = 31;

    // One input event: a 32-bit type code, then a payload whose fields depend on the type
    // (unused bytes zero). 44 bytes, copied byte for byte by the demo files.
    struct InputMessage
    {
        uint32_t m_Type = 0;
        uint8_t m_Payload[40] = {};

        static InputMessage JoypadButton(uint32_t type, int32_t button, uint8_t port, uint8_t value = 0);
        static InputMessage JoypadStick(int32_t stick, bool injected, float x, float y, float z = 0.0f,
                                        float w = 0.0f);
        // The text is cut to k_MaxKeyText bytes; key-up events get e_ModReleased added.
        static InputMessage Key(uint32_t type, uint32_t keyCode, uint32_t modifiers, const char* text = "");
        static InputMessage Mouse(uint32_t type, const MouseSignal& mouse);
        static InputMessage Touch(uint32_t type, const TouchSignal& touch);
        static InputMessage Gesture(const TouchGestureSignal& gesture);
        static InputMessage Plain(uint32_t type);

        // Payload readers; each reads the fields its type lays out.
        int32_t GetJoypadButton() const;
        uint8_t GetJoypadPort() const;
        uint8_t GetJoypadValue() const;
        int32_t GetStick() const;
        bool IsStickInjected() const;
        float GetStickValue(int32_t index) const;
        uint32_t GetKeyCode() const;
        uint32_t GetModifiers() const;
        // Always NUL-terminated.
        const char* GetKeyText() const;
        MouseSignal GetMouse() const;
        TouchSignal GetTouch() const;
        TouchGestureSignal GetGesture() const;
    };
    static_assert(sizeof(InputMessage) == 44, "the demo file format stores 44 bytes per message");

    using MessageSignal = Signal<void, const InputMessage&>;
    using MessageHandler = void (*)(const InputMessage& message);

    InputManager();
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // The process-wide input manager, in static storage.
    static InputManager& GetInstance();

    // ---- devices ----
    // Creates the touch, mouse, keyboard and tablet devices, then PlatformInitialise.
    void Initialise(void* windowHandle);
    // Asserts that it runs once and with a window handle; opens a joypad device for each
    // joystick the window system reports, ports 0 to 3 only.
    void PlatformInitialise(void* windowHandle);
    // Deletes every device and the platform data (the process-exit path; tests use it between
    // cases). Queued events stay.
    void ShutdownDevices();
    bool IsPlatformInitialised() const { return m_PlatformData != nullptr; }
    // Opens the joystick with this device index in the first free port; false when none is free.
    bool AddJoypad(int32_t deviceIndex);
    // Deletes the device whose controller has this instance id; false when none has it.
    bool RemoveJoypad(int32_t instanceId);
    JoypadDevice* FindJoypad(int32_t instanceId, int32_t* port = nullptr) const;
    JoypadDevice* GetJoypad(int32_t port) const;
    // Further devices; the manager owns them.
    void AddDevice(InputDevice* device);
    int32_t GetDeviceType(int32_t index) const;
    int32_t CountDevices(int32_t type) const;

    // ---- the event ring ----
    // Appends an event; a touch move of the same touch as the newest queued touch move replaces
    // it. A full ring drops its oldest event with a warning. Any thread.
    void QueueEvent(const InputMessage& message);
    // Delivers every queued event (SignalInputMessage first, then its own signal) and counts
    // the touch cool-down down by one. Home thread only.
    void Process();
    // Drops every queued event. Home thread only (its own).
    void Flush();
    // Dispatches a recorded event at once, without the ring; mouse events first update the mouse
    // device's state. A message handler installed with SetMessageHandler receives it instead.
    void ReplayEvent(const InputMessage& message);
    void ProcessInputMessage(const InputMessage& message) { ReplayEvent(message); }
    uint32_t GetQueuedCount() const;

    // ---- window-system events ----
    // Translates one window-system event; answers whether it was consumed.
    bool PlatformProcessEvent(const SDL_Event& event);

    // ---- injection (false when the matching device does not exist) ----
    bool InjectKeyboardEvent(uint32_t kind, uint32_t key, uint32_t modifiers);
    bool InjectMouseEvent(uint32_t kind, uint32_t buttonMask, const Point& position);
    bool InjectTouchEvent(uint32_t type, uint32_t touchId, const Point& position);
    // Port 0 to 3 goes through that joypad; a negative port queues the events with port 255.
    bool InjectJoypadButton(uint32_t kind, int32_t port, int32_t button);
    bool InjectJoypadStick(int32_t port, int32_t stick, float x, float y, float z = 0.0f, float w = 0.0f);

    // ---- queries ----
    bool IsKeyDown(uint32_t scancode) const;
    bool IsJoypadButtonDown(int32_t port, int32_t button) const;
    int32_t GetJoypadCount() const;
    bool IsTouchActive() const { return m_TouchCoolDown > 0; }
    bool HasTouchDevice() const { return m_TouchDevice != nullptr; }
    int32_t GetTouchCoolDown() const { return m_TouchCoolDown; }
    bool IsTextInputActive() const { return m_TextInputActive; }

    // ---- state the platform drives ----
    void SetInputActive(bool active) { m_InputActive = active; }
    bool IsInputActive() const { return m_InputActive; }
    // Slot of the window controller's resize signal.
    void SetWindowSize(int32_t width, int32_t height);
    float GetWindowWidth() const { return m_WindowWidth; }
    float GetWindowHeight() const { return m_WindowHeight; }
    // Starts or stops text input; nothing before platform initialisation.
    void PlatformChangeIMEOnOff(bool on);
    void SetMouseAsTouch(bool on) { m_MouseAsTouch = on; }
    bool IsMouseAsTouch() const { return m_MouseAsTouch; }
    MouseDevice* GetMouseDevice() const { return m_MouseDevice; }
    KeyboardDevice* GetKeyboardDevice() const { return m_KeyboardDevice; }

    // The modifier word of the window system's current modifier state.
    static uint32_t GetModifierFlagsFromSDL();

    // ---- compatibility surface of demo recording ----
    MessageSignal& GetMessageSignal() { return SignalInputMessage; }
    void EmitMessage(const InputMessage& message) { SignalInputMessage.Emit(message); }
    // Test seam and wiring point: a handler takes replayed events instead of the dispatch; null
    // restores the dispatch.
    static void SetMessageHandler(MessageHandler handler);

    // ---- signals (emitted on the thread that runs Process unless noted) ----
    Signal<void, uint32_t, JoypadDevice_n::Button> SignalJoypadButtonDown;
    Signal<void, uint32_t, JoypadDevice_n::Button> SignalJoypadButtonUp;
    Signal<void, uint32_t, JoypadDevice_n::Button, unsigned char> SignalJoypadButtonValue;
    Signal<void, JoypadDevice_n::Stick, float, float, float, float, bool> SignalJoypadStick;
    // The window controller listens; nothing in the input layer emits it.
    Signal<void, JoypadDevice_n::Stick, JoypadAxisDir_e> SignalJoypadStickDirection;
    Signal<void, uint32_t, uint32_t, String> SignalKeyDown;
    Signal<void, uint32_t, uint32_t> SignalKeyUp;
    // At once, on the window-pump thread.
    Signal<void, String, int> SignalIMEComposition;
    Signal<void, int> SignalIMECursor;
    Signal<void, std::vector<String>, int, int, int> SignalIMECandidates;
    Signal<void> SignalIMECandidatesClosed;
    Signal<void, MouseSignal> SignalMouseMove;
    Signal<void, MouseSignal> SignalMouseWheel;
    Signal<void, MouseSignal> SignalMouseButtonDown;
    Signal<void, MouseSignal> SignalMouseDoubleClick;
    Signal<void, MouseSignal> SignalMouseButtonUp;
    Signal<void, TouchGestureSignal> SignalTouchGesture;
    Signal<void, TouchSignal> SignalTouchBegin;
    Signal<void, TouchSignal> SignalTouchEnd;
    Signal<void, TouchSignal> SignalTouchMove;
    MessageSignal SignalInputMessage;
    Signal<void> SignalFocusLost;
    Signal<void> SignalFocusGained;
    Signal<void> SignalApplicationTerminating;

private:
    void Dispatch(const InputMessage& message);
    void QueueMouse(uint32_t type, uint32_t mask, int32_t notches);

    VirtualPointer* m_VirtualPointer = nullptr;
    MouseDevice* m_MouseDevice = nullptr;
    KeyboardDevice* m_KeyboardDevice = nullptr;
    TouchDevice* m_TouchDevice = nullptr;
    JoypadDevice* m_JoypadDevices[k_JoypadPorts] = {};
    TabletDevice* m_TabletDevice = nullptr;
    std::vector<InputDevice*> m_Devices;

    InputMessage* m_Ring;
    uint32_t m_ReadCursor = 0;
    uint32_t m_WriteCursor = 0;
    mutable Mutex m_Mutex;

    bool m_InputActive = false;
    int32_t m_TouchCoolDown = 0;
    float m_WindowWidth = 0.0f;
    float m_WindowHeight = 0.0f;
    void* m_PlatformData = nullptr;
    bool m_MouseAsTouch = false;
    bool m_TextInputActive = false;
};

// Emitted at once, without queueing, on every mouse move (pump thread); the GUI toolkit and the
// engine's mouse selection listen.
Signal<void, Point>& SignalMouseMoved();
