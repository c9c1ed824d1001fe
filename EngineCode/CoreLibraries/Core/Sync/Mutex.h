#pragma once
// The engine's lowest locks. A Mutex is recursive and remembers which thread holds it, so that
// diagnostics can name the holder without asking the kernel. Constructing one never allocates
// through the memory manager: the memory manager itself keeps its locks in static storage and
// builds them while it brings itself up inside the first allocation.

#include <cstdint>
#include <pthread.h>

// Kernel id of the calling thread (gettid), the value the log prints as TID and locks record.
uint32_t GetCurrentThreadId();

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Blocks; the holder may lock again and must unlock as often.
    void Lock();
    bool TryLock();
    // Clears the owner when the holder leaves its last nesting level.
    void Unlock();

    // Thread id of the holder, 0 when free. Diagnostics only: never decides locking.
    uint32_t GetOwner() const;

private:
    pthread_mutex_t m_Section;
    uint32_t m_Owner = 0; // written by the holder only; read racily for diagnostics
    int32_t m_Depth = 0;  // nesting level of the holder
};

// Locks in its constructor when given a mutex, unlocks in its destructor when still held.
class ScopedLock
{
public:
    explicit ScopedLock(Mutex* mutex);
    explicit ScopedLock(Mutex& mutex) : ScopedLock(&mutex) {}
    ~ScopedLock();
    void Unlock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex* m_Mutex;
    bool m_Locked;
};

// Owns one kernel handle (a file descriptor here); -1 when empty.
class Handle
{
public:
    Handle() = default;
    explicit Handle(int fd) : m_Handle(fd) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Non-zero when a handle was closed successfully; 0 when it was already empty.
    int Close();
    int Get() const { return m_Handle; }
    void Set(int fd) { m_Handle = fd; }

private:
    int m_Handle = -1;
};
