#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager";

std::atomic<InputManager::MessageHandler> g_Handler{nullptr};
std::atomic<uint32_t> s_InputManagerHomeThread{0};
std::atomic<uint32_t> s_FlushHomeThread{0};

template <typename T> void Put(InputManager::InputMessage& message, size_t offset, const T& value)
{
    static_assert(sizeof(T) <= sizeof(message.m_Payload));
    std::memcpy(message.m_Payload + offset, &value, sizeof(T));
}

template <typename T> T Get(const InputManager::InputMessage& message, size_t offset)
{
    T value{};
    std::memcpy(&value, message.m_Payload + offset, sizeof(T));
    return value;
}

// The first thread to call becomes the home thread; any other thread is reported (and the call
// still does its work, as the caller asked for it).
void CheckHomeThread(std::atomic<uint32_t>& home, const char* function, int line)
{
    const uint32_t self = GetCurrentThreadId();
    uint32_t expected = 0;
    if (home.compare_exchange_strong(expected, self) || expected == self)
        return;
    char text[160];
    std::snprintf(text, sizeof(text), "s_InputManagerHomeThread == Thread::GetCurrentThreadID()\nPlease call %s from "
                                      "one thread only.",
                  function);
    HandleAssert(text, k_Source, line, e_AssertSilent);
}

bool IsMouseType(uint32_t type)
{
    return type >= InputManager::EVENT_MouseMove && type <= InputManager::EVENT_MouseButtonUp;
}

uint32_t SdlMouseMask(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 4;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_X1:
        return 8;
    case SDL_BUTTON_X2:
        return 16;
    default:
        return 0;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// InputMessage

InputManager::InputMessage InputManager::InputMessage::JoypadButton(uint32_t type, int32_t button, uint8_t port,
                                                                    uint8_t value)
{
    InputMessage message;
    message.m_Type = type;
    Put(message, 0, button);
    Put(message, 4, port);
    Put(message, 5, value);
    return message;
}

InputManager::InputMessage InputManager::InputMessage::JoypadStick(int32_t stick, bool injected, float x, float y,
                                                                   float z, float w)
{
    InputMessage message;
    message.m_Type = EVENT_JoypadStick;
    Put(message, 0, stick);
    Put(message, 4, uint8_t(injected ? 1 : 0));
    const float values[4] = {x, y, z, w};
    Put(message, 8, values);
    return message;
}

InputManager::InputMessage InputManager::InputMessage::Key(uint32_t type, uint32_t keyCode, uint32_t modifiers,
                                                           const char* text)
{
    InputMessage message;
    message.m_Type = type;
    if (type == EVENT_KeyUp)
        modifiers |= e_ModReleased;
    Put(message, 0, keyCode);
    Put(message, 4, modifiers);
    if (text != nullptr)
    {
        const size_t length = std::min(std::strlen(text), k_MaxKeyText);
        std::memcpy(message.m_Payload + 8, text, length);
    }
    return message;
}

InputManager::InputMessage InputManager::InputMessage::Mouse(uint32_t type, const MouseSignal& mouse)
{
    InputMessage message;
    message.m_Type = type;
    Put(message, 0, mouse);
    return message;
}

InputManager::InputMessage InputManager::InputMessage::Touch(uint32_t type, const TouchSignal& touch)
{
    InputMessage message;
    message.m_Type = type;
    Put(message, 0, touch);
    return message;
}

InputManager::InputMessage InputManager::InputMessage::Gesture(const TouchGestureSignal& gesture)
{
    InputMessage message;
    message.m_Type = EVENT_TouchGesture;
    Put(message, 0, gesture);
    return message;
}

InputManager::InputMessage InputManager::InputMessage::Plain(uint32_t type)
{
    InputMessage message;
    message.m_Type = type;
    return message;
}

int32_t InputManager::InputMessage::GetJoypadButton() const
{
    return Get<int32_t>(*this, 0);
}
uint8_t InputManager::InputMessage::GetJoypadPort() const
{
    return Get<uint8_t>(*this, 4);
}
uint8_t InputManager::InputMessage::GetJoypadValue() const
{
    return Get<uint8_t>(*this, 5);
}
int32_t InputManager::InputMessage::GetStick() const
{
    return Get<int32_t>(*this, 0);
}
bool InputManager::InputMessage::IsStickInjected() const
{
    return Get<uint8_t>(*this, 4) != 0;
}
float InputManager::InputMessage::GetStickValue(int32_t index) const
{
    return (index < 0 || index > 3) ? 0.0f : Get<float>(*this, 8 + size_t(index) * 4);
}
uint32_t InputManager::InputMessage::GetKeyCode() const
{
    return Get<uint32_t>(*this, 0);
}
uint32_t InputManager::InputMessage::GetModifiers() const
{
    return Get<uint32_t>(*this, 4);
}
const char* InputManager::InputMessage::GetKeyText() const
{
    // The writer leaves byte 8 + k_MaxKeyText zero; a message read from a file might not.
    return reinterpret_cast<const char*>(m_Payload + 8);
}
MouseSignal InputManager::InputMessage::GetMouse() const
{
    return Get<MouseSignal>(*this, 0);
}
TouchSignal InputManager::InputMessage::GetTouch() const
{
    return Get<TouchSignal>(*this, 0);
}
TouchGestureSignal InputManager::InputMessage::GetGesture() const
{
    return Get<TouchGestureSignal>(*this, 0);
}

// ---------------------------------------------------------------------------------------------
// Manager

InputManager::InputManager() : m_Ring(new InputMessage[k_RingStorage]) {}

InputManager::~InputManager()
{
    ShutdownDevices();
    ScopedLock lock(m_Mutex);
    delete[] m_Ring;
    m_Ring = nullptr;
}

InputManager& InputManager::GetInstance()
{
    static InputManager s_Instance;
    return s_Instance;
}

Signal<void, Point>& SignalMouseMoved()
{
    static Signal<void, Point> s_Signal;
    return s_Signal;
}

void InputManager::Initialise(void* windowHandle)
{
    {
        ScopedLock lock(m_Mutex);
        if (m_TouchDevice == nullptr)
            m_TouchDevice = new TouchDevice();
        if (m_MouseDevice == nullptr)
            m_MouseDevice = new MouseDevice();
        if (m_KeyboardDevice == nullptr)
            m_KeyboardDevice = new KeyboardDevice();
        if (m_TabletDevice == nullptr)
            m_TabletDevice = new TabletDevice();
    }
    PlatformInitialise(windowHandle);
}

void InputManager::PlatformInitialise(void* windowHandle)
{
    if (m_PlatformData != nullptr)
    {
        HandleAssert("m_PlatformData == 0\nInputManager_c::PlatformInitialise already called", k_Source, __LINE__,
                     e_AssertSilent);
        return;
    }
    if (windowHandle == nullptr)
    {
        HandleAssert("pContext\nValid HWND not provided!", k_Source, __LINE__, e_AssertSilent);
        return;
    }
    m_PlatformData = windowHandle;
    const int32_t joysticks = SDL_WasInit(SDL_INIT_JOYSTICK) != 0 ? SDL_NumJoysticks() : 0;
    for (int32_t index = 0; index < joysticks && index < k_JoypadPorts; ++index)
        m_JoypadDevices[index] = new JoypadDevice(index, index);
}

void InputManager::ShutdownDevices()
{
    ScopedLock lock(m_Mutex);
    m_PlatformData = nullptr;
    delete m_VirtualPointer;
    m_VirtualPointer = nullptr;
    delete m_TouchDevice;
    m_TouchDevice = nullptr;
    delete m_MouseDevice;
    m_MouseDevice = nullptr;
    delete m_KeyboardDevice;
    m_KeyboardDevice = nullptr;
    delete m_TabletDevice;
    m_TabletDevice = nullptr;
    for (JoypadDevice*& joypad : m_JoypadDevices)
    {
        delete joypad;
        joypad = nullptr;
    }
    for (InputDevice* device : m_Devices)
        delete device;
    m_Devices.clear();
    m_TextInputActive = false;
    m_TouchCoolDown = 0;
}

bool InputManager::AddJoypad(int32_t deviceIndex)
{
    ScopedLock lock(m_Mutex);
    for (int32_t port = 0; port < k_JoypadPorts; ++port)
    {
        if (m_JoypadDevices[port] == nullptr)
        {
            m_JoypadDevices[port] = new JoypadDevice(port, deviceIndex);
            return true;
        }
    }
    return false;
}

bool InputManager::RemoveJoypad(int32_t instanceId)
{
    ScopedLock lock(m_Mutex);
    int32_t port = -1;
    if (FindJoypad(instanceId, &port) == nullptr)
        return false;
    delete m_JoypadDevices[port];
    m_JoypadDevices[port] = nullptr;
    return true;
}

JoypadDevice* InputManager::FindJoypad(int32_t instanceId, int32_t* port) const
{
    for (int32_t index = 0; index < k_JoypadPorts; ++index)
    {
        if (m_JoypadDevices[index] != nullptr && m_JoypadDevices[index]->GetInstanceId() == instanceId)
        {
            if (port != nullptr)
                *port = index;
            return m_JoypadDevices[index];
        }
    }
    return nullptr;
}

JoypadDevice* InputManager::GetJoypad(int32_t port) const
{
    return (port < 0 || port >= k_JoypadPorts) ? nullptr : m_JoypadDevices[port];
}

void InputManager::AddDevice(InputDevice* device)
{
    if (device == nullptr)
        return;
    ScopedLock lock(m_Mutex);
    m_Devices.push_back(device);
}

int32_t InputManager::GetDeviceType(int32_t index) const
{
    ScopedLock lock(m_Mutex);
    if (index < 0 || size_t(index) >= m_Devices.size())
        return InputDevice::e_TypeNone;
    return m_Devices[size_t(index)]->GetType();
}

int32_t InputManager::CountDevices(int32_t type) const
{
    ScopedLock lock(m_Mutex);
    if (type == InputDevice::e_TypeAll)
        return int32_t(m_Devices.size());
    return int32_t(std::count_if(m_Devices.begin(), m_Devices.end(),
                                 [type](const InputDevice* device) { return device->GetType() == type; }));
}

void InputManager::QueueEvent(const InputMessage& message)
{
    ScopedLock lock(m_Mutex);
    if (message.m_Type == EVENT_ApplicationTerminating && dbShouldOutput(dbIMPORTANT, CodeName::Main))
        dbPrintf(dbIMPORTANT, CodeName::Main, "EVENT_ApplicationTerminating queued.");
    if (m_ReadCursor != m_WriteCursor && message.m_Type == EVENT_TouchMove)
    {
        InputMessage& newest = m_Ring[(m_WriteCursor + k_RingStorage - 1) % k_RingStorage];
        if (newest.m_Type == EVENT_TouchMove && newest.GetTouch().m_TouchId == message.GetTouch().m_TouchId)
        {
            newest = message;
            return;
        }
    }
    m_Ring[m_WriteCursor] = message;
    m_WriteCursor = (m_WriteCursor + 1) % k_RingStorage;
    if (m_WriteCursor == m_ReadCursor)
    {
        if (dbShouldOutput(dbCODEWARNING, CodeName::Main))
            dbPrintf(dbCODEWARNING, CodeName::Main, "%s event buffer is full, discarding oldest event.",
                     "InputManager::QueueEvent");
        m_ReadCursor = (m_ReadCursor + 1) % k_RingStorage;
    }
}

uint32_t InputManager::GetQueuedCount() const
{
    ScopedLock lock(m_Mutex);
    return (m_WriteCursor + k_RingStorage - m_ReadCursor) % k_RingStorage;
}

void InputManager::Process()
{
    CheckHomeThread(s_InputManagerHomeThread, "InputManager::Process", __LINE__);
    ScopedLock lock(m_Mutex);
    while (m_ReadCursor != m_WriteCursor)
    {
        // A copy: a slot may queue events, and a full ring overwrites this record.
        const InputMessage message = m_Ring[m_ReadCursor];
        SignalInputMessage.Emit(message);
        Dispatch(message);
        m_ReadCursor = (m_ReadCursor + 1) % k_RingStorage;
    }
    if (m_TouchCoolDown > 0)
        --m_TouchCoolDown;
}

void InputManager::Flush()
{
    CheckHomeThread(s_FlushHomeThread, "InputManager::Flush", __LINE__);
    ScopedLock lock(m_Mutex);
    m_ReadCursor = m_WriteCursor;
}

void InputManager::ReplayEvent(const InputMessage& message)
{
    const MessageHandler handler = g_Handler.load(std::memory_order_acquire);
    if (handler != nullptr)
    {
        handler(message);
        return;
    }
    ScopedLock lock(m_Mutex);
    if (IsMouseType(message.m_Type) && m_MouseDevice != nullptr)
    {
        const MouseSignal mouse = message.GetMouse();
        m_MouseDevice->m_X = mouse.m_X;
        m_MouseDevice->m_Y = mouse.m_Y;
        m_MouseDevice->m_HeldButtons = mouse.m_ButtonMask;
        m_MouseDevice->m_Wheel = mouse.m_Notches;
    }
    Dispatch(message);
}

void InputManager::SetMessageHandler(MessageHandler handler)
{
    g_Handler.store(handler, std::memory_order_release);
}

void InputManager::Dispatch(const InputMessage& message)
{
    switch (message.m_Type)
    {
    case EVENT_JoypadButtonDown:
    case EVENT_JoypadButtonUp:
    {
        const int32_t button = message.GetJoypadButton();
        const auto typedButton = JoypadDevice_n::Button(button);
        const uint32_t keyCode = JoypadDevice_n::ButtonToKeyCode(button);
        JoypadDevice* joypad = GetJoypad(message.GetJoypadPort());
        const uint64_t bit = (button >= 0 && button < 64) ? (uint64_t(1) << button) : 0;
        if (message.m_Type == EVENT_JoypadButtonDown)
        {
            if (joypad != nullptr)
            {
                if (joypad->GetButtonMask() & bit)
                    return;
                joypad->SetButtonMask(joypad->GetButtonMask() | bit);
            }
            SignalJoypadButtonDown.Emit(keyCode, typedButton);
        }
        else
        {
            if (joypad != nullptr)
                joypad->SetButtonMask(joypad->GetButtonMask() & ~bit);
            SignalJoypadButtonUp.Emit(keyCode, typedButton);
        }
        return;
    }
    case EVENT_JoypadButtonValue:
    {
        const int32_t button = message.GetJoypadButton();
        SignalJoypadButtonValue.Emit(JoypadDevice_n::ButtonToKeyCode(button), JoypadDevice_n::Button(button),
                                     message.GetJoypadValue());
        return;
    }
    case EVENT_JoypadStick:
        SignalJoypadStick.Emit(JoypadDevice_n::Stick(message.GetStick()), message.GetStickValue(0),
                               message.GetStickValue(1), message.GetStickValue(2), message.GetStickValue(3),
                               message.IsStickInjected());
        return;
    case EVENT_KeyDown:
    {
        char text[k_MaxKeyText + 1] = {};
        std::memcpy(text, message.GetKeyText(), k_MaxKeyText);
        SignalKeyDown.Emit(message.GetKeyCode(), message.GetModifiers(), String(text));
        return;
    }
    case EVENT_KeyUp:
        SignalKeyUp.Emit(message.GetKeyCode(), message.GetModifiers());
        return;
    case EVENT_MouseMove:
        SignalMouseMove.Emit(message.GetMouse());
        return;
    case EVENT_MouseWheel:
        SignalMouseWheel.Emit(message.GetMouse());
        return;
    case EVENT_MouseButtonDown:
    case EVENT_MouseButtonDownAlt:
        SignalMouseButtonDown.Emit(message.GetMouse());
        return;
    case EVENT_MouseDoubleClick:
        SignalMouseDoubleClick.Emit(message.GetMouse());
        return;
    case EVENT_MouseButtonUp:
    case EVENT_MouseButtonUpAlt:
        SignalMouseButtonUp.Emit(message.GetMouse());
        return;
    case EVENT_TouchBegin:
        SignalTouchBegin.Emit(message.GetTouch());
        return;
    case EVENT_TouchMove:
        SignalTouchMove.Emit(message.GetTouch());
        return;
    case EVENT_TouchEnd:
        SignalTouchEnd.Emit(message.GetTouch());
        return;
    case EVENT_TouchGesture:
        SignalTouchGesture.Emit(message.GetGesture());
        return;
    case EVENT_FocusGained:
        SignalFocusGained.Emit();
        return;
    case EVENT_FocusLost:
        SignalFocusLost.Emit();
        return;
    case EVENT_ApplicationTerminating:
        SignalApplicationTerminating.Emit();
        return;
    default:
        return;
    }
}

void InputManager::QueueMouse(uint32_t type, uint32_t mask, int32_t notches)
{
    MouseSignal mouse;
    mouse.m_X = m_MouseDevice->m_X;
    mouse.m_Y = m_MouseDevice->m_Y;
    mouse.m_Notches = notches;
    mouse.m_ButtonMask = mask;
    QueueEvent(InputMessage::Mouse(type, mouse));
}

uint32_t InputManager::GetModifierFlagsFromSDL()
{
    const SDL_Keymod state = SDL_GetModState();
    uint32_t flags = 0;
    if (state & KMOD_LSHIFT)
        flags |= e_ModLeftShift;
    if (state & KMOD_LCTRL)
        flags |= e_ModLeftCtrl;
    if (state & KMOD_LALT)
        flags |= e_ModLeftAlt;
    if (state & KMOD_RSHIFT)
        flags |= e_ModRightShift;
    if (state & KMOD_RCTRL)
        flags |= e_ModRightCtrl;
    if (state & KMOD_RALT)
        flags |= e_ModRightAlt;
    return flags;
}

bool InputManager::PlatformProcessEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const uint32_t modifiers = GetModifierFlagsFromSDL();
        if (m_KeyboardDevice != nullptr)
            QueueEvent(InputMessage::Key(event.type == SDL_KEYDOWN ? EVENT_KeyDown : EVENT_KeyUp,
                                         uint32_t(event.key.keysym.scancode), modifiers));
        return true;
    }
    case SDL_TEXTINPUT:
        // The text path of the keyboard device hands typed characters to the GUI; it comes with
        // the keyboard device work.
        return m_KeyboardDevice != nullptr;
    case SDL_MOUSEMOTION:
    {
        if (event.motion.which == SDL_TOUCH_MOUSEID || m_MouseDevice == nullptr)
            return false;
        if (m_MouseAsTouch || m_TouchCoolDown != 0)
            return true;
        m_MouseDevice->m_X = float(event.motion.x);
        m_MouseDevice->m_Y = float(event.motion.y);
        SignalMouseMoved().Emit(Point(m_MouseDevice->m_X, m_MouseDevice->m_Y));
        QueueMouse(EVENT_MouseMove, m_MouseDevice->m_HeldButtons, 0);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        if (event.button.which == SDL_TOUCH_MOUSEID || m_MouseDevice == nullptr)
            return false;
        const uint32_t mask = SdlMouseMask(event.button.button);
        if (m_MouseAsTouch)
        {
            TouchSignal touch;
            touch.m_X = float(event.button.x);
            touch.m_Y = float(event.button.y);
            touch.m_TouchId = mask;
            QueueEvent(InputMessage::Touch(event.type == SDL_MOUSEBUTTONDOWN ? EVENT_TouchBegin : EVENT_TouchEnd,
                                           touch));
            return true;
        }
        // A finger's synthesised mouse clicks within the cool-down are the finger's, not the mouse's.
        if (m_TouchCoolDown != 0)
            return true;
        m_MouseDevice->m_X = float(event.button.x);
        m_MouseDevice->m_Y = float(event.button.y);
        if (event.type == SDL_MOUSEBUTTONDOWN)
        {
            m_MouseDevice->m_HeldButtons |= mask;
            QueueMouse(EVENT_MouseButtonDown, mask, 0);
        }
        else
        {
            m_MouseDevice->m_HeldButtons &= ~mask;
            QueueMouse(EVENT_MouseButtonUp, mask, 0);
        }
        return true;
    }
    case SDL_MOUSEWHEEL:
        if (m_MouseDevice == nullptr)
            return false;
        QueueMouse(EVENT_MouseWheel, m_MouseDevice->m_HeldButtons, event.wheel.y * 120);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        int32_t port = -1;
        if (FindJoypad(event.cbutton.which, &port) == nullptr)
            return false;
        const int32_t button = JoypadDevice_n::FromControllerButton(event.cbutton.button);
        if (button == JoypadDevice_n::Button_None)
            return true;
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        QueueEvent(InputMessage::JoypadButton(EVENT_JoypadButtonValue, button, uint8_t(port), down ? 255 : 0));
        QueueEvent(InputMessage::JoypadButton(down ? EVENT_JoypadButtonDown : EVENT_JoypadButtonUp, button,
                                              uint8_t(port)));
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        // Axes, trigger thresholds and stick dead zones come with the joypad device work.
        return FindJoypad(event.caxis.which) != nullptr;
    case SDL_CONTROLLERDEVICEADDED:
        AddJoypad(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        RemoveJoypad(event.cdevice.which);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    {
        if (m_TouchDevice == nullptr)
            return false;
        m_TouchCoolDown = 5;
        TouchSignal touch;
        touch.m_X = event.tfinger.x * m_WindowWidth;
        touch.m_Y = event.tfinger.y * m_WindowHeight;
        touch.m_TouchId = uint32_t(event.tfinger.fingerId);
        const uint32_t type = event.type == SDL_FINGERDOWN ? EVENT_TouchBegin
                              : event.type == SDL_FINGERUP ? EVENT_TouchEnd
                                                           : EVENT_TouchMove;
        QueueEvent(InputMessage::Touch(type, touch));
        return true;
    }
    case SDL_MULTIGESTURE:
        return m_TouchDevice != nullptr;
    default:
        return false;
    }
}

bool InputManager::InjectKeyboardEvent(uint32_t kind, uint32_t key, uint32_t modifiers)
{
    if (m_KeyboardDevice == nullptr)
        return false;
    if (kind != EVENT_KeyDown && kind != EVENT_KeyUp)
    {
        HandleAssert("false\nUnhandled Keyboard Event!", k_Source, __LINE__, e_AssertSilent);
        return false;
    }
    QueueEvent(InputMessage::Key(kind, key, modifiers));
    return true;
}

bool InputManager::InjectMouseEvent(uint32_t kind, uint32_t buttonMask, const Point& position)
{
    if (m_MouseDevice == nullptr)
        return false;
    switch (kind)
    {
    case EVENT_MouseMove:
    case EVENT_MouseButtonDown:
    case EVENT_MouseButtonUp:
    case EVENT_MouseDoubleClick:
    case EVENT_MouseWheel:
        break;
    default:
        HandleAssert("false\nUnhandled Event!", k_Source, __LINE__, e_AssertSilent);
        return false;
    }
    m_MouseDevice->m_X = position.x;
    m_MouseDevice->m_Y = position.y;
    if (kind == EVENT_MouseButtonDown || kind == EVENT_MouseDoubleClick)
        m_MouseDevice->m_HeldButtons |= buttonMask;
    else if (kind == EVENT_MouseButtonUp)
        m_MouseDevice->m_HeldButtons &= ~buttonMask;
    QueueMouse(kind, kind == EVENT_MouseMove ? m_MouseDevice->m_HeldButtons : buttonMask, 0);
    return true;
}

bool InputManager::InjectTouchEvent(uint32_t type, uint32_t touchId, const Point& position)
{
    if (m_TouchDevice == nullptr)
        return false;
    TouchSignal touch;
    touch.m_X = position.x;
    touch.m_Y = position.y;
    touch.m_TouchId = touchId;
    QueueEvent(InputMessage::Touch(type, touch));
    return true;
}

bool InputManager::InjectJoypadButton(uint32_t kind, int32_t port, int32_t button)
{
    if (kind != EVENT_JoypadButtonDown && kind != EVENT_JoypadButtonUp)
    {
        HandleAssert("(event == EVENT_JoypadButtonUp) || (event == EVENT_JoypadButtonDown)", k_Source, __LINE__,
                     e_AssertSilent);
        return false;
    }
    uint8_t portByte = 255;
    if (port >= 0)
    {
        if (port >= k_JoypadPorts || m_JoypadDevices[port] == nullptr)
        {
            HandleAssert("port < (4) && m_JoypadDevices[port]", k_Source, __LINE__, e_AssertSilent);
            return false;
        }
        portByte = uint8_t(port);
    }
    const uint8_t value = kind == EVENT_JoypadButtonDown ? 255 : 0;
    QueueEvent(InputMessage::JoypadButton(EVENT_JoypadButtonValue, button, portByte, value));
    QueueEvent(InputMessage::JoypadButton(kind, button, portByte));
    return true;
}

bool InputManager::InjectJoypadStick(int32_t port, int32_t stick, float x, float y, float z, float w)
{
    if (port >= 0)
    {
        if (port >= k_JoypadPorts || m_JoypadDevices[port] == nullptr)
        {
            HandleAssert("port < (4) && m_JoypadDevices[port]", k_Source, __LINE__, e_AssertSilent);
            return false;
        }
        if (stick < 0 || stick >= JoypadDevice_n::Stick_NoOfSticks)
        {
            HandleAssert("axis < JoypadDevice_n::Stick_NoOfSticks", k_Source, __LINE__, e_AssertSilent);
            return false;
        }
        QueueEvent(InputMessage::JoypadStick(stick, false, x, y, z, w));
        return true;
    }
    QueueEvent(InputMessage::JoypadStick(stick, true, x, y, z, w));
    return true;
}

bool InputManager::IsKeyDown(uint32_t scancode) const
{
    if (m_KeyboardDevice == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return state != nullptr && scancode < uint32_t(count) && state[scancode] != 0;
}

bool InputManager::IsJoypadButtonDown(int32_t port, int32_t button) const
{
    if (port < 0 || port >= k_JoypadPorts)
    {
        HandleAssert("port < (4)\nPort not in Range!", k_Source, __LINE__, e_AssertSilent);
        return false;
    }
    ScopedLock lock(m_Mutex);
    const JoypadDevice* joypad = m_JoypadDevices[port];
    if (joypad == nullptr || button < 0 || button >= 64)
        return false;
    return (joypad->GetButtonMask() >> button) & 1;
}

int32_t InputManager::GetJoypadCount() const
{
    ScopedLock lock(m_Mutex);
    return int32_t(std::count_if(std::begin(m_JoypadDevices), std::end(m_JoypadDevices),
                                 [](const JoypadDevice* joypad) { return joypad != nullptr; }));
}

void InputManager::SetWindowSize(int32_t width, int32_t height)
{
    m_WindowWidth = float(width);
    m_WindowHeight = float(height);
}

void InputManager::PlatformChangeIMEOnOff(bool on)
{
    if (m_PlatformData == nullptr)
        return;
    m_TextInputActive = on;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}
