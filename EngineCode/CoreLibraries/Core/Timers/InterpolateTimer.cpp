#include "EngineCode/CoreLibraries/Core/Timers/InterpolateTimer.h"

#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <cmath>

namespace
{
constexpr float k_Pi = 3.1415927f;

float ApplyCurve(int32_t curve, float f)
{
    switch (curve)
    {
    case PassiveInterpolateTimer_c::e_EaseIn:
        return 1.0f - std::cos(f * k_Pi * 0.5f);
    case PassiveInterpolateTimer_c::e_EaseOut:
        return std::sin(f * k_Pi * 0.5f);
    case PassiveInterpolateTimer_c::e_EaseInOut:
        return 1.0f - (std::cos(f * k_Pi) + 1.0f) * 0.5f;
    default:
        return f;
    }
}
} // namespace

float PassiveInterpolateTimer_c::Start(int64_t duration, float from, float to, bool continueRun)
{
    const int64_t now = EventTimer::GetNowMicroseconds();
    int64_t start = now;
    float result = from;
    if (continueRun && now < m_EndTime)
    {
        const float current = GetValue(now);
        float share = 0.0f;
        if (from != to)
        {
            share = (current - from) / (to - from);
            // NaN (an infinite range) counts as no progress.
            share = share >= 0.0f ? (share <= 1.0f ? share : 1.0f) : 0.0f;
        }
        start = now - SaturateToInt64(static_cast<float>(duration) * share);
        result = current;
    }
    m_StartTime = start;
    m_From = from;
    m_EndTime = start + duration;
    m_To = to;
    return result;
}

float PassiveInterpolateTimer_c::GetValue(int64_t time) const
{
    if (time <= m_StartTime)
        return m_From;
    if (time < m_EndTime)
    {
        const float f = static_cast<float>(time - m_StartTime) / static_cast<float>(m_EndTime - m_StartTime);
        return m_From + (m_To - m_From) * ApplyCurve(m_Curve, f);
    }
    return m_To;
}

float PassiveInterpolateTimer_c::GetValue() const
{
    return GetValue(EventTimer::GetNowMicroseconds());
}

bool PassiveInterpolateTimer_c::IsRunning(int64_t time) const
{
    return m_StartTime <= time && time <= m_EndTime;
}

bool PassiveInterpolateTimer_c::IsRunning() const
{
    return IsRunning(EventTimer::GetNowMicroseconds());
}

int64_t PassiveInterpolateTimer_c::GetRemaining() const
{
    return m_EndTime - EventTimer::GetNowMicroseconds();
}

ActiveInterpolateTimer_c::ActiveInterpolateTimer_c() : m_TickTimer(Variant(int32_t(0)))
{
    m_TickTimer.GetSignal().Connect(this, &ActiveInterpolateTimer_c::OnTick);
}

ActiveInterpolateTimer_c::ActiveInterpolateTimer_c(const ActiveInterpolateTimer_c& other)
    : SignalTarget(other), PassiveInterpolateTimer_c(other), m_ValueSignal(other.m_ValueSignal),
      m_TickTimer(Variant(int32_t(0))), m_UpdateInterval(other.m_UpdateInterval)
{
    m_TickTimer.GetSignal().Connect(this, &ActiveInterpolateTimer_c::OnTick);
}

ActiveInterpolateTimer_c::~ActiveInterpolateTimer_c()
{
    m_TickTimer.Stop();
}

float ActiveInterpolateTimer_c::Start(int64_t duration, float from, float to, bool continueRun)
{
    const float result = PassiveInterpolateTimer_c::Start(duration, from, to, continueRun);
    if (duration != 0 && IsRunning(EventTimer::GetNowMicroseconds()))
    {
        m_RebasePending = !(continueRun && m_TickTimer.IsActive());
        if (m_UpdateInterval != 0)
            m_TickTimer.Start(m_UpdateInterval, false);
        else
            m_TickTimer.StartEveryFrame(false);
        m_ValueSignal.Emit(result, false);
    }
    else
    {
        m_TickTimer.Stop();
        m_ValueSignal.Emit(to, true);
    }
    return result;
}

void ActiveInterpolateTimer_c::OnTick()
{
    const int64_t now = EventTimer::GetNowMicroseconds();
    if (m_RebasePending)
    {
        m_EndTime = now + (m_EndTime - m_StartTime);
        m_StartTime = now;
        m_RebasePending = false;
    }
    bool finished = false;
    if (now < m_StartTime || now > m_EndTime)
    {
        m_TickTimer.Stop();
        finished = true;
    }
    m_ValueSignal.Emit(GetValue(now), finished);
}
