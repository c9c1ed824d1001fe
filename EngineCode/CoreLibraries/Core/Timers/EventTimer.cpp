#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
constexpr const char* k_EventTimerFile = "EngineCode/CoreLibraries/Core/Timers/EventTimer";
constexpr int32_t k_ThreadCheckLine = 32;

// a + b clamped to the int64 range: a huge interval must not wrap a due time into the past.
int64_t SaturatingAdd(int64_t a, int64_t b)
{
    if (b > 0 && a > std::numeric_limits<int64_t>::max() - b)
        return std::numeric_limits<int64_t>::max();
    if (b < 0 && a < std::numeric_limits<int64_t>::min() - b)
        return std::numeric_limits<int64_t>::min();
    return a + b;
}
} // namespace

struct EventTimer::Schedule
{
    EveryFrameList m_EveryFrame;
    TimedSchedule m_Timed;
    Signal<void> m_PreProcess;
    bool m_Walking = false;
    uint64_t m_PassNumber = 0;
    EveryFrameList::iterator m_Cursor{};
    bool m_HasOwner = false;
    uint32_t m_OwnerThread = 0;
    std::string m_OwnerName;
};

// Built on first use and never destroyed: timers that are statics themselves may be stopped
// during exit after any other static would already be gone.
EventTimer::Schedule& EventTimer::GetSchedule()
{
    static Schedule* s_Schedule = new Schedule();
    return *s_Schedule;
}

int64_t EventTimer::GetNowMicroseconds()
{
    return DeltaTimer::GetInstance().GetTimeMicroseconds();
}

EventTimer::EventTimer(const Variant& userData) : m_UserData(userData) {}

EventTimer::~EventTimer()
{
    Stop();
}

void EventTimer::CheckThread()
{
    Schedule& schedule = GetSchedule();
    const uint32_t current = GetCurrentThreadId();
    if (!schedule.m_HasOwner)
    {
        schedule.m_HasOwner = true;
        schedule.m_OwnerThread = current;
        const char* name = Thread::GetCurrentThreadName();
        schedule.m_OwnerName = name ? name : "";
    }
    if (current == schedule.m_OwnerThread)
        return;
    const char* name = Thread::GetCurrentThreadName();
    char message[512];
    std::snprintf(message, sizeof(message),
                  "(accessorThread == Thread::GetCurrentThreadID())\nEventTimer accessed from different threads! "
                  "Initial thread ID = %u (%s) accessing thread ID = %u (%s)",
                  schedule.m_OwnerThread, schedule.m_OwnerName.c_str(), current, name ? name : "");
    HandleAssert(message, k_EventTimerFile, k_ThreadCheckLine, e_AssertSilent);
}

void EventTimer::Start(int64_t interval, bool singleShot)
{
    Stop();
    if (interval <= 0)
        return;
    m_SingleShot = singleShot;
    m_Interval = interval;
    CheckThread();
    // multimap::emplace places the entry after those with the same key: equal due times fire in
    // the order they were scheduled.
    m_SchedulePosition = GetSchedule().m_Timed.emplace(SaturatingAdd(GetNowMicroseconds(), interval), this);
}

void EventTimer::StartEveryFrame(bool singleShot)
{
    if (m_Interval == 0)
    {
        m_SingleShot = singleShot;
        return;
    }
    Stop();
    m_Interval = 0;
    m_SingleShot = singleShot;
    CheckThread();
    Schedule& schedule = GetSchedule();
    // Appended behind a running walk's cursor, so the walk reaches it in the same pass unless
    // the walk has already left the list's end (a timer restarting itself from the last entry
    // then waits for the next pass instead of firing forever).
    m_EveryFramePosition = schedule.m_EveryFrame.insert(schedule.m_EveryFrame.end(), this);
}

void EventTimer::Stop()
{
    CheckThread();
    Schedule& schedule = GetSchedule();
    if (m_Interval > 0)
    {
        schedule.m_Timed.erase(m_SchedulePosition);
    }
    else if (m_Interval == 0)
    {
        if (schedule.m_Walking && schedule.m_Cursor == m_EveryFramePosition)
            ++schedule.m_Cursor;
        schedule.m_EveryFrame.erase(m_EveryFramePosition);
    }
    m_Interval = -1;
}

int64_t EventTimer::GetRemaining() const
{
    if (m_Interval <= 0)
        return 0;
    return m_SchedulePosition->first - GetNowMicroseconds();
}

void EventTimer::Fire()
{
    // The slot may destroy this timer; nothing of it is touched after the emission.
    m_Signal.Emit(this, m_UserData);
}

Signal<void>& EventTimer::GetPreProcessSignal()
{
    return GetSchedule().m_PreProcess;
}

void EventTimer::ProcessAll()
{
    CheckThread();
    Schedule& schedule = GetSchedule();
    schedule.m_PreProcess.Emit();
    const int64_t now = GetNowMicroseconds();

    const uint64_t pass = ++schedule.m_PassNumber;
    schedule.m_Walking = true;
    schedule.m_Cursor = schedule.m_EveryFrame.begin();
    while (schedule.m_Cursor != schedule.m_EveryFrame.end())
    {
        const EveryFrameList::iterator entry = schedule.m_Cursor;
        EventTimer* timer = *entry;
        ++schedule.m_Cursor;
        // Restarted after it fired in this pass: it waits for the next one.
        if (timer->m_FiredInPass == pass)
            continue;
        timer->m_FiredInPass = pass;
        if (timer->m_SingleShot)
        {
            timer->m_Interval = -1;
            schedule.m_EveryFrame.erase(entry);
        }
        timer->Fire();
    }
    schedule.m_Walking = false;

    while (!schedule.m_Timed.empty())
    {
        const TimedSchedule::iterator first = schedule.m_Timed.begin();
        const int64_t due = first->first;
        if (due > now)
            break;
        EventTimer* timer = first->second;
        schedule.m_Timed.erase(first);
        if (timer->m_SingleShot)
        {
            timer->m_Interval = -1;
        }
        else
        {
            const int64_t interval = timer->m_Interval;
            const int64_t late = (now - due) / interval;
            int64_t next;
            if (late <= 1)
                next = SaturatingAdd(due, interval);
            else if (late <= 4)
                next = SaturatingAdd(due, late * interval);
            else
                next = SaturatingAdd(now, interval);
            timer->m_SchedulePosition = schedule.m_Timed.emplace(next, timer);
        }
        timer->Fire();
    }
}

void EventTimer::StopAll()
{
    Schedule& schedule = GetSchedule();
    while (!schedule.m_EveryFrame.empty())
        schedule.m_EveryFrame.front()->Stop();
    while (!schedule.m_Timed.empty())
        schedule.m_Timed.begin()->second->Stop();
}
