#pragma once
// The frame clock. The frame loop advances the process-wide instance once per frame with
// Update; every scheduled timer reads its time. Other owners may embed their own instance.
//
// The mode is process-wide (one for all instances): wall-clock time, wall-clock time scaled by
// a factor, a fixed step per update, or time fed from outside through AddExternalTime.
//
// Thread: an instance and the mode belong to the frame thread; nothing here locks.

#include <cstdint>

class DeltaTimer
{
public:
    enum Mode : int32_t
    {
        e_Normal = 0,
        e_Scaled = 1,    // value: factor, 0.001 to 1000
        e_FixedStep = 2, // value: step in seconds
        e_External = 3,  // time comes from AddExternalTime
    };

    // The process-wide frame clock, built on first use and destroyed at exit.
    static DeltaTimer& GetInstance();

    // Starts at time 0, measuring from now.
    DeltaTimer();
    ~DeltaTimer() = default;
    DeltaTimer(const DeltaTimer&) = delete;
    DeltaTimer& operator=(const DeltaTimer&) = delete;

    // One clock step; returns the mode in force. In the wall-clock modes it waits for the next
    // millisecond if none has passed since the last step, so every step advances by at least
    // 1 ms (a clock that went back counts as 1 ms).
    int32_t Update();
    // Sets the clock to the given time; the next update measures from now.
    void SetTimeMs(int64_t milliseconds);

    // A scale factor outside 0.001..1000 (or not a number) is refused with a CODEERROR log line
    // and selects e_Normal. Selecting e_External again while in it keeps the accumulated time.
    // An unknown mode selects e_Normal.
    static void SetMode(int32_t mode, float value);
    // The mode; `value` (optional) receives its parameter (0 for e_Normal).
    static int32_t GetMode(float* value);
    // Adds to the external accumulator; only while the mode is e_External.
    static void AddExternalTime(float seconds);

    // Clock time in seconds, and in whole milliseconds.
    double GetTime() const { return m_Time; }
    int64_t GetTotalMs() const { return m_TotalMs; }
    // Clock time in microseconds, truncated: the time base of the scheduled timers.
    int64_t GetTimeMicroseconds() const;
    // The last step in seconds, never below the minimum delta (0).
    float GetDeltaTime() const { return m_DeltaSeconds > m_MinimumDelta ? m_DeltaSeconds : m_MinimumDelta; }
    float GetRawDeltaTime() const { return m_DeltaSeconds; }
    int64_t GetDeltaMs() const { return m_DeltaMs; }
    // The unscaled wall-clock time of the last wall-clock step.
    float GetRealDeltaTime() const { return m_RealDeltaSeconds; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    // In e_External: whether the last update saw new external time.
    bool GetExternalAdvanced() const { return m_ExternalAdvanced; }

private:
    uint32_t m_LastTick = 0;
    int64_t m_TotalMs = 0;
    double m_Time = 0.0;
    float m_LastExternalReading = 0.0f;
    int64_t m_DeltaMs = 0;
    float m_DeltaSeconds = 0.0f;
    float m_RealDeltaSeconds = 0.0f;
    int32_t m_PreviousMode = e_Normal;
    bool m_ExternalAdvanced = false;
    uint32_t m_FrameCount = 0;
    float m_MinimumDelta = 0.0f;
};
