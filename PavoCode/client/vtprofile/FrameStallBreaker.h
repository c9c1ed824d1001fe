#pragma once
// The frame-stall breaker: a developer aid that catches long frames. A thread of its own waits
// for the frame step to signal the start of each frame; while armed, a frame longer than the
// minimum frame length (100 ms by default) breaks into an attached debugger (when breaking is on)
// and disarms the breaker, so the developer lands inside the slow frame once. The developer
// command below switches it on and off; its replies call it "VTune".
//
// The thread stops through a flag and a condition variable and is joined: it is never killed
// wherever it happens to be. While disarmed it waits for the arming (or the stop) instead of
// polling. The thread keeps the system's default priority: an unprivileged process cannot
// raise one.
//
// Threads: Start, Stop and the command run on the frame thread; SignalFrameStart on the frame
// step; the breaker thread only reads the settings and clears the armed flag. The settings are
// relaxed atomics; the frame signal, the stop flag and the clock ticks are guarded by one mutex.
// Cost: SignalFrameStart is one lock and one notify while the thread runs, nothing otherwise.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameStallBreaker
{
public:
    static constexpr uint32_t k_DefaultMinFrameLengthMs = 100;

    // A millisecond clock. Empty (the default) is the system's steady clock; a test clock must be
    // followed by ClockAdvanced whenever it moves, so the waiting thread looks again.
    using Clock = std::function<uint64_t()>;
    // How a stall reaches the debugger; the defaults read TracerPid and raise SIGTRAP.
    struct DebuggerHooks
    {
        bool (*m_IsAttached)() = nullptr;
        void (*m_Break)() = nullptr;
    };

    FrameStallBreaker();
    // Stops and joins the thread.
    ~FrameStallBreaker();
    FrameStallBreaker(const FrameStallBreaker&) = delete;
    FrameStallBreaker& operator=(const FrameStallBreaker&) = delete;

    // Only while the thread is stopped.
    void SetClock(Clock clock);
    void SetDebuggerHooks(const DebuggerHooks& hooks);

    // Starts the thread when none runs.
    void Start();
    // Asks the thread to end and joins it; nothing when none runs. A pending frame signal stays.
    void Stop();
    bool IsRunning() const { return m_Thread.joinable(); }

    // The start of a frame: signals the thread when it runs.
    void SignalFrameStart();
    // The test clock moved.
    void ClockAdvanced();

    void SetArmed(bool armed);
    bool IsArmed() const { return m_Armed.load(std::memory_order_relaxed); }
    void SetMinFrameLength(uint32_t milliseconds) { m_MinFrameLengthMs.store(milliseconds, std::memory_order_relaxed); }
    uint32_t GetMinFrameLength() const { return m_MinFrameLengthMs.load(std::memory_order_relaxed); }
    void SetBreakEnabled(bool on) { m_BreakEnabled.store(on, std::memory_order_relaxed); }
    bool IsBreakEnabled() const { return m_BreakEnabled.load(std::memory_order_relaxed); }

    // How many waits for a frame the thread has begun (tests synchronise on it).
    uint64_t GetFrameWaitCount() const { return m_FrameWaits.load(std::memory_order_acquire); }

private:
    void ThreadMain();
    uint64_t Now() const;
    // Waits for the frame signal for the minimum frame length; true when it timed out. Called
    // with the lock held.
    bool WaitForFrame(std::unique_lock<std::mutex>& lock);

    Clock m_Clock;
    DebuggerHooks m_Hooks;
    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_FrameSignalled = false;
    bool m_StopRequested = false;
    uint64_t m_ClockTicks = 0;
    std::atomic<bool> m_Armed{false};
    std::atomic<uint32_t> m_MinFrameLengthMs{k_DefaultMinFrameLengthMs};
    std::atomic<bool> m_BreakEnabled{true};
    std::atomic<uint64_t> m_FrameWaits{0};
};

namespace linuxplatform
{
// The program's one breaker.
FrameStallBreaker& GetFrameStallBreaker();
void StartFrameStallBreaker();
void StopFrameStallBreaker();
// The frame step calls this first in every frame.
void SignalFrameStart();

// The developer command, with the arguments after its name: none reports only; the first "on"
// starts and arms the breaker, "off" stops and disarms it, any other text arms it (each sets
// breaking on); a second argument that reads as a positive whole number becomes the minimum
// frame length; a third "off" switches breaking off. Answers the reply lines "VTune on."/"VTune
// off.", "Vexa breaking on."/"Vexa breaking off." and "VTune min frame length: %i".
std::vector<std::string> VTuneChatCommand(FrameStallBreaker& breaker, const std::vector<std::string>& arguments);
} // namespace linuxplatform
