#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/FrameRateReporter.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/CrashReportValues.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace frameratereporter
{
struct FrameItem
{
    uint32_t time; // µs, the low 32 bits of the frame time
    uint32_t count;
};
} // namespace frameratereporter

namespace
{
constexpr int32_t k_Percentiles = 30;
constexpr int32_t k_ReportValueCapacity = 3968;
constexpr uint32_t k_BarLength = 32;

struct ReportData
{
    ReportData()
    {
        const double e7 = std::exp(7.0);
        const double k = 1.0 / (e7 - 1.0);
        for (int32_t i = 1; i <= k_Percentiles; ++i)
        {
            const double x = static_cast<double>(i) / 30.0 - 0.5;
            const double y = 1.0 - k * (std::exp((1.0 - 2.0 * std::fabs(x)) * 7.0) - 1.0);
            m_Boundaries[i - 1] = 0.5 + y * 0.5 * (x >= 0.0 ? 1.0 : -1.0);
        }
    }
    std::vector<frameratereporter::FrameItem> m_Histogram;
    double m_Boundaries[k_Percentiles];
};

StaticPtr<ReportData> g_ReportData;
// Reporters alive: the shared data goes when the last one does, so a reporter never reads data
// another one released.
int32_t g_Reporters = 0;

// The crash-report value exists once per process: a value name can be registered only once, and
// the shared data may be built again by a later reporter.
int32_t ReportValueIndex()
{
    static const int32_t s_Index = RegisterErrorReportValue("FPS_graph.txt", k_ReportValueCapacity);
    return s_Index;
}
} // namespace

namespace CoreProfile
{
QV_SERVICE_MANAGER_INTERNAL_STATIC_GLOBAL_SINGLETON_CONSTRUCTOR(FrameRateReporter, CoreProfile::FrameRateReporter);

FrameRateTracker::FrameRateTracker() : m_FrameTimer(Variant(int32_t(0)))
{
    Reset();
    m_FrameTimer.GetSignal().Connect(this, &FrameRateTracker::OnFrame);
}

FrameRateTracker::~FrameRateTracker()
{
    m_FrameTimer.Stop();
}

void FrameRateTracker::Start()
{
    Reset();
    m_FrameTimer.StartEveryFrame(false);
}

void FrameRateTracker::Stop()
{
    m_FrameTimer.Stop();
}

void FrameRateTracker::Reset()
{
    m_LastTime = 0;
    m_ElapsedTime = 0;
    m_WorstFrameTime = std::numeric_limits<int64_t>::min();
    m_BestFrameTime = std::numeric_limits<int64_t>::max();
    m_AverageFrameTime = 0;
    m_Count = 0;
}

int64_t FrameRateTracker::GetNowMicroseconds()
{
    return static_cast<int64_t>(PerformanceCountToUnits(GetPerformanceCount(), 1000000));
}

uint64_t FrameRateTracker::FramesPerSecond(int32_t frameTime)
{
    if (frameTime == 0)
        return 0;
    return 1000000u / static_cast<uint64_t>(static_cast<int64_t>(frameTime));
}

void FrameRateTracker::OnFrame()
{
    // A monotonic clock: the time-of-day clock would give one negative frame every midnight.
    // The stamp is taken first, so that a reset made while the frame is added (a completed
    // period) leaves the next frame to take a fresh stamp only.
    const int64_t now = GetNowMicroseconds();
    const int64_t last = m_LastTime;
    m_LastTime = now;
    if (last != 0)
        AddFrameTime(now - last);
}

void FrameRateTracker::AddFrameTime(int64_t frameTime)
{
    m_ElapsedTime += frameTime;
    m_WorstFrameTime = std::max(m_WorstFrameTime, frameTime);
    m_BestFrameTime = std::min(m_BestFrameTime, frameTime);
    m_Count += 1;
    m_AverageFrameTime = m_ElapsedTime / m_Count;
    if (m_Period > 0 && m_ElapsedTime >= m_Period)
    {
        OnPeriodElapsed();
        Reset();
    }
}

FrameRateReporter::FrameRateReporter(const char* name, int32_t periodSeconds)
    : m_Name(name != nullptr ? name : "FrameRateReporter")
{
    ReportValueIndex();
    // A second live reporter is reported by the holder and shares the first one's data.
    g_ReportData.Construct();
    ++g_Reporters;
    m_Period = int64_t(periodSeconds) * 1000000;
    Start();
}

FrameRateReporter::~FrameRateReporter()
{
    Stop();
    if (--g_Reporters == 0)
        g_ReportData.Destroy();
}

double FrameRateReporter::GetPercentileBoundary(int32_t i)
{
    static const ReportData s_Boundaries;
    return i >= 1 && i <= k_Percentiles ? s_Boundaries.m_Boundaries[i - 1] : 0.0;
}

void FrameRateReporter::AddFrameTime(int64_t frameTime)
{
    std::vector<frameratereporter::FrameItem>& histogram = g_ReportData.Get().m_Histogram;
    const uint32_t time = static_cast<uint32_t>(frameTime);
    auto found = std::lower_bound(histogram.begin(), histogram.end(), time,
                                  [](const frameratereporter::FrameItem& item, uint32_t t) { return item.time < t; });
    if (found != histogram.end() && found->time == time)
        ++found->count;
    else
        histogram.insert(found, frameratereporter::FrameItem{time, 1});
    FrameRateTracker::AddFrameTime(frameTime);
}

void FrameRateReporter::OnPeriodElapsed()
{
    ReportData& data = g_ReportData.Get();
    std::vector<frameratereporter::FrameItem>& histogram = data.m_Histogram;
    if (m_Count >= 1 && m_Period > 0)
    {
        // Percentiles in one walk; the running total carries over from one rank to the next. A
        // histogram with fewer samples than m_Count stops at its last item.
        uint32_t percentile[k_Percentiles] = {};
        uint32_t total = 0;
        size_t item = 0;
        for (int32_t i = 0; i < k_Percentiles; ++i)
        {
            const uint32_t rank = static_cast<uint32_t>(static_cast<double>(m_Count) * data.m_Boundaries[i]);
            while (total < rank && item < histogram.size())
            {
                frameratereporter::FrameItem& current = histogram[item];
                if (current.count >= rank - total)
                {
                    current.count -= rank - total;
                    total = rank;
                }
                else
                {
                    total += current.count;
                    current.count = 0;
                    if (item + 1 == histogram.size())
                        break;
                    ++item;
                }
            }
            percentile[i] = histogram.empty() ? 0 : histogram[std::min(item, histogram.size() - 1)].time;
        }

        const int32_t best = static_cast<int32_t>(m_BestFrameTime);
        const int32_t average = static_cast<int32_t>(m_AverageFrameTime);
        const int32_t worst = static_cast<int32_t>(m_WorstFrameTime);
        char line[256];
        std::snprintf(line, sizeof(line),
                      "%s: FPS: %.0f/%.0f/%.0f; frame time: %.2f/%.2f/%.2f ms (best/avg/worst; %d samples)\r\n", m_Name,
                      1000000.0 / best, 1000000.0 / average, 1000000.0 / worst, best / 1000.0, average / 1000.0,
                      worst / 1000.0, m_Count);
        const std::string summary = line;
        std::string text = summary;
        for (int32_t i = 0; i < k_Percentiles; ++i)
        {
            const double lower = i == 0 ? 0.0 : data.m_Boundaries[i - 1] * 100.0;
            std::snprintf(line, sizeof(line), "[%6.2f, %6.2f) %9.2f ms ", lower, data.m_Boundaries[i] * 100.0,
                          percentile[i] / 1000.0);
            text += line;
            // 3.125 ms per character, 32 characters for 100 ms; longer frames end in ">".
            const uint64_t length = uint64_t(percentile[i]) * k_BarLength / 100000u;
            text.append(std::min<uint64_t>(length, k_BarLength), '=');
            if (length > k_BarLength)
                text += '>';
            text += "\r\n";
        }
        SetErrorReportValue(ReportValueIndex(), "%s", text.c_str());
        if (dbShouldOutput(dbINFO2, CodeName::FRAMERATE))
            dbPrintf(dbINFO2, CodeName::FRAMERATE, "%s", text.c_str());
        else if (dbShouldOutput(dbIMPORTANT, CodeName::FRAMERATE))
            dbPrintf(dbIMPORTANT, CodeName::FRAMERATE, "%s", summary.substr(0, summary.size() - 2).c_str());
    }
    histogram.clear();
}
} // namespace CoreProfile
