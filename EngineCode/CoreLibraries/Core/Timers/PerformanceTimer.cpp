#include "EngineCode/CoreLibraries/Core/Timers/PerformanceTimer.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

namespace
{
constexpr uint64_t k_Milliseconds = 1000;
constexpr uint64_t k_Microseconds = 1000000;

// The profiler zone around one Detect; the zone id is registered once.
class DetectZone
{
public:
    DetectZone()
    {
        static const uint32_t s_Id = PerformanceAnalyzer::GetFunctionId("PeakSensor::Detect");
        m_Analyzer = PerformanceAnalyzer::GetThreadAnalyzer();
        m_Analyzer->EnterZone(s_Id, CodeName::PeakSensor);
        m_Id = s_Id;
    }
    ~DetectZone() { m_Analyzer->LeaveZone(m_Id, CodeName::PeakSensor); }
    DetectZone(const DetectZone&) = delete;
    DetectZone& operator=(const DetectZone&) = delete;

private:
    PerformanceAnalyzer* m_Analyzer;
    uint32_t m_Id;
};
} // namespace

PerformanceTimer::PerformanceTimer() : m_StartCount(GetPerformanceCount()) {}

int64_t PerformanceTimer::Stop()
{
    m_StopCount = GetPerformanceCount();
    return GetElapsedMs();
}

int64_t PerformanceTimer::StopMicroseconds()
{
    m_StopCount = GetPerformanceCount();
    return GetElapsedMicroseconds();
}

int64_t PerformanceTimer::GetElapsedMs() const
{
    if (m_StopCount == 0)
        return 0;
    return static_cast<int64_t>(PerformanceCountToUnits(m_StopCount - m_StartCount, k_Milliseconds));
}

int64_t PerformanceTimer::GetElapsedMicroseconds() const
{
    if (m_StopCount == 0)
        return 0;
    return static_cast<int64_t>(PerformanceCountToUnits(m_StopCount - m_StartCount, k_Microseconds));
}

PeakSensor::PeakSensor() : m_StartCount(GetPerformanceCount()) {}

bool PeakSensor::Detect(const char* name, uint64_t limitMicroseconds) const
{
    DetectZone zone;
    const uint64_t frequency = static_cast<uint64_t>(GetPerformanceFrequency());
    const unsigned __int128 limitCount = static_cast<unsigned __int128>(frequency) * limitMicroseconds / k_Microseconds;
    const int64_t elapsed = GetPerformanceCount() - m_StartCount;
    if (elapsed <= 0 || static_cast<unsigned __int128>(elapsed) <= limitCount)
        return false;
    if (dbShouldOutput(dbCODEWARNING, CodeName::PeakSensor))
    {
        const double elapsedMs = static_cast<double>(elapsed) * 1000.0 / static_cast<double>(frequency);
        const double limitMs = static_cast<double>(limitMicroseconds) / 1000.0;
        dbPrintf(dbCODEWARNING, CodeName::PeakSensor, "%s used %.2f ms should use less than %.2f ms", name ? name : "",
                 elapsedMs, limitMs);
    }
    return true;
}
