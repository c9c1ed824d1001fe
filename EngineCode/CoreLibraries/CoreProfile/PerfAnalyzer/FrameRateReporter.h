#pragma once
// Frame-rate measurement of the frame loop.
//
// FrameRateTracker measures the time between consecutive frames (a per-frame event-timer
// callback reading the performance counter in µs) and keeps best, average and worst frame time
// and their sum since the last reset. With a period it calls OnPeriodElapsed and resets each
// time the summed frame time reaches the period.
//
// FrameRateReporter is a tracker that, after each period, writes a summary line and a 30-line
// percentile graph of the frame times into the crash-report value "FPS_graph.txt" and the log
// (category FRAMERATE). The histogram behind the graph is shared by all reporters of the process
// and lives while at least one reporter does. The client runs one as the service "Engine" with a
// period of 60 s.
//
// Thread: the frame thread only (the one that runs EventTimer::ProcessAll). Cost per frame: one
// histogram insertion (binary search in a sorted array of distinct µs values).

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <cstdint>

namespace CoreProfile
{
class FrameRateTracker : public SignalTarget
{
public:
    // Statistics reset, no period, timer idle.
    FrameRateTracker();
    virtual ~FrameRateTracker();
    FrameRateTracker(const FrameRateTracker&) = delete;
    FrameRateTracker& operator=(const FrameRateTracker&) = delete;

    // Reset, then measure every frame.
    void Start();
    void Stop();
    // Forgets the statistics and the previous frame's time stamp.
    void Reset();

    // One frame of `frameTime` µs.
    virtual void AddFrameTime(int64_t frameTime);
    // Called when a period of frame time is complete; nothing in the plain tracker.
    virtual void OnPeriodElapsed() {}

    // The script-visible figures: the frame times as their low 32 bits read signed, and
    // 1,000,000 / that time (unsigned 64-bit division of the sign-extended value; 0 for 0).
    int64_t GetElapsedTime() const { return m_ElapsedTime; }
    int32_t GetWorstFrameTime() const { return static_cast<int32_t>(m_WorstFrameTime); }
    int32_t GetAverageFrameTime() const { return static_cast<int32_t>(m_AverageFrameTime); }
    int32_t GetBestFrameTime() const { return static_cast<int32_t>(m_BestFrameTime); }
    uint64_t GetWorstFps() const { return FramesPerSecond(GetWorstFrameTime()); }
    uint64_t GetAverageFps() const { return FramesPerSecond(GetAverageFrameTime()); }
    uint64_t GetBestFps() const { return FramesPerSecond(GetBestFrameTime()); }
    int32_t GetCount() const { return m_Count; }
    int64_t GetPeriod() const { return m_Period; }

    static uint64_t FramesPerSecond(int32_t frameTime);
    // The clock of the frame handler: the performance counter in µs.
    static int64_t GetNowMicroseconds();

protected:
    void OnFrame();

    EventTimer m_FrameTimer;
    int64_t m_LastTime = 0;
    int64_t m_Period = 0;
    int64_t m_ElapsedTime = 0;
    int64_t m_WorstFrameTime = 0;
    int64_t m_BestFrameTime = 0;
    int64_t m_AverageFrameTime = 0;
    int32_t m_Count = 0;
};

class FrameRateReporter : public FrameRateTracker
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(FrameRateReporter)
public:
    // Name null: "FrameRateReporter". Builds the shared report data when it is the only
    // reporter (a second live reporter is reported as "!m_Initialized" and shares it), then
    // starts measuring.
    explicit FrameRateReporter(const char* name = nullptr, int32_t periodSeconds = 60);
    ~FrameRateReporter() override;

    void AddFrameTime(int64_t frameTime) override;
    void OnPeriodElapsed() override;

    const char* GetName() const { return m_Name; }

    // The percentile boundary b_i, i from 1 to 30.
    static double GetPercentileBoundary(int32_t i);

private:
    const char* m_Name;
};
} // namespace CoreProfile
