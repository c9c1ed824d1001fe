#pragma once
// The two sleep-and-wake primitives of the engine's threads: a counting semaphore and an
// auto-reset event. Both are private to the process, unnamed and not copyable; neither exists
// until Create is called, and every operation on a missing one has a defined answer.
//
// Threads: every operation may be called from any thread. AutoResetEvent::Close may race with
// a thread that is waiting on the same event: the waiter wakes (Close signals once more) and
// the event's state lives until the last waiter has left. Semaphore::Close must not race with
// a waiter; its owners close it only after the threads using it have been joined.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class Semaphore
{
public:
    static constexpr int32_t k_MaxCount = 0x7FFFFFFF;

    Semaphore() = default;
    ~Semaphore() { Close(); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // False, keeping the existing semaphore and its count, when one exists already.
    bool Create(int32_t initialCount);
    // Blocks until a count can be taken. Reported when there is no semaphore.
    void Wait();
    // Takes a count when one is there; never blocks. False (reported) without a semaphore.
    bool TryWait();
    // Gives one count back; reported (and ignored) at the maximum count or without a semaphore.
    void Release();
    void Close();
    bool IsCreated() const { return m_hSemaphore != nullptr; }

private:
    // Only blocked waiters sleep, on m_hSemaphore's condition: the count lives in m_Count,
    // which goes below zero by the number of waiters. TryWait and a Release without waiters are
    // then one atomic operation each, with no system call (the job manager does both per job).
    // A Release that finds a waiter hands it one wake-up under the lock. (The standard library's
    // counting semaphore of this tool chain can leave a waiter asleep while counts are there
    // when several threads block on it at once, so it is not used.)
    struct Sleepers
    {
        std::mutex m_Lock;
        std::condition_variable m_Condition;
        int32_t m_WakeUps = 0; // handed out by Release, not yet taken by a waiter
    };
    std::unique_ptr<Sleepers> m_hSemaphore;
    std::atomic<int32_t> m_Count{0};
};

class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    // Closes the event (signalling it once more).
    ~AutoResetEvent() { Close(); }
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Creates the event; with `manualReset` a signal stays until Reset, otherwise one waiter
    // consumes it. An existing event is closed and replaced. Always true here.
    bool Create(bool initialState, bool manualReset);
    // False when there is no event.
    bool Set();
    // Clears the signal; nothing without an event.
    void Reset();
    // True only when the event was signalled within `milliseconds`; false on time-out and at
    // once when there is no event.
    bool Wait(uint32_t milliseconds);
    // Signals once more (so that a waiter wakes), then drops the event.
    void Close();
    bool IsCreated() const;

private:
    struct State
    {
        std::mutex m_Lock;
        std::condition_variable m_Condition;
        bool m_Signalled = false;
        bool m_ManualReset = false;
    };
    std::shared_ptr<State> GetState() const;

    // Guards only the pointer; waiters keep their own reference to the state while they wait.
    mutable std::mutex m_HandleLock;
    std::shared_ptr<State> m_hEvent;
};
