#pragma once
// A stepped frame clock for tests: one call moves the performance counter and the frame clock
// to the given time and runs the event-timer pass, as one frame of the frame loop would.

#include "EngineCode/CoreLibraries/Core/Timers/Clock.h"
#include "EngineCode/CoreLibraries/Core/Timers/DeltaTimer.h"
#include "EngineCode/CoreLibraries/Core/Timers/EventTimer.h"

#include <cstdint>

namespace profiletest
{
class SteppedFrameClock
{
public:
    explicit SteppedFrameClock(int64_t startMicroseconds)
    {
        EventTimer::StopAll();
        Set(startMicroseconds);
        clocktesting::SetCountSource(&Count);
    }
    ~SteppedFrameClock()
    {
        EventTimer::StopAll();
        clocktesting::SetCountSource(nullptr);
    }
    SteppedFrameClock(const SteppedFrameClock&) = delete;
    SteppedFrameClock& operator=(const SteppedFrameClock&) = delete;

    // Moves both clocks without running a pass.
    static void Set(int64_t microseconds)
    {
        s_NowMicroseconds = microseconds;
        DeltaTimer::GetInstance().SetTimeMs(microseconds / 1000);
    }
    // One frame at the given time.
    static void FrameAt(int64_t microseconds)
    {
        Set(microseconds);
        EventTimer::ProcessAll();
    }
    static int64_t Now() { return s_NowMicroseconds; }

private:
    static int64_t Count() { return s_NowMicroseconds * 1000; } // nanosecond ticks
    static inline int64_t s_NowMicroseconds = 0;
};
} // namespace profiletest
