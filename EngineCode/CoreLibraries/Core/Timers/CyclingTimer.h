#pragma once
// CyclingTimer: a value pulsing between a minimum and a maximum with a fixed period (a half sine
// wave per period), ticking on every frame through an EventTimer and emitting each value. Ended
// without `immediately`, it winds the value down to the minimum by 1 per period and then stops.
//
// Thread: the frame thread, like its EventTimer.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <cstdint>

class CyclingTimer : public SignalTarget
{
public:
    using ValueSignal = Signal<void, float>;

    // Idle; the period in seconds.
    CyclingTimer(float periodSeconds, float minimum, float maximum);
    CyclingTimer(const CyclingTimer&) = delete;
    CyclingTimer& operator=(const CyclingTimer&) = delete;
    ~CyclingTimer() override = default;

    // New range and period (keeping the current phase), then Begin.
    void SetCycle(float periodSeconds, float minimum, float maximum, bool synchronised);
    // Starts pulsing; nothing when the period is 0 or less. Synchronised timers take their phase
    // from clock time 0, so all of one period pulse in step.
    void Begin(bool synchronised);
    // Immediately: stop at the minimum (emitting it). Otherwise start winding down.
    void End(bool immediately);
    // The value at `time` (µs of the frame clock); may stop the tick timer when the wind-down
    // reaches the minimum.
    float GetValue(int64_t time);
    bool IsActive() const { return m_TickTimer.IsActive(); }
    bool IsCycling() const { return m_Cycling; }

    ValueSignal& GetValueSignal() { return m_ValueSignal; }
    float GetCurrentValue() const { return m_CurrentValue; }
    float GetPhase() const { return m_Phase; }
    int64_t GetPeriod() const { return m_Period; }
    int64_t GetStartTime() const { return m_StartTime; }

private:
    void OnTick();

    ValueSignal m_ValueSignal;
    EventTimer m_TickTimer;
    float m_CurrentValue = 0.0f;
    float m_Minimum = 0.0f;
    float m_Maximum = 0.0f;
    int64_t m_Period = 0;
    int64_t m_StartTime = 0;
    bool m_Cycling = false;
    float m_Phase = 0.0f;
};
