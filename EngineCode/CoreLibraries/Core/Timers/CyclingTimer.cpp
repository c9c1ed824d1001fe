#include "EngineCode/CoreLibraries/Core/Timers/CyclingTimer.h"

#include "EngineCode/CoreLibraries/CoreMath/FloatToInt.h"

#include <cmath>

namespace
{
constexpr double k_Pi = 3.1415926535897932;

int64_t SecondsToMicroseconds(float seconds)
{
    return SaturateToInt64(seconds * 1000000.0f);
}
} // namespace

CyclingTimer::CyclingTimer(float periodSeconds, float minimum, float maximum)
    : m_TickTimer(Variant(int32_t(0))), m_Minimum(minimum), m_Maximum(maximum),
      m_Period(SecondsToMicroseconds(periodSeconds))
{
    m_TickTimer.GetSignal().Connect(this, &CyclingTimer::OnTick);
}

void CyclingTimer::SetCycle(float periodSeconds, float minimum, float maximum, bool synchronised)
{
    m_Minimum = minimum;
    m_Maximum = maximum;
    const int64_t period = SecondsToMicroseconds(periodSeconds);
    // Moves the phase reference so that the phase reached so far stays where it is: with phase
    // (t - start) / period, the new start lies phase * (new - old period) earlier.
    m_StartTime -=
        SaturateToInt64(static_cast<float>(period) * m_Phase) - SaturateToInt64(static_cast<float>(m_Period) * m_Phase);
    m_Period = period;
    Begin(synchronised);
}

void CyclingTimer::Begin(bool synchronised)
{
    if (m_Period <= 0)
        return;
    m_Cycling = true;
    if (m_TickTimer.IsActive())
        return;
    m_StartTime = synchronised ? 0 : EventTimer::GetNowMicroseconds();
    m_TickTimer.StartEveryFrame(false);
}

void CyclingTimer::End(bool immediately)
{
    if (immediately)
    {
        m_TickTimer.Stop();
        m_CurrentValue = m_Minimum;
        m_ValueSignal.Emit(m_Minimum);
        m_Cycling = false;
        return;
    }
    if (m_Cycling)
        m_StartTime = EventTimer::GetNowMicroseconds();
    m_Cycling = false;
}

float CyclingTimer::GetValue(int64_t time)
{
    if (time <= m_StartTime)
        return m_Minimum;
    const int64_t elapsed = time - m_StartTime;
    if (m_Cycling)
    {
        m_Phase = m_Period > 0 ? static_cast<float>(elapsed % m_Period) / static_cast<float>(m_Period) : 0.0f;
        m_CurrentValue = static_cast<float>(std::sin(static_cast<double>(m_Phase) * k_Pi) *
                                                static_cast<double>(m_Maximum - m_Minimum) +
                                            static_cast<double>(m_Minimum));
        return m_CurrentValue;
    }
    if (m_TickTimer.IsActive())
    {
        float f = 0.0f;
        if (m_Period > 0)
        {
            f = static_cast<float>(elapsed) / static_cast<float>(m_Period);
            if (f > 1.0f)
                f = 1.0f;
        }
        m_Phase = f;
        const float value = m_CurrentValue - f;
        if (value > m_Minimum)
            return value;
        m_TickTimer.Stop();
    }
    m_CurrentValue = m_Minimum;
    return m_Minimum;
}

void CyclingTimer::OnTick()
{
    m_ValueSignal.Emit(GetValue(EventTimer::GetNowMicroseconds()));
}
