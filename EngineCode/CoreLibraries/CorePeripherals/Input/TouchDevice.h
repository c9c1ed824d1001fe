#pragma once
// Touch input: TouchDevice turns the window system's finger events (and touches injected by
// other sources) into touch events and a one-point drag gesture on the input manager's ring.
// TabletDevice is an inert device slot: it keeps an owned data buffer and produces no events.
//
// Ownership: the input manager creates both at Initialise and deletes them at its shutdown.
// Threads: the touch bookkeeping runs on the window-pump thread (finger events, the focus loss
// the pump reports) or on an injecting caller's thread; it only queues events through the ring.
// Nothing here locks. Cost: one map node per finger that is down.

#include "EngineCode/CoreLibraries/CorePeripherals/Input/InputDevice.h"

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/CoreMath/Point.h"

#include <cstdint>
#include <map>
#include <memory>

class InputManager;

class TouchDevice : public InputDevice, public SignalTarget
{
public:
    // Kinds of an injected gesture.
    enum GestureKind : uint32_t
    {
        e_GestureMove = 19,
        e_GestureBegin = 20,
        e_GestureEnd = 21,
    };
    // Touch ids start here.
    static constexpr uint32_t k_FirstTouchId = 1000;

    // Listens to the manager's focus loss: every active touch ends.
    explicit TouchDevice(InputManager& manager);
    ~TouchDevice() override;

    // Finger events of the window system, positions in window pixels. A finger down begins the
    // gesture with both points at the finger and gets the lowest touch id from 1000 up that no
    // active touch holds; a motion moves the gesture and the touch (a finger never seen down
    // gets touch id 0); a finger up ends the gesture for every finger.
    void FingerDown(int64_t fingerId, const Point& position);
    void FingerMotion(int64_t fingerId, const Point& position);
    void FingerUp(int64_t fingerId, const Point& position);
    // A motion of the gesture alone (both points at the position), as the mouse makes it when it
    // stands in for fingers.
    void GestureMoveTo(const Point& position);

    // A touch from another source: type 16 begins, 18 ends, any other moves; no gesture.
    void InjectTouch(uint32_t type, int64_t fingerId, const Point& position);
    // Kind 20 begins the gesture (no event), 19 moves it (an event only while it is active), 21
    // ends it; other kinds are ignored.
    void InjectGesture(uint32_t kind, const Point& pointA, const Point& pointB);

    // Ends every active touch (one touch end each) and forgets them.
    void OnFocusLost();

    size_t GetActiveTouchCount() const { return m_Touches.size(); }
    bool IsGestureActive() const { return m_GestureActive; }
    Point GetGestureCentre() const { return m_Centre; }

private:
    struct ActiveTouch
    {
        Point m_Position;
        uint32_t m_TouchId = 0;
    };

    void SetGesturePoints(const Point& pointA, const Point& pointB);
    void QueueGesture();
    void Begin(int64_t fingerId, const Point& position);
    void Move(int64_t fingerId, const Point& position);
    void End(int64_t fingerId, const Point& position);
    uint32_t FreeTouchId() const;

    InputManager& m_Manager;
    std::map<int64_t, ActiveTouch> m_Touches;
    Point m_PointA;
    Point m_PointB;
    Point m_Centre;
    Point m_Delta;
    bool m_GestureActive = false;
};

class TabletDevice : public InputDevice
{
public:
    TabletDevice() : InputDevice(e_TypeTablet) {}

    bool IsEnabled() const { return m_Enabled; }
    size_t GetDataSize() const { return m_Size; }
    size_t GetDataCapacity() const { return m_Capacity; }

private:
    bool m_Enabled = false;
    std::unique_ptr<uint8_t[]> m_Data;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
