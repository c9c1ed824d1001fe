#include "PavoCode/client/vtprofile/FrameStallBreaker.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/SignalSafe.h"
#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* k_Source = "PavoCode/client/vtprofile/FrameStallBreaker";
void BreakIntoDebugger()
{
    std::raise(SIGTRAP);
}
} // namespace

FrameStallBreaker::FrameStallBreaker()
{
    m_Hooks.m_IsAttached = &IsDebuggerAttached;
    m_Hooks.m_Break = &BreakIntoDebugger;
}

FrameStallBreaker::~FrameStallBreaker()
{
    Stop();
}

void FrameStallBreaker::SetClock(Clock clock)
{
    m_Clock = std::move(clock);
}

void FrameStallBreaker::SetDebuggerHooks(const DebuggerHooks& hooks)
{
    m_Hooks.m_IsAttached = hooks.m_IsAttached != nullptr ? hooks.m_IsAttached : &IsDebuggerAttached;
    m_Hooks.m_Break = hooks.m_Break != nullptr ? hooks.m_Break : &BreakIntoDebugger;
}

void FrameStallBreaker::Start()
{
    if (m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = false;
    }
    m_Thread = std::thread([this] { ThreadMain(); });
}

void FrameStallBreaker::Stop()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_StopRequested = true;
    }
    m_Condition.notify_all();
    m_Thread.join();
}

void FrameStallBreaker::SignalFrameStart()
{
    if (!m_Thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_FrameSignalled = true;
    }
    m_Condition.notify_all();
}

void FrameStallBreaker::ClockAdvanced()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_ClockTicks;
    }
    m_Condition.notify_all();
}

void FrameStallBreaker::SetArmed(bool armed)
{
    {
        // Under the lock, so a thread about to wait for the arming cannot miss it.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Armed.store(armed, std::memory_order_relaxed);
    }
    m_Condition.notify_all();
}

uint64_t FrameStallBreaker::Now() const
{
    if (m_Clock)
        return m_Clock();
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool FrameStallBreaker::WaitForFrame(std::unique_lock<std::mutex>& lock)
{
    const uint32_t length = m_MinFrameLengthMs.load(std::memory_order_relaxed);
    // The deadline is fixed before the wait is counted as begun.
    const auto systemDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(length);
    const uint64_t deadline = m_Clock ? Now() + length : 0;
    m_FrameWaits.fetch_add(1, std::memory_order_release);
    if (!m_Clock)
    {
        m_Condition.wait_until(lock, systemDeadline, [this] { return m_FrameSignalled || m_StopRequested; });
    }
    else
    {
        while (!m_FrameSignalled && !m_StopRequested && Now() < deadline)
        {
            const uint64_t ticks = m_ClockTicks;
            m_Condition.wait(lock, [&] { return m_FrameSignalled || m_StopRequested || m_ClockTicks != ticks; });
        }
    }
    if (m_StopRequested)
        return false;
    if (m_FrameSignalled)
    {
        // An auto-reset event: one frame start releases one wait.
        m_FrameSignalled = false;
        return false;
    }
    return true;
}

void FrameStallBreaker::ThreadMain()
{
    Thread::SetCurrentThreadName("FrameStallBreaker");
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_StopRequested)
    {
        if (!m_Armed.load(std::memory_order_relaxed))
        {
            m_Condition.wait(lock, [this] { return m_StopRequested || m_Armed.load(std::memory_order_relaxed); });
            continue;
        }
        lock.unlock();
        HandleAssert("0\nThis is not implemented in Ostrin", k_Source, __LINE__, e_AssertSilent);
        lock.lock();
        if (!WaitForFrame(lock) || !m_BreakEnabled.load(std::memory_order_relaxed))
            continue;
        lock.unlock();
        if (m_Hooks.m_IsAttached())
            m_Hooks.m_Break();
        lock.lock();
        m_Armed.store(false, std::memory_order_relaxed);
    }
}

namespace linuxplatform
{
FrameStallBreaker& GetFrameStallBreaker()
{
    static FrameStallBreaker s_Breaker;
    return s_Breaker;
}

void StartFrameStallBreaker()
{
    GetFrameStallBreaker().Start();
}

void StopFrameStallBreaker()
{
    GetFrameStallBreaker().Stop();
}

void SignalFrameStart()
{
    GetFrameStallBreaker().SignalFrameStart();
}

std::vector<std::string> VTuneChatCommand(FrameStallBreaker& breaker, const std::vector<std::string>& arguments)
{
    if (!arguments.empty())
    {
        const std::string& mode = arguments[0];
        if (mode == "on")
        {
            breaker.Start();
            breaker.SetArmed(true);
        }
        else if (mode == "off")
        {
            breaker.Stop();
            breaker.SetArmed(false);
        }
        else
        {
            breaker.SetArmed(true);
        }
        breaker.SetBreakEnabled(true);
    }
    if (arguments.size() > 1)
    {
        // Leading digits count, as the developer typed them; a length that is not positive would
        // wait for ever and is ignored.
        const std::string& text = arguments[1];
        int32_t milliseconds = 0;
        std::from_chars(text.data(), text.data() + text.size(), milliseconds);
        if (milliseconds > 0)
            breaker.SetMinFrameLength(uint32_t(milliseconds));
    }
    if (arguments.size() > 2 && arguments[2] == "off")
        breaker.SetBreakEnabled(false);

    std::vector<std::string> replies;
    replies.push_back(breaker.IsArmed() ? "VTune on." : "VTune off.");
    replies.push_back(breaker.IsBreakEnabled() ? "Vexa breaking on." : "Vexa breaking off.");
    replies.push_back("VTune min frame length: " + std::to_string(breaker.GetMinFrameLength()));
    return replies;
}
} // namespace linuxplatform
