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
#include "EngineCode/CoreLibraries/CorePeripherals/Input/TouchDevice.h"
#include "EngineCode/CoreLibraries/CorePeripherals/Input/VirtualPointer.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <string>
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
        // The key came as a system key message (Alt held).
        e_ModSystem = 0x80,
        // The modifier groups: either side of the key.
        e_ModShift = 0x9,
        e_ModCtrl = 0x12,
        e_ModAlt = 0x24,
    };

    // The text-input kinds of InjectTextEvent; handled at once, never queued.
    enum TextKind : uint32_t
    {
        TEXT_CandidatesChanged = 7,
        TEXT_CandidatesClosed = 8,
        // Value: the composition flags below.
        TEXT_Composition = 9,
        // Value: one UTF-16 code unit.
        TEXT_Character = 10,
    };

    // Composition flags of TEXT_Composition: what of the input context changed.
    enum CompositionFlag : uint32_t
    {
        e_CompositionString = 0x8,
        e_CompositionCursor = 0x80,
        e_CompositionResult = 0x800,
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
        static InputMessage JoypadStick(int32_t stick, bool injected, float x, float y, float z = 0.0f, float w = 0.0f);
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
    // The window handle PlatformInitialise stored (the main SDL_Window); null before.
    void* GetWindowHandle() const { return m_PlatformData; }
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
    // Translates one window-system event; answers whether it was consumed. Keys queue their
    // scancode with the modifier word of the event's own modifier state; text editing drives the
    // composition, text input commits it (or, without a composition, hands each character to the
    // focused text input); controller axes become sticks and trigger buttons; a controller that
    // is announced again while it has a port is ignored; the window's size changes are taken as
    // the window size (not consumed). Pump thread.
    bool PlatformProcessEvent(const SDL_Event& event);
    // Translates one Windows-style message (scripts inject keys this way, with the scancode of
    // KeyCodes::MakeKeyMessageLParam): key messages queue the virtual-key code with the modifier
    // word of GetModifierFlagsFromKeyState; mouse messages drive the mouse device; input-method
    // messages run the text path while input is active. Answers whether it was consumed.
    bool PlatformProcessWindowsMessage(uint32_t message, uint32_t wParam, uint32_t lParam);

    // ---- injection (false when the matching device does not exist) ----
    bool InjectKeyboardEvent(uint32_t kind, uint32_t key, uint32_t modifiers);
    // Text kinds 7 to 10 (TextKind), handled at once on the calling thread.
    bool InjectTextEvent(uint32_t kind, uint32_t value);
    // For EVENT_MouseWheel the second argument is the signed wheel amount (120 per notch).
    bool InjectMouseEvent(uint32_t kind, uint32_t buttonMask, const Point& position);
    // The touch id argument is the source's finger id; the touch device gives the touch its id.
    bool InjectTouchEvent(uint32_t type, uint32_t touchId, const Point& position);
    // Finger and multi-gesture events, and mouse events while the mouse stands in for fingers
    // (a button is the finger of its number; a motion moves the gesture, then each held
    // button's touch). Fingers start the touch cool-down. Pump thread; defined beside TouchDevice.
    bool PlatformProcessTouchEvent(const SDL_Event& event);
    // Kind 20 begins, 19 moves, 21 ends the gesture (TouchDevice::InjectGesture).
    bool InjectTouchGesture(uint32_t kind, const Point& pointA, const Point& pointB);

    // ---- the virtual pointer (frame thread; defined beside VirtualPointer) ----
    // On creates the pointer when there is none and makes it active exactly when an enabler and
    // no disabler is registered; off deletes it (and its sprite).
    void EnableVirtualPointer(bool on);
    // Adds (true) or removes (false) one enabler or disabler and re-applies the rule above. The
    // counts never go below zero.
    void AddVirtualPointerEnabler(bool add);
    void AddVirtualPointerDisabler(bool add);
    // The GUI's joypad confirm button: kind 1 presses, 2 releases; ignored without an active
    // pointer or with the flag set.
    void OnVirtualPointerButton(int32_t kind, bool flag);
    // Animates the pointer to a point in window pixels; false without a pointer.
    bool MoveVirtualPointerTo(const Point& screen);
    // The pointer's frame (the frame core calls it once per frame).
    void UpdateVirtualPointer();
    // Every joypad stick input is offered here first; true when the pointer took it.
    bool OfferStickToVirtualPointer(int32_t stick, float x, float y);
    VirtualPointer* GetVirtualPointer() const { return m_VirtualPointer; }
    TouchDevice* GetTouchDevice() const { return m_TouchDevice; }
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
    // The modifier word of an SDL modifier state for a key with symbol `keySym`: a Shift, Ctrl or
    // Alt key does not carry its own group.
    static uint32_t GetModifierFlagsFromSDL(uint32_t sdlModifiers, int32_t keySym);
    // The modifier word of a Windows key message: lParam's high word, the left and right Shift,
    // Ctrl and Alt keys held in the window system's key state (except the group of the key
    // itself), 0x80 for a system key. The second form reads `keyState` (SDL scancode indexed).
    static uint32_t GetModifierFlagsFromKeyState(uint32_t virtualKey, uint32_t lParam, bool system);
    static uint32_t GetModifierFlagsFromKeyState(uint32_t virtualKey, uint32_t lParam, bool system,
                                                 const uint8_t* keyState, int32_t keyCount);

    // Where the current keyboard layout's identifier comes from (a Windows layout identifier;
    // its low ten bits are the primary language). Unset, the layout counts as US English. The
    // identifier is read when the source is set and again on each keymap change, not per event.
    using KeyboardLayoutSource = uint32_t (*)();
    static void SetKeyboardLayoutSource(KeyboardLayoutSource source);
    static uint32_t GetKeyboardLayout();

    // The button mask of a joypad, read under the mutex.
    uint64_t ReadJoypadMask(const JoypadDevice& joypad) const;
    bool IsTriggerPressed(bool left) const { return left ? m_LeftTriggerPressed : m_RightTriggerPressed; }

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
    // At once, on the window-pump thread: the keyboard layout changed (the window system's
    // keymap-changed event); the key bindings reload their layout file.
    Signal<void> SignalKeyboardLayoutChanged;

private:
    void Dispatch(const InputMessage& message);
    void ControllerAxis(const SDL_Event& event);
    void ControllerAdded(int32_t deviceIndex);
    // The text path: kinds 7 to 10 with their value.
    void TextPath(uint32_t kind, uint32_t value);
    void Composition(uint32_t flags);
    void HandCharacter(uint32_t codePoint);
    void HandText(const std::string& utf8);

    VirtualPointer* m_VirtualPointer = nullptr;
    int32_t m_VirtualPointerEnablers = 0;
    int32_t m_VirtualPointerDisablers = 0;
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
    bool m_LeftTriggerPressed = false;
    bool m_RightTriggerPressed = false;
    // A UTF-16 high surrogate waiting for its low half (kind 10).
    uint32_t m_PendingSurrogate = 0;
};

// Emitted at once, without queueing, on every mouse move (pump thread); the GUI toolkit and the
// engine's mouse selection listen.
Signal<void, Point>& SignalMouseMoved();
