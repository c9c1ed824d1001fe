#pragma once
// EventTimer: a scheduled callback driven by the frame clock (DeltaTimer::GetInstance).
//
// An owner embeds an EventTimer, connects a slot to its signal and starts it either on every
// frame (StartEveryFrame) or with an interval in microseconds of frame-clock time (Start), once
// or repeatedly. One class-wide schedule holds every started timer; the frame loop calls
// ProcessAll once per frame, after advancing the clock, and the callbacks run there: every-frame
// timers first in the order they were added, then the timed timers that are due, earliest first
// (equal due times in the order they were scheduled).
//
// A repeating timer is re-armed from its previous due time, not from the moment it fired, so its
// period does not drift; a timer one to four intervals late catches up by firing at most twice
// in one pass, and one five or more intervals late skips the lost periods and fires once.
// Every-frame timers started during the pass are reached in the same pass, but no timer fires
// twice in one pass (timers that restart each other from their callbacks would never end it).
//
// Thread: the schedule belongs to the first thread that touches it (the frame thread). Starting,
// stopping or processing from another thread is reported through the assertion handler and the
// call goes on; nothing here locks. Cost: Start/Stop of a timed timer O(log n); every-frame
// timers take list nodes from a shared pool, so restarting them allocates nothing.

#include "EngineCode/CoreLibraries/Core/Containers/PooledAllocators.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

#include <cstdint>
#include <list>
#include <map>

class EventTimer
{
public:
    using TimerSignal = Signal<void, EventTimer*, const Variant&>;
    using EveryFrameList = std::list<EventTimer*, PooledNodeAllocator<EventTimer*>>;
    using TimedSchedule = std::multimap<int64_t, EventTimer*>;

    // Idle. The user data is copied and handed to every slot as the second argument.
    explicit EventTimer(const Variant& userData = Variant());
    // Stops the timer (it leaves the schedule before anything else of it goes away).
    ~EventTimer();
    EventTimer(const EventTimer&) = delete;
    EventTimer& operator=(const EventTimer&) = delete;

    // Stops, then schedules the timer `interval` µs from now; an interval of 0 or less leaves it
    // stopped (every-frame timers use StartEveryFrame).
    void Start(int64_t interval, bool singleShot);
    // Appends the timer to the every-frame list; a timer already there only takes the new
    // single-shot flag and keeps its place.
    void StartEveryFrame(bool singleShot);
    // Harmless on an idle timer; may be called from inside any callback.
    void Stop();

    bool IsActive() const { return m_Interval >= 0; }
    bool IsSingleShot() const { return m_SingleShot; }
    // -1 idle, 0 every frame, above 0 the period in µs.
    int64_t GetInterval() const { return m_Interval; }
    // µs until the timer is due (negative when overdue); 0 while idle or on every frame.
    int64_t GetRemaining() const;

    TimerSignal& GetSignal() { return m_Signal; }
    const Variant& GetUserData() const { return m_UserData; }

    // The per-frame pass; only the frame loop calls it.
    static void ProcessAll();
    // Stops every scheduled timer (platform shutdown).
    static void StopAll();
    // Emitted at the start of every pass, before any timer fires.
    static Signal<void>& GetPreProcessSignal();
    // Records the calling thread on first use and reports any other thread afterwards.
    static void CheckThread();

    // The frame-clock time the schedule uses: microseconds of DeltaTimer::GetInstance().
    static int64_t GetNowMicroseconds();

private:
    struct Schedule;
    static Schedule& GetSchedule();
    void Fire();

    TimerSignal m_Signal;
    Variant m_UserData;
    int64_t m_Interval = -1;
    bool m_SingleShot = false;
    // Valid while the interval is 0 / above 0 respectively.
    EveryFrameList::iterator m_EveryFramePosition{};
    TimedSchedule::iterator m_SchedulePosition{};
    // The every-frame pass in which the timer last fired: a timer fires at most once per pass.
    uint64_t m_FiredInPass = 0;
};
