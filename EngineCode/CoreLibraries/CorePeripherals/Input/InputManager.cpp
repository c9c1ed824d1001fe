#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/CoreGUIToolkit/WindowController.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* k_Source = "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager";

std::atomic<InputManager::MessageHandler> g_Handler{nullptr};
std::atomic<uint32_t> s_InputManagerHomeThread{0};
std::atomic<uint32_t> s_FlushHomeThread{0};
std::atomic<InputManager::KeyboardLayoutSource> g_LayoutSource{nullptr};
std::atomic<uint32_t> g_KeyboardLayout{0x0409};

// Controller axes are scaled to -1..1 by this; sticks below the dead zone (per axis) read 0.
constexpr float k_AxisScale = 32768.0f;
constexpr float k_StickDeadZone = 0.08f;
// A trigger presses above this and releases below the second value.
constexpr float k_TriggerPress = 0.9f;
constexpr float k_TriggerRelease = 0.3f;
// The primary language of Korean layouts: their composition cursor always reads 1.
constexpr uint32_t k_LanguageKorean = 0x12;
constexpr uint32_t k_LayoutUSEnglish = 0x0409;

// Windows messages the script injection and the input-method path understand.
enum WindowsMessage : uint32_t
{
    WM_KEYDOWN = 0x100,
    WM_KEYUP = 0x101,
    WM_CHAR = 0x102,
    WM_DEADCHAR = 0x103,
    WM_SYSKEYDOWN = 0x104,
    WM_SYSKEYUP = 0x105,
    WM_SYSDEADCHAR = 0x107,
    WM_IME_STARTCOMPOSITION = 0x10D,
    WM_IME_ENDCOMPOSITION = 0x10E,
    WM_IME_COMPOSITION = 0x10F,
    WM_MOUSEMOVE = 0x200,
    WM_LBUTTONDOWN = 0x201,
    WM_LBUTTONUP = 0x202,
    WM_LBUTTONDBLCLK = 0x203,
    WM_RBUTTONDOWN = 0x204,
    WM_RBUTTONUP = 0x205,
    WM_RBUTTONDBLCLK = 0x206,
    WM_MBUTTONDOWN = 0x207,
    WM_MBUTTONUP = 0x208,
    WM_MBUTTONDBLCLK = 0x209,
    WM_MOUSEWHEEL = 0x20A,
    WM_XBUTTONDOWN = 0x20B,
    WM_XBUTTONUP = 0x20C,
    WM_XBUTTONDBLCLK = 0x20D,
    WM_IME_SETCONTEXT = 0x281,
    WM_IME_NOTIFY = 0x282,
    WM_IME_CONTROL = 0x283,
    WM_IME_COMPOSITIONFULL = 0x284,
    WM_IME_SELECT = 0x285,
    WM_IME_CHAR = 0x286,
    WM_IME_REQUEST = 0x288,
    WM_IME_KEYDOWN = 0x290,
    WM_IME_KEYUP = 0x291,
};
// Input-method notifications of WM_IME_NOTIFY.
constexpr uint32_t k_NotifyChangeCandidate = 3;
constexpr uint32_t k_NotifyCloseCandidate = 4;
constexpr uint32_t k_NotifyOpenCandidate = 5;

// Text from the input method is cut to this many bytes, never inside a character.
std::string CutText(const char* text, size_t length)
{
    std::string result(text, length);
    if (result.size() <= KeyboardDevice::k_MaxImeText)
        return result;
    size_t cut = KeyboardDevice::k_MaxImeText;
    while (cut > 0 && (uint8_t(result[cut]) & 0xC0) == 0x80)
        --cut;
    result.resize(cut);
    return result;
}

// Decodes the UTF-8 characters of `text`; a malformed sequence is skipped byte by byte.
std::vector<uint32_t> DecodeUtf8(const char* text)
{
    std::vector<uint32_t> codePoints;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t at = 0;
    while (bytes[at] != 0)
    {
        const uint8_t lead = bytes[at];
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        uint32_t codePoint = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0;
        for (size_t i = 1; valid && i < length; ++i)
        {
            if ((bytes[at + i] & 0xC0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (bytes[at + i] & 0x3F);
        }
        constexpr uint32_t k_Smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid &&
            (codePoint < k_Smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            valid = false;
        if (!valid)
        {
            ++at;
            continue;
        }
        codePoints.push_back(codePoint);
        at += length;
    }
    return codePoints;
}

std::string EncodeUtf8(uint32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80)
        text += char(codePoint);
    else if (codePoint < 0x800)
    {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
    else
    {
        text += char(0xF0 | (codePoint >> 18));
        text += char(0x80 | ((codePoint >> 12) & 0x3F));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
    return text;
}

Point MessagePosition(uint32_t lParam)
{
    return Point(float(int16_t(lParam & 0xFFFF)), float(int16_t(lParam >> 16)));
}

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
    std::snprintf(text, sizeof(text),
                  "s_InputManagerHomeThread == Thread::GetCurrentThreadID()\nPlease call %s from "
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
            m_TouchDevice = new TouchDevice(*this);
        if (m_MouseDevice == nullptr)
            m_MouseDevice = new MouseDevice(*this);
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
        m_JoypadDevices[index] = new JoypadDevice(*this, index, index);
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
    m_LeftTriggerPressed = false;
    m_RightTriggerPressed = false;
    m_PendingSurrogate = 0;
}

bool InputManager::AddJoypad(int32_t deviceIndex)
{
    ScopedLock lock(m_Mutex);
    for (int32_t port = 0; port < k_JoypadPorts; ++port)
    {
        if (m_JoypadDevices[port] == nullptr)
        {
            m_JoypadDevices[port] = new JoypadDevice(*this, port, deviceIndex);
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
        // A copy, taken off the ring before its slots run: a slot may queue events (a full ring
        // then drops the oldest waiting one, not this one) or flush the ring, and the cursor
        // must not step past the write cursor afterwards.
        const InputMessage message = m_Ring[m_ReadCursor];
        m_ReadCursor = (m_ReadCursor + 1) % k_RingStorage;
        SignalInputMessage.Emit(message);
        Dispatch(message);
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

uint32_t InputManager::GetModifierFlagsFromSDL()
{
    return GetModifierFlagsFromSDL(SDL_GetModState(), SDLK_UNKNOWN);
}

uint32_t InputManager::GetModifierFlagsFromSDL(uint32_t sdlModifiers, int32_t keySym)
{
    uint32_t flags = 0;
    if (keySym != SDLK_LSHIFT && keySym != SDLK_RSHIFT)
    {
        flags |= (sdlModifiers & KMOD_LSHIFT) ? uint32_t(e_ModLeftShift) : 0u;
        flags |= (sdlModifiers & KMOD_RSHIFT) ? uint32_t(e_ModRightShift) : 0u;
    }
    if (keySym != SDLK_LCTRL && keySym != SDLK_RCTRL)
    {
        flags |= (sdlModifiers & KMOD_LCTRL) ? uint32_t(e_ModLeftCtrl) : 0u;
        flags |= (sdlModifiers & KMOD_RCTRL) ? uint32_t(e_ModRightCtrl) : 0u;
    }
    if (keySym != SDLK_LALT && keySym != SDLK_RALT)
    {
        flags |= (sdlModifiers & KMOD_LALT) ? uint32_t(e_ModLeftAlt) : 0u;
        flags |= (sdlModifiers & KMOD_RALT) ? uint32_t(e_ModRightAlt) : 0u;
    }
    return flags;
}

uint32_t InputManager::GetModifierFlagsFromKeyState(uint32_t virtualKey, uint32_t lParam, bool system)
{
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    return GetModifierFlagsFromKeyState(virtualKey, lParam, system, state, count);
}

uint32_t InputManager::GetModifierFlagsFromKeyState(uint32_t virtualKey, uint32_t lParam, bool system,
                                                    const uint8_t* keyState, int32_t keyCount)
{
    const auto held = [&](SDL_Scancode key) { return keyState != nullptr && key < keyCount && keyState[key] != 0; };
    // The virtual keys of each group: either side and the side-less code.
    const bool isShift = virtualKey == 0x10 || virtualKey == 0xA0 || virtualKey == 0xA1;
    const bool isCtrl = virtualKey == 0x11 || virtualKey == 0xA2 || virtualKey == 0xA3;
    const bool isAlt = virtualKey == 0x12 || virtualKey == 0xA4 || virtualKey == 0xA5;
    uint32_t flags = lParam & 0xFFFF0000u;
    if (!isShift)
    {
        flags |= held(SDL_SCANCODE_LSHIFT) ? uint32_t(e_ModLeftShift) : 0u;
        flags |= held(SDL_SCANCODE_RSHIFT) ? uint32_t(e_ModRightShift) : 0u;
    }
    if (!isCtrl)
    {
        flags |= held(SDL_SCANCODE_LCTRL) ? uint32_t(e_ModLeftCtrl) : 0u;
        flags |= held(SDL_SCANCODE_RCTRL) ? uint32_t(e_ModRightCtrl) : 0u;
    }
    if (!isAlt)
    {
        flags |= held(SDL_SCANCODE_LALT) ? uint32_t(e_ModLeftAlt) : 0u;
        flags |= held(SDL_SCANCODE_RALT) ? uint32_t(e_ModRightAlt) : 0u;
    }
    if (system)
        flags |= e_ModSystem;
    return flags;
}

void InputManager::SetKeyboardLayoutSource(KeyboardLayoutSource source)
{
    g_LayoutSource.store(source, std::memory_order_release);
    g_KeyboardLayout.store(source != nullptr ? source() : k_LayoutUSEnglish, std::memory_order_relaxed);
}

uint32_t InputManager::GetKeyboardLayout()
{
    return g_KeyboardLayout.load(std::memory_order_relaxed);
}

uint64_t InputManager::ReadJoypadMask(const JoypadDevice& joypad) const
{
    ScopedLock lock(m_Mutex);
    return joypad.GetButtonMask();
}

bool InputManager::PlatformProcessEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const uint32_t modifiers = GetModifierFlagsFromSDL(event.key.keysym.mod, event.key.keysym.sym);
        if (m_KeyboardDevice != nullptr)
            QueueEvent(InputMessage::Key(event.type == SDL_KEYDOWN ? EVENT_KeyDown : EVENT_KeyUp,
                                         uint32_t(event.key.keysym.scancode), modifiers));
        return true;
    }
    case SDL_TEXTEDITING:
    {
        if (m_KeyboardDevice == nullptr)
            return false;
        const size_t length = strnlen(event.edit.text, sizeof(event.edit.text));
        m_KeyboardDevice->m_Composition = CutText(event.edit.text, length);
        m_KeyboardDevice->m_CompositionCursor = event.edit.start;
        TextPath(TEXT_Composition, m_KeyboardDevice->m_Composition.empty() ? 0u : e_CompositionString);
        return true;
    }
    case SDL_TEXTINPUT:
    {
        if (m_KeyboardDevice == nullptr)
            return false;
        const size_t length = strnlen(event.text.text, sizeof(event.text.text));
        if (!m_KeyboardDevice->m_Composition.empty())
        {
            // The input method committed what was being composed.
            m_KeyboardDevice->m_Composition.clear();
            m_KeyboardDevice->m_CompositionCursor = 0;
            m_KeyboardDevice->m_Result = CutText(event.text.text, length);
            TextPath(TEXT_Composition, e_CompositionResult);
            return true;
        }
        // Every character of the event, in order: the window system may deliver several at once.
        const std::string text(event.text.text, length);
        for (const uint32_t codePoint : DecodeUtf8(text.c_str()))
            HandCharacter(codePoint);
        return true;
    }
    case SDL_MOUSEMOTION:
    {
        if (event.motion.which == SDL_TOUCH_MOUSEID || m_MouseDevice == nullptr)
            return false;
        if (m_MouseAsTouch)
            return PlatformProcessTouchEvent(event);
        if (m_TouchCoolDown != 0)
            return true;
        m_MouseDevice->Move(Point(float(event.motion.x), float(event.motion.y)));
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        if (event.button.which == SDL_TOUCH_MOUSEID || m_MouseDevice == nullptr)
            return false;
        const uint32_t mask = SdlMouseMask(event.button.button);
        if (m_MouseAsTouch)
            return PlatformProcessTouchEvent(event);
        // A finger's synthesised mouse clicks within the cool-down are the finger's, not the mouse's.
        if (m_TouchCoolDown != 0)
            return true;
        const Point position(float(event.button.x), float(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
            m_MouseDevice->ButtonDown(mask, position);
        else
            m_MouseDevice->ButtonUp(mask, position);
        return true;
    }
    case SDL_MOUSEWHEEL:
    {
        if (m_MouseDevice == nullptr)
            return false;
        const int32_t steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        m_MouseDevice->Wheel(steps * 120);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        int32_t port = -1;
        const JoypadDevice* joypad = FindJoypad(event.cbutton.which, &port);
        if (joypad == nullptr || joypad->GetController() == nullptr)
            return false;
        const int32_t button = JoypadDevice_n::FromControllerButton(event.cbutton.button);
        if (button == JoypadDevice_n::Button_None)
            return true;
        InjectJoypadButton(event.type == SDL_CONTROLLERBUTTONDOWN ? EVENT_JoypadButtonDown : EVENT_JoypadButtonUp, port,
                           button);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        ControllerAxis(event);
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        ControllerAdded(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        RemoveJoypad(event.cdevice.which);
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_MULTIGESTURE:
        return PlatformProcessTouchEvent(event);
    case SDL_WINDOWEVENT:
        // Touches and the virtual pointer are scaled by the window's size. Until the GUI toolkit's
        // window controller reports its resizes, the window's own size changes do; the event stays
        // the pump's (not consumed).
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            SetWindowSize(event.window.data1, event.window.data2);
        return false;
    case SDL_KEYMAPCHANGED:
    {
        const KeyboardLayoutSource source = g_LayoutSource.load(std::memory_order_acquire);
        g_KeyboardLayout.store(source != nullptr ? source() : k_LayoutUSEnglish, std::memory_order_relaxed);
        SignalKeyboardLayoutChanged.Emit();
        return true;
    }
    default:
        return false;
    }
}

void InputManager::ControllerAxis(const SDL_Event& event)
{
    int32_t port = -1;
    const JoypadDevice* joypad = FindJoypad(event.caxis.which, &port);
    if (joypad == nullptr || joypad->GetController() == nullptr)
        return;
    auto* controller = static_cast<SDL_GameController*>(joypad->GetController());
    const auto read = [controller](SDL_GameControllerAxis axis, bool deadZone)
    {
        const float value = float(SDL_GameControllerGetAxis(controller, axis)) / k_AxisScale;
        return (deadZone && std::fabs(value) < k_StickDeadZone) ? 0.0f : value;
    };
    switch (event.caxis.axis)
    {
    case SDL_CONTROLLER_AXIS_LEFTX:
    case SDL_CONTROLLER_AXIS_LEFTY:
        InjectJoypadStick(port, JoypadDevice_n::Stick_Left, read(SDL_CONTROLLER_AXIS_LEFTX, true),
                          read(SDL_CONTROLLER_AXIS_LEFTY, true), 0.0f, 0.0f);
        return;
    case SDL_CONTROLLER_AXIS_RIGHTX:
    case SDL_CONTROLLER_AXIS_RIGHTY:
        InjectJoypadStick(port, JoypadDevice_n::Stick_Right, read(SDL_CONTROLLER_AXIS_RIGHTX, true),
                          read(SDL_CONTROLLER_AXIS_RIGHTY, true), 0.0f, 0.0f);
        return;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
    {
        const bool left = event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
        bool& pressed = left ? m_LeftTriggerPressed : m_RightTriggerPressed;
        const int32_t button = left ? JoypadDevice_n::Button_LeftTrigger : JoypadDevice_n::Button_RightTrigger;
        const float value = float(event.caxis.value) / k_AxisScale;
        if (!pressed && value > k_TriggerPress)
        {
            pressed = true;
            InjectJoypadButton(EVENT_JoypadButtonDown, port, button);
        }
        else if (pressed && value < k_TriggerRelease)
        {
            pressed = false;
            InjectJoypadButton(EVENT_JoypadButtonUp, port, button);
        }
        return;
    }
    default:
        return;
    }
}

void InputManager::ControllerAdded(int32_t deviceIndex)
{
    // The window system announces the controllers present at start as well: a joystick that has
    // its port already keeps it instead of taking a second one.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0)
    {
        const SDL_JoystickID instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
        if (instanceId >= 0 && FindJoypad(instanceId) != nullptr)
            return;
    }
    AddJoypad(deviceIndex);
}

bool InputManager::PlatformProcessWindowsMessage(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    // Input-method messages: the input method's own user-interface messages first.
    int32_t textKind = -1;
    bool imeMessage = true;
    switch (message)
    {
    case WM_IME_COMPOSITION:
        textKind = TEXT_Composition;
        break;
    case WM_IME_NOTIFY:
        if (wParam == k_NotifyOpenCandidate || wParam == k_NotifyChangeCandidate)
            textKind = TEXT_CandidatesChanged;
        else if (wParam == k_NotifyCloseCandidate)
            textKind = TEXT_CandidatesClosed;
        break;
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_IME_SETCONTEXT:
    case WM_IME_CONTROL:
    case WM_IME_COMPOSITIONFULL:
    case WM_IME_SELECT:
    case WM_IME_REQUEST:
    case WM_IME_KEYDOWN:
    case WM_IME_KEYUP:
        break;
    case WM_IME_CHAR:
        textKind = TEXT_Character;
        break;
    default:
        imeMessage = false;
        break;
    }
    if (imeMessage)
    {
        if (textKind >= 0 && m_InputActive && m_KeyboardDevice != nullptr)
            TextPath(uint32_t(textKind), textKind == TEXT_Composition ? lParam : wParam);
        return true;
    }

    const Point position = MessagePosition(lParam);
    const uint32_t extraMask = (wParam >> 16) == 2 ? 16u : 8u;
    switch (message)
    {
    case WM_MOUSEMOVE:
        return InjectMouseEvent(EVENT_MouseMove, 0, position);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
    {
        // Each button's messages come as down, up, double-click, three apart.
        const uint32_t first = message <= WM_LBUTTONDBLCLK   ? WM_LBUTTONDOWN
                               : message <= WM_RBUTTONDBLCLK ? WM_RBUTTONDOWN
                               : message <= WM_MBUTTONDBLCLK ? WM_MBUTTONDOWN
                                                             : WM_XBUTTONDOWN;
        const uint32_t mask = first == WM_LBUTTONDOWN   ? 1u
                              : first == WM_RBUTTONDOWN ? 2u
                              : first == WM_MBUTTONDOWN ? 4u
                                                        : extraMask;
        const uint32_t kind = message == first       ? EVENT_MouseButtonDown
                              : message == first + 1 ? EVENT_MouseButtonUp
                                                     : EVENT_MouseDoubleClick;
        return InjectMouseEvent(kind, mask, position);
    }
    case WM_MOUSEWHEEL:
        return InjectMouseEvent(EVENT_MouseWheel, uint32_t(int32_t(int16_t(wParam >> 16))), position);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    {
        const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        return InjectKeyboardEvent(down ? EVENT_KeyDown : EVENT_KeyUp, wParam,
                                   GetModifierFlagsFromKeyState(wParam, lParam, system));
    }
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return true;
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

bool InputManager::InjectTextEvent(uint32_t kind, uint32_t value)
{
    if (m_KeyboardDevice == nullptr)
        return false;
    TextPath(kind, value);
    return true;
}

void InputManager::TextPath(uint32_t kind, uint32_t value)
{
    switch (kind)
    {
    case TEXT_CandidatesChanged:
        // The window system does not expose the input method's candidate list; the input method
        // draws its own, so there is no list to page or hand on.
        return;
    case TEXT_CandidatesClosed:
        SignalIMECandidatesClosed.Emit();
        return;
    case TEXT_Composition:
        Composition(value);
        return;
    case TEXT_Character:
    {
        if (value >= 0xD800 && value <= 0xDBFF)
        {
            m_PendingSurrogate = value;
            return;
        }
        uint32_t codePoint = value;
        if (value >= 0xDC00 && value <= 0xDFFF)
        {
            if (m_PendingSurrogate == 0)
                return;
            codePoint = 0x10000 + ((m_PendingSurrogate - 0xD800) << 10) + (value - 0xDC00);
        }
        m_PendingSurrogate = 0;
        HandCharacter(codePoint);
        return;
    }
    default:
        return;
    }
}

void InputManager::Composition(uint32_t flags)
{
    if (flags == 0)
    {
        SignalIMEComposition.Emit(String(), 0);
        return;
    }
    if (flags & e_CompositionString)
    {
        const bool korean = (GetKeyboardLayout() & 0x3FF) == k_LanguageKorean;
        SignalIMEComposition.Emit(String(m_KeyboardDevice->m_Composition),
                                  korean ? 1 : m_KeyboardDevice->m_CompositionCursor);
    }
    else if (flags & e_CompositionCursor)
    {
        SignalIMECursor.Emit(m_KeyboardDevice->m_CompositionCursor);
    }
    if (flags & e_CompositionResult)
    {
        const std::string result = m_KeyboardDevice->m_Result;
        m_KeyboardDevice->m_Result.clear();
        SignalIMEComposition.Emit(String(), 0);
        HandText(result);
    }
}

void InputManager::HandCharacter(uint32_t codePoint)
{
    if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return;
    HandText(EncodeUtf8(codePoint));
}

void InputManager::HandText(const std::string& utf8)
{
    if (utf8.empty())
        return;
    WindowController_c* controller = WindowController_c::GetInstance();
    if (controller != nullptr && controller->HasFocusedTextInput())
        controller->InsertText(String(utf8));
}

bool InputManager::InjectMouseEvent(uint32_t kind, uint32_t buttonMask, const Point& position)
{
    if (m_MouseDevice == nullptr)
        return false;
    switch (kind)
    {
    case EVENT_MouseMove:
        m_MouseDevice->Move(position);
        return true;
    case EVENT_MouseButtonDown:
        m_MouseDevice->ButtonDown(buttonMask, position);
        return true;
    case EVENT_MouseDoubleClick:
        m_MouseDevice->DoubleClick(buttonMask, position);
        return true;
    case EVENT_MouseButtonUp:
        m_MouseDevice->ButtonUp(buttonMask, position);
        return true;
    case EVENT_MouseWheel:
        m_MouseDevice->Wheel(int32_t(buttonMask));
        return true;
    default:
        HandleAssert("false\nUnhandled Event!", k_Source, __LINE__, e_AssertSilent);
        return false;
    }
}

bool InputManager::InjectTouchEvent(uint32_t type, uint32_t touchId, const Point& position)
{
    if (m_TouchDevice == nullptr)
        return false;
    m_TouchDevice->InjectTouch(type, int64_t(touchId), position);
    return true;
}

bool InputManager::InjectJoypadButton(uint32_t kind, int32_t port, int32_t button)
{
    if (port >= 0)
    {
        JoypadDevice* joypad = GetJoypad(port);
        if (joypad == nullptr)
        {
            HandleAssert("port < (4) && m_JoypadDevices[port]", k_Source, __LINE__, e_AssertSilent);
            return false;
        }
        joypad->QueueButton(kind, button);
        return true;
    }
    if (kind != EVENT_JoypadButtonDown && kind != EVENT_JoypadButtonUp)
    {
        HandleAssert("(event == EVENT_JoypadButtonUp) || (event == EVENT_JoypadButtonDown)", k_Source, __LINE__,
                     e_AssertSilent);
        return false;
    }
    const uint8_t value = kind == EVENT_JoypadButtonDown ? 255 : 0;
    QueueEvent(InputMessage::JoypadButton(EVENT_JoypadButtonValue, button, 255, value));
    QueueEvent(InputMessage::JoypadButton(kind, button, 255));
    return true;
}

bool InputManager::InjectJoypadStick(int32_t port, int32_t stick, float x, float y, float z, float w)
{
    // The virtual pointer sees every stick first and may take it.
    if (OfferStickToVirtualPointer(stick, x, y))
        return true;
    if (port >= 0)
    {
        JoypadDevice* joypad = GetJoypad(port);
        if (joypad == nullptr)
        {
            HandleAssert("port < (4) && m_JoypadDevices[port]", k_Source, __LINE__, e_AssertSilent);
            return false;
        }
        joypad->QueueStick(stick, x, y, z, w);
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
    if (joypad == nullptr)
        return false;
    return joypad->IsButtonDown(button);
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
    // The on-screen touch keyboard of the text's platform has no counterpart here: the window
    // system shows its own where it has one when text input starts.
    dbPrintf(dbINFO1, CodeName::InputManager, "%s",
             on ? "PlatformChangeIMEOnOff: Starting text input" : "PlatformChangeIMEOnOff: Finished text input");
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
    {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    m_TextInputActive = on;
}

// ---------------------------------------------------------------------------------------------
// Mouse device

void MouseDevice::Queue(uint32_t type, uint32_t mask, int32_t notches)
{
    MouseSignal mouse;
    mouse.m_X = m_X;
    mouse.m_Y = m_Y;
    mouse.m_Notches = notches;
    mouse.m_ButtonMask = mask;
    m_Owner.QueueEvent(InputManager::InputMessage::Mouse(type, mouse));
}

void MouseDevice::SetCapture(bool on)
{
    m_Captured = on;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void MouseDevice::Move(const Point& position)
{
    SignalMouseMoved().Emit(position);
    m_X = position.x;
    m_Y = position.y;
    Queue(InputManager::EVENT_MouseMove, m_HeldButtons, 0);
}

void MouseDevice::ButtonDown(uint32_t mask, const Point& position)
{
    m_X = position.x;
    m_Y = position.y;
    m_HeldButtons |= mask;
    Queue(InputManager::EVENT_MouseButtonDown, mask, 0);
    SetCapture(true);
}

void MouseDevice::DoubleClick(uint32_t mask, const Point& position)
{
    m_X = position.x;
    m_Y = position.y;
    m_HeldButtons |= mask;
    Queue(InputManager::EVENT_MouseDoubleClick, mask, 0);
    SetCapture(true);
}

void MouseDevice::ButtonUp(uint32_t mask, const Point& position)
{
    m_X = position.x;
    m_Y = position.y;
    m_HeldButtons &= ~mask;
    Queue(InputManager::EVENT_MouseButtonUp, mask, 0);
    if (m_HeldButtons == 0 && m_Captured)
        SetCapture(false);
}

void MouseDevice::Wheel(int32_t amount)
{
    // 64-bit while accelerating: a hostile amount must not overflow.
    int64_t accumulator = int64_t(m_Wheel) + amount;
    const int64_t magnitude = accumulator < 0 ? -accumulator : accumulator;
    if (magnitude < 120)
    {
        m_Wheel = int32_t(accumulator);
        return;
    }
    if (magnitude >= 600)
        accumulator *= 4;
    else if (magnitude >= 360)
        accumulator *= 2;
    m_Wheel = 0;
    Queue(InputManager::EVENT_MouseWheel, m_HeldButtons,
          int32_t(std::clamp<int64_t>(accumulator / 120, INT32_MIN, INT32_MAX)));
}
