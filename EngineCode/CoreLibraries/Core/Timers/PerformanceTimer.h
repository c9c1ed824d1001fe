#pragma once
// Stopwatches on the performance counter (Clock.h). Plain values; any thread; no allocation.

#include <cstdint>

class PerformanceTimer
{
public:
    // Starts at construction.
    PerformanceTimer();

    // Takes the stop count now and returns the time since the start in ms (µs); 0 when the
    // count read is 0.
    int64_t Stop();
    int64_t StopMicroseconds();
    // The time between start and the last stop in ms (µs); 0 while not stopped.
    int64_t GetElapsedMs() const;
    int64_t GetElapsedMicroseconds() const;

private:
    int64_t m_StartCount;
    int64_t m_StopCount = 0; // 0: not stopped
};

// Warns in the log when the section since construction ran longer than a limit. Construct it
// just before the section.
class PeakSensor
{
public:
    PeakSensor();

    // True when more than `limitMicroseconds` have passed since construction; then, when the log
    // takes CODEWARNING in category PeakSensor, writes "<name> used <ms> ms should use less than
    // <limit ms> ms". Exactly the limit is not too long.
    bool Detect(const char* name, uint64_t limitMicroseconds) const;

private:
    int64_t m_StartCount;
};
