#include "EngineCode/CoreLibraries/CorePeripherals/Input/VirtualPointer.h"

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputManager.h"
#include "EngineCode/CoreLibraries/CoreRendering/Ostrin/RenderCommandInterface.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace
{
uint64_t SystemMilliseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::atomic<VirtualPointer::Clock> g_Clock{&SystemMilliseconds};

constexpr float k_Pi = 3.14159265358979f;
} // namespace

// ---------------------------------------------------------------------------------------------
// VirtualPointer

VirtualPointer::VirtualPointer(InputManager& manager) : m_Manager(manager) {}

VirtualPointer::~VirtualPointer()
{
    if (m_Sprite != 0)
        RenderCommandInterface::GetInstance().RCI_DestroyScreenSprite(m_Sprite);
}

void VirtualPointer::SetClock(Clock clock)
{
    g_Clock.store(clock != nullptr ? clock : &SystemMilliseconds);
}

uint64_t VirtualPointer::Now()
{
    return g_Clock.load()();
}

void VirtualPointer::SetActive(bool active)
{
    if (!active && m_ButtonHeld)
        Button(false);
    m_Active = active;
    m_Visible = active;
}

bool VirtualPointer::OnStick(int32_t stick, float x, float y)
{
    if (!m_Active || stick != 0)
        return false;
    if (std::fabs(x) > k_StickThreshold || std::fabs(y) > k_StickThreshold)
    {
        m_Velocity = Point(x, y);
        return true;
    }
    m_Velocity = Point();
    m_PushStart = 0;
    m_LastDirection = 0.0f;
    return true;
}

float VirtualPointer::GetSpeed(uint64_t now)
{
    const float length = std::sqrt(m_Velocity.x * m_Velocity.x + m_Velocity.y * m_Velocity.y);
    if (length <= 0.9f)
        return k_BaseSpeed;
    const float direction = std::atan2(m_Velocity.y, m_Velocity.x) * (180.0f / k_Pi);
    // The angle between the two directions: a stick held left wobbles between +180 and -180
    // degrees, which is no change of direction.
    float turn = std::fabs(direction - m_LastDirection);
    if (turn > 180.0f)
        turn = 360.0f - turn;
    if (m_PushStart == 0 || turn > 45.0f)
    {
        m_PushStart = now;
        m_PushRate = k_Acceleration;
    }
    m_LastDirection = direction;
    const float elapsed = now >= m_PushStart ? float(now - m_PushStart) : 0.0f;
    const float ramp = std::clamp(elapsed * m_PushRate, 0.0f, 1.0f);
    return ramp * k_SpeedRange + k_BaseSpeed;
}

Point VirtualPointer::GetPixelPosition() const
{
    return Point((m_Position.x + 1.0f) * 0.5f * m_Manager.GetWindowWidth(),
                 (m_Position.y + 1.0f) * 0.5f * m_Manager.GetWindowHeight());
}

void VirtualPointer::QueueMouse(uint32_t type)
{
    const Point pixel = GetPixelPosition();
    MouseSignal mouse;
    mouse.m_X = pixel.x;
    mouse.m_Y = pixel.y;
    mouse.m_ButtonMask = 1;
    m_Manager.QueueEvent(InputManager::InputMessage::Mouse(type, mouse));
}

void VirtualPointer::Update()
{
    const float width = m_Manager.GetWindowWidth();
    const float height = m_Manager.GetWindowHeight();
    // Before the window controller reports a size there is no screen to draw on.
    if (!m_Visible || !(width > 0.0f) || !(height > 0.0f))
        return;
    const uint64_t now = Now();
    const float spriteHeight = width / height * k_SpriteWidth;
    if (m_Animating)
    {
        if (!m_AnimationStartTaken)
        {
            m_AnimationStartTime = now;
            m_AnimationStartTaken = true;
        }
        const float t = float(now - m_AnimationStartTime) / float(m_AnimationDuration);
        if (t < 1.0f)
        {
            m_Position = Point(m_AnimationStart.x * (1.0f - t) + m_AnimationTarget.x * t,
                               m_AnimationStart.y * (1.0f - t) + m_AnimationTarget.y * t);
        }
        else
        {
            m_Position = m_AnimationTarget;
            m_Animating = false;
        }
    }
    else
    {
        uint64_t elapsed = now - m_LastUpdate;
        if (elapsed > 1000)
            elapsed = 16;
        if (std::fabs(m_Velocity.x) > k_StickThreshold || std::fabs(m_Velocity.y) > k_StickThreshold)
        {
            const float step = GetSpeed(now) * float(elapsed);
            m_Position.x += m_Velocity.x * step;
            m_Position.y += m_Velocity.y * step;
        }
        m_LastUpdate = now;
    }
    // Also an animation's target stays where the sprite is still on screen.
    m_Position.x = std::clamp(m_Position.x, -1.0f, 0.98f);
    m_Position.y = std::clamp(m_Position.y, -1.0f, 1.0f - spriteHeight * 0.5f);

    // Two triangles over the sprite's rectangle, into the set not drawn last frame.
    const float x = m_Position.x;
    const float y = m_Position.y;
    const float right = x + k_SpriteWidth;
    const float bottom = y + spriteHeight;
    const float corners[6][2] = {{x, y}, {right, bottom}, {right, y}, {x, y}, {x, bottom}, {right, bottom}};
    float(&vertices)[6][2] = m_Vertices[m_VertexSet];
    std::copy(&corners[0][0], &corners[0][0] + 12, &vertices[0][0]);
    RenderCommandInterface& renderer = RenderCommandInterface::GetInstance();
    if (m_Sprite == 0)
        m_Sprite = renderer.RCI_CreateScreenSprite(k_SpriteType, k_SpriteInstance);
    if (m_Sprite != 0)
        renderer.RCI_UpdateScreenSprite(m_Sprite, vertices);
    m_VertexSet ^= 1u;

    QueueMouse(InputManager::EVENT_MouseMove);
}

void VirtualPointer::Button(bool press)
{
    if (press)
    {
        QueueMouse(InputManager::EVENT_MouseButtonDown);
        m_ButtonHeld = true;
    }
    else if (m_ButtonHeld)
    {
        QueueMouse(InputManager::EVENT_MouseButtonUp);
        m_ButtonHeld = false;
    }
}

void VirtualPointer::MoveTo(const Point& screen)
{
    const float width = m_Manager.GetWindowWidth();
    const float height = m_Manager.GetWindowHeight();
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    m_AnimationStart = m_Position;
    m_AnimationTarget = Point(screen.x / width * 2.0f - 1.0f, screen.y / height * 2.0f - 1.0f);
    m_AnimationDuration = 1000;
    m_AnimationStartTaken = false;
    m_Animating = true;
}

// ---------------------------------------------------------------------------------------------
// The input manager's virtual-pointer and touch operations

void InputManager::EnableVirtualPointer(bool on)
{
    ScopedLock lock(m_Mutex);
    if (!on)
    {
        delete m_VirtualPointer;
        m_VirtualPointer = nullptr;
        return;
    }
    if (m_VirtualPointer == nullptr)
        m_VirtualPointer = new VirtualPointer(*this);
    m_VirtualPointer->SetActive(m_VirtualPointerEnablers > 0 && m_VirtualPointerDisablers == 0);
}

void InputManager::AddVirtualPointerEnabler(bool add)
{
    ScopedLock lock(m_Mutex);
    m_VirtualPointerEnablers = add ? m_VirtualPointerEnablers + 1 : std::max(0, m_VirtualPointerEnablers - 1);
    if (m_VirtualPointer != nullptr)
        m_VirtualPointer->SetActive(m_VirtualPointerEnablers > 0 && m_VirtualPointerDisablers == 0);
}

void InputManager::AddVirtualPointerDisabler(bool add)
{
    ScopedLock lock(m_Mutex);
    m_VirtualPointerDisablers = add ? m_VirtualPointerDisablers + 1 : std::max(0, m_VirtualPointerDisablers - 1);
    if (m_VirtualPointer != nullptr)
        m_VirtualPointer->SetActive(m_VirtualPointerEnablers > 0 && m_VirtualPointerDisablers == 0);
}

void InputManager::OnVirtualPointerButton(int32_t kind, bool flag)
{
    ScopedLock lock(m_Mutex);
    if (m_VirtualPointer == nullptr || !m_VirtualPointer->IsActive() || flag)
        return;
    if (kind == 1)
        m_VirtualPointer->Button(true);
    else if (kind == 2)
        m_VirtualPointer->Button(false);
}

bool InputManager::MoveVirtualPointerTo(const Point& screen)
{
    ScopedLock lock(m_Mutex);
    if (m_VirtualPointer == nullptr)
        return false;
    m_VirtualPointer->MoveTo(screen);
    return true;
}

void InputManager::UpdateVirtualPointer()
{
    ScopedLock lock(m_Mutex);
    if (m_VirtualPointer != nullptr)
        m_VirtualPointer->Update();
}

bool InputManager::OfferStickToVirtualPointer(int32_t stick, float x, float y)
{
    ScopedLock lock(m_Mutex);
    return m_VirtualPointer != nullptr && m_VirtualPointer->OnStick(stick, x, y);
}

bool InputManager::InjectTouchGesture(uint32_t kind, const Point& pointA, const Point& pointB)
{
    if (m_TouchDevice == nullptr)
        return false;
    m_TouchDevice->InjectGesture(kind, pointA, pointB);
    return true;
}
