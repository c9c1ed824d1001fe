#pragma once
// MemoryBenchmark_c samples the process's memory use: every 10 s of frame-clock time (the
// engine timer's period 10000000 µs) it stores the process's private committed memory (resident
// anonymous memory plus swap, the page-file usage of this platform) in megabytes of 1,000,000
// bytes into a ring of 32 samples. Nothing reads the samples yet; a report may.
//
// A service in static storage, created in the global service context by the first pre-rendering
// step and closed by the post-rendering shutdown. Thread: the frame thread (its timer belongs to
// the frame clock's schedule). Cost: one read of /proc/self/status per sample.

#include "EngineCode/CoreLibraries/Core/ServiceManager/ServiceManager.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <array>
#include <cstdint>
#include <string>

class MemoryBenchmark_c : public SignalTarget
{
    QV_SERVICE_MANAGER_SERVICE_DECLARATION(MemoryBenchmark_c)

public:
    static constexpr int32_t k_SampleCount = 32;
    static constexpr int64_t k_SamplePeriod = 10000000;

    // The memory figure in bytes; tests install their own, null restores the process's.
    using UsageFunction = uint64_t (*)();
    static void SetUsageFunction(UsageFunction function);

    // Starts the repeating timer.
    MemoryBenchmark_c();
    ~MemoryBenchmark_c() override = default;
    MemoryBenchmark_c(const MemoryBenchmark_c&) = delete;
    MemoryBenchmark_c& operator=(const MemoryBenchmark_c&) = delete;

    // One tick: stores the usage in megabytes at the ring index and advances it.
    void Sample();

    // The result text the reports carry: the samples taken so far (at most the last 32), oldest
    // first, as "Private memory in MB every 10 s, oldest first: 12 13 14" ("...: none" before the
    // first sample). At most 400 bytes.
    std::string GetResultText() const;

    const std::array<uint32_t, k_SampleCount>& GetSamples() const { return m_Samples; }
    int32_t GetNextIndex() const { return m_NextIndex; }
    const EventTimer& GetTimer() const { return m_Timer; }

private:
    EventTimer m_Timer;
    std::array<uint32_t, k_SampleCount> m_Samples{};
    int32_t m_NextIndex = 0;
    // Samples taken, up to the ring's size.
    int32_t m_Filled = 0;
};
