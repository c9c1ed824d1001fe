#pragma once
// Numbered performance counters for scripts. The service measures the frame loop with a
// frame-rate tracker and every 250 ms publishes the window's worst, average and best frame time
// (counters 1 to 3, in ms) and frames per second (4 to 6), then starts a new window. Counters 7
// to 9 hold whatever is set into them; counter 0 is invalid.
//
// The service is `CoreProfile::PerfCounterServiceImpl`, serving `CoreProfile::IPerfCounterService`
// through the service manager; the live implementation is also reachable through
// IPerfCounterService::GetCachedInterfacePointer.
//
// Thread: the frame thread (the publish timer and the tracker run in EventTimer::ProcessAll);
// the counters are plain values without a lock.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/FrameRateReporter.h"

#include <cstdint>
#include <memory>

namespace CoreProfile
{
class IPerfCounterService
{
public:
    virtual ~IPerfCounterService();
    // An index of 10 or more selects counter 0; counter 0 is reported ("counter.IsValid()") and
    // then read or written all the same.
    virtual float GetCounterValue(uint32_t index) = 0;
    virtual void SetCounterValue(uint32_t index, float value) = 0;

    // The live implementation, null when none exists.
    static IPerfCounterService* GetCachedInterfacePointer();
    // The same, reported ("GetCachedInterfacePointer() != nullptr") when there is none.
    static IPerfCounterService* Get();

protected:
    // Becomes the cached interface pointer.
    IPerfCounterService();
};

class PerfCounterServiceImpl : public IPerfCounterService, public SignalTarget
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(PerfCounterServiceImpl)
public:
    static constexpr uint32_t k_CounterCount = 10;
    static constexpr int64_t k_PublishInterval = 250000; // µs

    struct Counter
    {
        uint32_t id;
        float value;
        bool IsValid() const { return id != 0; }
    };

    // Starts measuring and publishing.
    PerfCounterServiceImpl();
    ~PerfCounterServiceImpl() override;

    float GetCounterValue(uint32_t index) override;
    void SetCounterValue(uint32_t index, float value) override;

    const FrameRateTracker& GetFrameRateTracker() const { return m_FrameRateTracker; }

private:
    Counter& Select(uint32_t index);
    void OnPublish();

    std::unique_ptr<Counter[]> m_Counters;
    FrameRateTracker m_FrameRateTracker;
    EventTimer m_PublishTimer;
};
} // namespace CoreProfile
