#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <sys/syscall.h>
#include <unistd.h>

uint32_t GetCurrentThreadId()
{
    // The kernel id never changes for a thread, so it is asked once per thread.
    thread_local uint32_t t_ThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    return t_ThreadId;
}

Mutex::Mutex()
{
    // Attribute objects are plain structs on glibc: no allocation here.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Section, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Section);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_Section);
    __atomic_store_n(&m_Owner, GetCurrentThreadId(), __ATOMIC_RELAXED);
    ++m_Depth;
}

bool Mutex::TryLock()
{
    if (pthread_mutex_trylock(&m_Section) != 0)
        return false;
    __atomic_store_n(&m_Owner, GetCurrentThreadId(), __ATOMIC_RELAXED);
    ++m_Depth;
    return true;
}

void Mutex::Unlock()
{
    // Only the holder's own id can be in m_Owner when it looks, so a thread that does not hold
    // the lock leaves both the bookkeeping and the lock alone.
    if (GetOwner() != GetCurrentThreadId())
        return;
    // The owner is cleared before the lock is released, so no other thread can have taken the
    // lock and written its own id that this store would then overwrite.
    if (--m_Depth == 0)
        __atomic_store_n(&m_Owner, 0u, __ATOMIC_RELAXED);
    pthread_mutex_unlock(&m_Section);
}

uint32_t Mutex::GetOwner() const
{
    return __atomic_load_n(&m_Owner, __ATOMIC_RELAXED);
}

ScopedLock::ScopedLock(Mutex* mutex) : m_Mutex(mutex), m_Locked(mutex != nullptr)
{
    if (m_Mutex)
        m_Mutex->Lock();
}

ScopedLock::~ScopedLock()
{
    Unlock();
}

void ScopedLock::Unlock()
{
    if (!m_Locked)
        return;
    m_Locked = false;
    m_Mutex->Unlock();
}

int Handle::Close()
{
    if (m_Handle < 0)
        return 0;
    const int fd = m_Handle;
    m_Handle = -1;
    return ::close(fd) == 0 ? 1 : 0;
}
