#pragma once
// Float values animated over frame-clock time (microseconds of DeltaTimer::GetInstance).
//
// PassiveInterpolateTimer_c computes, whenever its owner asks, a value moving from `from` to `to`
// over a duration along one of four curves. ActiveInterpolateTimer_c ticks by itself through an
// EventTimer and emits every new value on its signal until the run is over.
//
// Thread: the frame thread, like the EventTimer behind the active form. Plain values otherwise;
// nothing allocates except the active form's signal connections.

#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <cstdint>

class PassiveInterpolateTimer_c
{
public:
    enum Curve : int32_t
    {
        e_Linear = 0,
        e_EaseIn = 1,
        e_EaseOut = 2,
        e_EaseInOut = 3, // any other value counts as linear
    };

    PassiveInterpolateTimer_c() = default;
    PassiveInterpolateTimer_c(const PassiveInterpolateTimer_c&) = default;
    PassiveInterpolateTimer_c& operator=(const PassiveInterpolateTimer_c&) = default;
    virtual ~PassiveInterpolateTimer_c() = default;

    // Starts a run of `duration` µs from now and returns the value now. With `continueRun` while
    // a run is still going on, the new run begins as if the share of it that the current value has
    // already covered had passed, so the value goes on from where it is instead of jumping.
    virtual float Start(int64_t duration, float from, float to, bool continueRun);

    // `from` up to the start time, `to` from the end time on, the curve in between.
    float GetValue(int64_t time) const;
    float GetValue() const;
    // start time <= time <= end time.
    bool IsRunning(int64_t time) const;
    bool IsRunning() const;
    // End time - now, in µs (negative once over).
    int64_t GetRemaining() const;
    float GetTargetValue() const { return m_To; }

    int32_t GetCurve() const { return m_Curve; }
    void SetCurve(int32_t curve) { m_Curve = curve; }
    float GetFrom() const { return m_From; }
    int64_t GetStartTime() const { return m_StartTime; }
    int64_t GetEndTime() const { return m_EndTime; }

protected:
    int32_t m_Curve = 0;
    float m_From = 0.0f;
    float m_To = 0.0f;
    int64_t m_StartTime = 0;
    int64_t m_EndTime = 0;
};

class ActiveInterpolateTimer_c : public SignalTarget, public PassiveInterpolateTimer_c
{
public:
    // (value, finished); slots may take both, only the value, or none.
    using ValueSignal = Signal<void, float, bool>;

    ActiveInterpolateTimer_c();
    // Copies the run, the value signal's slots and the update interval; the copy's tick timer is
    // its own and idle.
    ActiveInterpolateTimer_c(const ActiveInterpolateTimer_c& other);
    ActiveInterpolateTimer_c& operator=(const ActiveInterpolateTimer_c&) = delete;
    ~ActiveInterpolateTimer_c() override;

    // Starts the run as the passive form does, then ticks on every frame (update interval 0) or
    // with the update interval until the run is over. A run that is not in progress now (duration
    // 0 or negative) emits (to, true) at once and does not tick. A fresh run (not continuing a
    // ticking one) counts its duration from its first tick.
    float Start(int64_t duration, float from, float to, bool continueRun) override;

    ValueSignal& GetValueSignal() { return m_ValueSignal; }
    void SetUpdateInterval(int64_t interval) { m_UpdateInterval = interval; }
    int64_t GetUpdateInterval() const { return m_UpdateInterval; }
    bool IsTicking() const { return m_TickTimer.IsActive(); }

private:
    void OnTick();

    ValueSignal m_ValueSignal;
    EventTimer m_TickTimer;
    bool m_RebasePending = false;
    int64_t m_UpdateInterval = 0;
};
