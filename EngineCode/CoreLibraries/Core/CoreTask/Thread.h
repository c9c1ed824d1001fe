#pragma once
// Threads of the engine. Every long-lived thread is a Thread (or derived from it): the object
// owns the OS thread, runs ThreadFn on it, and keeps the stop and wake protocol. The class also
// owns the process-wide registry of threads by kernel id (with each thread's full name), the
// per-thread name and master-thread flag, and the pacing calls SleepMs and Yield.
//
// Names: the OS keeps at most 15 bytes of a name (pthread_setname_np); the registry and the
// log keep the whole text. A thread's name is the caller's pointer (kept alive by the caller);
// the registry keeps its own copy.
//
// A master thread is a frame thread that must not block: SleepMs and Yield warn on it.
//
// Not available here: suspending and resuming single threads (POSIX has no such call).

#include "EngineCode/CoreLibraries/Core/CoreTask/Semaphore.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class Thread : public AutoResetEvent
{
public:
    enum Flags : uint32_t
    {
        e_Running = 0x1,
        e_StopRequested = 0x2,
        e_HasWakeEvent = 0x4,
    };

    Thread() = default;
    // Owners stop the thread first. Destroying a running thread is reported; the thread's
    // registry entry forgets the object and the thread entry no longer touches it.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts ThreadFn on a new thread; with `withWakeEvent` the thread first gets an auto-reset
    // wake event (the object's own event) that Stop and RequestStop signal. False when the
    // thread was started and not stopped yet, or when the OS refuses.
    bool Start(bool withWakeEvent);
    // Asks the body to stop, wakes it, joins it and returns its exit code; -1 when the thread
    // was never started (or was stopped already). Any thread; not the thread itself.
    int32_t Stop();
    // Asks the body to stop and wakes it without waiting. The wake event is closed, so a body
    // that waits on it afterwards returns from the wait at once.
    void RequestStop();
    // Lets the OS thread go without joining it (its resources are freed when it ends).
    void CloseHandle();

    // The stop check a body polls at the top of its loop.
    bool IsStopRequested() const { return (m_Flags.load(std::memory_order_acquire) & e_StopRequested) != 0; }
    bool IsRunning() const { return (m_Flags.load(std::memory_order_acquire) & e_Running) != 0; }
    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_acquire); }
    // Kernel id of the thread, written by the thread itself on entry; 0 before.
    uint32_t GetThreadId() const { return m_ThreadId.load(std::memory_order_acquire); }

    // Names the calling thread: thread-local name, registry, OS name (cut to 15 bytes), memory
    // event log and profiler. A null name marks the registry entry "unnamed".
    static void SetCurrentThreadName(const char* name);
    // The same, only when the calling thread has no name yet.
    static void SetCurrentThreadNameIfUnnamed(const char* name);
    // The calling thread's name, "<unnamed thread>" when it has none.
    static const char* GetCurrentThreadName();
    // Registered name of any thread: "unnamed" for a Thread that has not named itself,
    // "<unnamed thread>" for an id the registry does not know. The text stays valid for the
    // life of the process.
    static const char* GetThreadName(uint32_t threadId);

    // The calling thread's master-thread flag (false by default; the frame threads set it).
    static void SetMasterThread(bool isMaster);
    static bool IsMasterThread();

    // Sleep and time-slice yield; both log a CODEWARNING in category Main when called on a
    // master thread.
    static void SleepMs(uint32_t milliseconds);
    static void Yield();

protected:
    // The thread body; its result is the thread's exit code.
    virtual uint32_t ThreadFn() = 0;

private:
    static void* ThreadEntry(void* argument);

    std::atomic<uint32_t> m_Flags{0};
    // Serialises Start, Stop and CloseHandle, so that two stoppers never join the same thread.
    std::mutex m_HandleLock;
    pthread_t m_hThread{};
    bool m_HasHandle = false;
    std::atomic<uint32_t> m_ThreadId{0};
};

// Sleeps without the master-thread check.
void SleepUnchecked(uint32_t milliseconds);
// Stores `value` in the thread-local slot `slotIndex` (a pthread key); true on success.
bool SetThreadLocalValue(uint32_t slotIndex, void* value);
// Ends the process at once with `exitCode`, running no exit handlers.
[[noreturn]] void TerminateCurrentProcess(int32_t exitCode);
