#pragma once
// The on-screen pointer steered with a joypad's left stick: drawn by the renderer as a screen
// sprite and reported to the rest of the client as an ordinary mouse (mouse events with button
// mask 1 on the input manager's ring). The Flash UI switches it on and off through the input
// manager (EnableVirtualPointer and the enabler and disabler counts).
//
// Position in normalised screen units: -1 to 1, x to the right, y downwards. The speed ramps
// from 0.00025 to 0.005 units per millisecond over four seconds of steady push.
//
// Ownership: the input manager creates and deletes it; its sprite is released with it.
// Threads: the input manager's calls hold its lock; Update runs on the frame thread. Cost: no
// allocation after construction; one sprite command per visible frame.

#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>

class InputManager;

class alignas(16) VirtualPointer
{
public:
    using Clock = uint64_t (*)();

    static constexpr float k_BaseSpeed = 0.00025f;
    static constexpr float k_SpeedRange = 0.00475f;
    static constexpr float k_Acceleration = 0.00025f;
    static constexpr float k_StickThreshold = 0.3f;
    static constexpr float k_SpriteWidth = 0.04f;
    static constexpr uint32_t k_SpriteType = 1010004;
    static constexpr uint32_t k_SpriteInstance = 578117;

    explicit VirtualPointer(InputManager& manager);
    virtual ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Milliseconds of the system timer; tests inject their own (null restores the system's).
    static void SetClock(Clock clock);
    static uint64_t Now();

    // Turning it inactive while the button is held releases the button first. The pointer is
    // visible exactly while it is active.
    void SetActive(bool active);
    bool IsActive() const { return m_Active; }
    bool IsVisible() const { return m_Visible; }
    bool IsButtonHeld() const { return m_ButtonHeld; }

    // Offered every joypad stick input first; takes stick 0 while active: beyond 0.3 on either
    // axis the values become the velocity, otherwise the pointer stops.
    bool OnStick(int32_t stick, float x, float y);
    // Normalised units per millisecond at `now`; starts or restarts the push as the direction
    // changes by more than 45 degrees.
    float GetSpeed(uint64_t now);
    // Moves (or animates), keeps the pointer on screen, redraws the sprite and queues a mouse
    // move. Only while visible and while the screen size is known.
    void Update();
    // A press queues a button down and marks the button held; a release queues a button up only
    // when it is held.
    void Button(bool press);
    // Animates to a point in window pixels over one second, starting at the next update.
    void MoveTo(const Point& screen);

    Point GetPosition() const { return m_Position; }
    void SetPosition(const Point& position) { m_Position = position; }
    Point GetVelocity() const { return m_Velocity; }
    bool IsAnimating() const { return m_Animating; }
    // The pointer's position in window pixels.
    Point GetPixelPosition() const;
    uint32_t GetSpriteHandle() const { return m_Sprite; }

private:
    void QueueMouse(uint32_t type);

    InputManager& m_Manager;
    bool m_Active = false;
    bool m_Visible = false;
    bool m_ButtonHeld = false;
    Point m_Position;
    Point m_Velocity;
    uint64_t m_PushStart = 0;
    float m_PushRate = k_Acceleration;
    float m_LastDirection = 0.0f;
    uint64_t m_LastUpdate = 0;

    bool m_Animating = false;
    bool m_AnimationStartTaken = false;
    Point m_AnimationStart;
    Point m_AnimationTarget;
    uint64_t m_AnimationStartTime = 0;
    uint64_t m_AnimationDuration = 1000;

    float m_Vertices[2][6][2] = {};
    uint32_t m_VertexSet = 0;
    uint32_t m_Sprite = 0;
};
