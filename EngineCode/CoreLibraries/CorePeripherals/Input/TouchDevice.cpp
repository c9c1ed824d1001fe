#include "EngineCode/CoreLibraries/CorePeripherals/Input/TouchDevice.h"

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"

#include <SDL.h>

TouchDevice::TouchDevice(InputManager& manager) : InputDevice(e_TypeTouch), m_Manager(manager)
{
    m_Manager.SignalFocusLost.Connect(this, &TouchDevice::OnFocusLost);
}

TouchDevice::~TouchDevice() = default;

void TouchDevice::SetGesturePoints(const Point& pointA, const Point& pointB)
{
    m_PointA = pointA;
    m_PointB = pointB;
    const Point centre((pointA.x + pointB.x) * 0.5f, (pointA.y + pointB.y) * 0.5f);
    m_Delta = Point(centre.x - m_Centre.x, centre.y - m_Centre.y);
    m_Centre = centre;
}

void TouchDevice::QueueGesture()
{
    TouchGestureSignal gesture;
    gesture.m_CentreX = m_Centre.x;
    gesture.m_CentreY = m_Centre.y;
    gesture.m_DeltaX = m_Delta.x;
    gesture.m_DeltaY = m_Delta.y;
    m_Manager.QueueEvent(InputManager::InputMessage::Gesture(gesture));
}

uint32_t TouchDevice::FreeTouchId() const
{
    // The count of active touches alone would hand a lifted finger's successor the id of a finger
    // still down when an earlier finger went up first; two touches would then share an id and
    // the ring would merge their moves.
    for (uint32_t id = k_FirstTouchId;; ++id)
    {
        bool used = false;
        for (const auto& entry : m_Touches)
            used = used || entry.second.m_TouchId == id;
        if (!used)
            return id;
    }
}

void TouchDevice::Begin(int64_t fingerId, const Point& position)
{
    ActiveTouch touch;
    touch.m_Position = position;
    touch.m_TouchId = FreeTouchId();
    m_Touches[fingerId] = touch;
    m_Manager.QueueEvent(InputManager::InputMessage::Touch(InputManager::EVENT_TouchBegin,
                                                           TouchSignal{position.x, position.y, 0, touch.m_TouchId}));
}

void TouchDevice::Move(int64_t fingerId, const Point& position)
{
    ActiveTouch& touch = m_Touches[fingerId];
    touch.m_Position = position;
    m_Manager.QueueEvent(InputManager::InputMessage::Touch(InputManager::EVENT_TouchMove,
                                                           TouchSignal{position.x, position.y, 0, touch.m_TouchId}));
}

void TouchDevice::End(int64_t fingerId, const Point& position)
{
    uint32_t touchId = 0;
    const auto found = m_Touches.find(fingerId);
    if (found != m_Touches.end())
    {
        touchId = found->second.m_TouchId;
        m_Touches.erase(found);
    }
    m_Manager.QueueEvent(InputManager::InputMessage::Touch(InputManager::EVENT_TouchEnd,
                                                           TouchSignal{position.x, position.y, 0, touchId}));
}

void TouchDevice::FingerDown(int64_t fingerId, const Point& position)
{
    SetGesturePoints(position, position);
    m_GestureActive = true;
    Begin(fingerId, position);
}

void TouchDevice::GestureMoveTo(const Point& position)
{
    if (!m_GestureActive)
        return;
    SetGesturePoints(position, position);
    QueueGesture();
}

void TouchDevice::FingerMotion(int64_t fingerId, const Point& position)
{
    GestureMoveTo(position);
    Move(fingerId, position);
}

void TouchDevice::FingerUp(int64_t fingerId, const Point& position)
{
    m_GestureActive = false;
    End(fingerId, position);
}

void TouchDevice::InjectTouch(uint32_t type, int64_t fingerId, const Point& position)
{
    if (type == InputManager::EVENT_TouchBegin)
        Begin(fingerId, position);
    else if (type == InputManager::EVENT_TouchEnd)
        End(fingerId, position);
    else
        Move(fingerId, position);
}

void TouchDevice::InjectGesture(uint32_t kind, const Point& pointA, const Point& pointB)
{
    switch (kind)
    {
    case e_GestureBegin:
        SetGesturePoints(pointA, pointB);
        m_GestureActive = true;
        return;
    case e_GestureMove:
        if (!m_GestureActive)
            return;
        SetGesturePoints(pointA, pointB);
        QueueGesture();
        return;
    case e_GestureEnd:
        m_GestureActive = false;
        return;
    default:
        return;
    }
}

void TouchDevice::OnFocusLost()
{
    for (const auto& entry : m_Touches)
    {
        const ActiveTouch& touch = entry.second;
        m_Manager.QueueEvent(InputManager::InputMessage::Touch(
            InputManager::EVENT_TouchEnd, TouchSignal{touch.m_Position.x, touch.m_Position.y, 0, touch.m_TouchId}));
    }
    m_Touches.clear();
}

// ---------------------------------------------------------------------------------------------
// The input manager's window-system touch events

bool InputManager::PlatformProcessTouchEvent(const SDL_Event& event)
{
    if (m_TouchDevice == nullptr)
        return false;
    switch (event.type)
    {
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    {
        m_TouchCoolDown = 5;
        const Point position(event.tfinger.x * m_WindowWidth, event.tfinger.y * m_WindowHeight);
        const int64_t finger = int64_t(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN)
            m_TouchDevice->FingerDown(finger, position);
        else if (event.type == SDL_FINGERUP)
            m_TouchDevice->FingerUp(finger, position);
        else
            m_TouchDevice->FingerMotion(finger, position);
        return true;
    }
    case SDL_MULTIGESTURE:
        // The one-point gesture comes from the fingers themselves.
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        const Point position(float(event.button.x), float(event.button.y));
        if (event.type == SDL_MOUSEBUTTONDOWN)
            m_TouchDevice->FingerDown(event.button.button, position);
        else
            m_TouchDevice->FingerUp(event.button.button, position);
        return true;
    }
    case SDL_MOUSEMOTION:
    {
        const Point position(float(event.motion.x), float(event.motion.y));
        m_TouchDevice->GestureMoveTo(position);
        for (uint8_t button = SDL_BUTTON_LEFT; button <= SDL_BUTTON_X2; ++button)
        {
            if (event.motion.state & SDL_BUTTON(button))
                m_TouchDevice->InjectTouch(EVENT_TouchMove, button, position);
        }
        return true;
    }
    default:
        return false;
    }
}
