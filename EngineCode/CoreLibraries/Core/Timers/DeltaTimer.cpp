#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"

#include <cmath>
#include <cstdint>

namespace
{
// The process-wide mode and its parameters.
int32_t g_Mode = DeltaTimer::e_Normal;
float g_ScaleFactor = 1.0f;
float g_StepSeconds = 0.0f;
int64_t g_StepMs = 0;
float g_ExternalAccumulator = 0.0f;

// Truncation toward zero that stays defined for values beyond int64 and for NaN (0).
int64_t TruncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

uint32_t ReadTick()
{
    return static_cast<uint32_t>(GetTimeMs());
}
} // namespace

DeltaTimer& DeltaTimer::GetInstance()
{
    static DeltaTimer s_Instance;
    return s_Instance;
}

// The system timer needs no resolution request here: the monotonic clock reads to the
// nanosecond.
DeltaTimer::DeltaTimer() : m_LastTick(ReadTick()) {}

int32_t DeltaTimer::Update()
{
    ++m_FrameCount;
    const int32_t mode = g_Mode;
    int64_t delta = 0;
    if (mode == e_Normal || mode == e_Scaled)
    {
        uint32_t reading = ReadTick();
        while (reading == m_LastTick)
            reading = ReadTick();
        delta = reading >= m_LastTick ? static_cast<int64_t>(reading - m_LastTick) : 1;
        m_LastTick = reading;
        m_RealDeltaSeconds = static_cast<float>(delta) * 0.001f;
        if (mode == e_Scaled)
            delta = TruncateToInt64(static_cast<float>(delta) * g_ScaleFactor);
    }
    else if (mode == e_FixedStep)
    {
        delta = g_StepMs;
    }
    m_TotalMs += delta;
    m_DeltaMs = delta;

    if (mode == e_External)
    {
        const float reading = g_ExternalAccumulator;
        if (m_PreviousMode != e_External)
            m_LastExternalReading = reading;
        m_ExternalAdvanced = reading != m_LastExternalReading;
        m_DeltaSeconds = reading - m_LastExternalReading;
        m_LastExternalReading = reading;
        m_Time += m_DeltaSeconds;
        m_TotalMs = TruncateToInt64(m_Time * 1000.0);
        m_DeltaMs = TruncateToInt64(static_cast<double>(m_DeltaSeconds * 1000.0f));
    }
    else
    {
        m_Time = static_cast<double>(m_TotalMs) * 0.001;
        m_DeltaSeconds = static_cast<float>(delta) * 0.001f;
    }
    m_PreviousMode = mode;
    return mode;
}

void DeltaTimer::SetTimeMs(int64_t milliseconds)
{
    m_TotalMs = milliseconds;
    m_Time = static_cast<double>(milliseconds) * 0.001;
    m_LastTick = ReadTick();
}

int64_t DeltaTimer::GetTimeMicroseconds() const
{
    return TruncateToInt64(m_Time * 1000000.0);
}

void DeltaTimer::SetMode(int32_t mode, float value)
{
    switch (mode)
    {
    case e_Scaled:
        if (!(static_cast<double>(value) >= 0.001 && static_cast<double>(value) <= 1000.0))
        {
            dbPrintf(dbCODEERROR, CodeName::DeltaTimer,
                     "SetMode (e_Scaled) was called with a value (%f) outside the valid range (1/1000 - 1000)",
                     static_cast<double>(value));
            g_Mode = e_Normal;
            return;
        }
        g_Mode = e_Scaled;
        g_ScaleFactor = value;
        return;
    case e_FixedStep:
        g_Mode = e_FixedStep;
        g_StepSeconds = value;
        g_StepMs = TruncateToInt64(static_cast<double>(value * 1000.0f));
        return;
    case e_External:
        if (g_Mode != e_External)
        {
            g_Mode = e_External;
            g_ExternalAccumulator = 0.0f;
        }
        return;
    default:
        g_Mode = e_Normal;
        return;
    }
}

int32_t DeltaTimer::GetMode(float* value)
{
    if (value != nullptr)
    {
        switch (g_Mode)
        {
        case e_Scaled:
            *value = g_ScaleFactor;
            break;
        case e_FixedStep:
            *value = g_StepSeconds;
            break;
        case e_External:
            *value = g_ExternalAccumulator;
            break;
        default:
            *value = 0.0f;
            break;
        }
    }
    return g_Mode;
}

void DeltaTimer::AddExternalTime(float seconds)
{
    if (g_Mode == e_External)
        g_ExternalAccumulator += seconds;
}
