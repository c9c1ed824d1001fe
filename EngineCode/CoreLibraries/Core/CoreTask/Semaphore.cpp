#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <chrono>

namespace
{
constexpr const char* k_SemaphoreFile = "EngineCode/CoreLibraries/Core/CoreTask/Semaphore";
}

bool Semaphore::Create(int32_t initialCount)
{
    if (m_hSemaphore)
        return false;
    if (initialCount < 0)
        initialCount = 0;
    m_Count.store(initialCount, std::memory_order_relaxed);
    m_hSemaphore = std::make_unique<Sleepers>();
    return true;
}

void Semaphore::Wait()
{
    if (!m_hSemaphore)
    {
        HandleAssert("m_hSemaphore", k_SemaphoreFile, 44, e_AssertSilent);
        return;
    }
    // A count was there: taken. Otherwise this thread is a waiter until a release hands it one.
    if (m_Count.fetch_sub(1, std::memory_order_acquire) > 0)
        return;
    Sleepers& sleepers = *m_hSemaphore;
    std::unique_lock<std::mutex> lock(sleepers.m_Lock);
    sleepers.m_Condition.wait(lock, [&sleepers] { return sleepers.m_WakeUps > 0; });
    --sleepers.m_WakeUps;
}

bool Semaphore::TryWait()
{
    if (!m_hSemaphore)
    {
        HandleAssert("m_hSemaphore", k_SemaphoreFile, 57, e_AssertSilent);
        return false;
    }
    int32_t count = m_Count.load(std::memory_order_relaxed);
    while (count > 0)
    {
        if (m_Count.compare_exchange_weak(count, count - 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

void Semaphore::Release()
{
    if (!m_hSemaphore)
    {
        HandleAssert("m_hSemaphore", k_SemaphoreFile, 37, e_AssertSilent);
        return;
    }
    int32_t count = m_Count.load(std::memory_order_relaxed);
    do
    {
        if (count >= k_MaxCount)
        {
            HandleAssert("success", k_SemaphoreFile, 39, e_AssertSilent);
            return;
        }
    } while (!m_Count.compare_exchange_weak(count, count + 1, std::memory_order_release, std::memory_order_relaxed));
    // The count was below zero: a waiter sleeps on the system semaphore and gets this count.
    if (count < 0)
    {
        Sleepers& sleepers = *m_hSemaphore;
        {
            std::lock_guard<std::mutex> lock(sleepers.m_Lock);
            ++sleepers.m_WakeUps;
        }
        sleepers.m_Condition.notify_one();
    }
}

void Semaphore::Close()
{
    m_hSemaphore.reset();
    m_Count.store(0, std::memory_order_relaxed);
}

bool AutoResetEvent::Create(bool initialState, bool manualReset)
{
    auto state = std::make_shared<State>();
    state->m_Signalled = initialState;
    state->m_ManualReset = manualReset;
    std::shared_ptr<State> previous;
    {
        std::lock_guard<std::mutex> lock(m_HandleLock);
        previous = std::move(m_hEvent);
        m_hEvent = std::move(state);
    }
    if (previous)
    {
        // Waiters on the replaced event must not sleep on for ever.
        std::lock_guard<std::mutex> lock(previous->m_Lock);
        previous->m_Signalled = true;
        previous->m_Condition.notify_all();
    }
    return true;
}

std::shared_ptr<AutoResetEvent::State> AutoResetEvent::GetState() const
{
    std::lock_guard<std::mutex> lock(m_HandleLock);
    return m_hEvent;
}

bool AutoResetEvent::IsCreated() const
{
    std::lock_guard<std::mutex> lock(m_HandleLock);
    return m_hEvent != nullptr;
}

bool AutoResetEvent::Set()
{
    std::shared_ptr<State> state = GetState();
    if (!state)
        return false;
    {
        std::lock_guard<std::mutex> lock(state->m_Lock);
        state->m_Signalled = true;
    }
    if (state->m_ManualReset)
        state->m_Condition.notify_all();
    else
        state->m_Condition.notify_one();
    return true;
}

void AutoResetEvent::Reset()
{
    std::shared_ptr<State> state = GetState();
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(state->m_Lock);
    state->m_Signalled = false;
}

bool AutoResetEvent::Wait(uint32_t milliseconds)
{
    std::shared_ptr<State> state = GetState();
    if (!state)
        return false;
    std::unique_lock<std::mutex> lock(state->m_Lock);
    const bool signalled = state->m_Condition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                                       [&state] { return state->m_Signalled; });
    if (signalled && !state->m_ManualReset)
        state->m_Signalled = false;
    return signalled;
}

void AutoResetEvent::Close()
{
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(m_HandleLock);
        state = std::move(m_hEvent);
        m_hEvent.reset();
    }
    if (!state)
        return;
    // The last signal wakes a thread that is still waiting on the event being closed.
    std::lock_guard<std::mutex> lock(state->m_Lock);
    state->m_Signalled = true;
    state->m_Condition.notify_all();
}
