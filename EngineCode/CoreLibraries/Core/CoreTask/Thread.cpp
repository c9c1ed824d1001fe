#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"
#include "EngineCode/CoreLibraries/CoreProfile/PerformanceAnalyzer.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <unordered_map>

namespace
{
constexpr const char* k_ThreadFile = "EngineCode/CoreLibraries/Core/CoreTask/Thread";
constexpr const char* k_UnnamedThread = "<unnamed thread>";
constexpr const char* k_RegistryUnnamed = "unnamed";
// The kernel keeps at most 15 bytes of a thread's name.
constexpr size_t k_OsThreadNameMax = 15;

// The calling thread's name as the caller gave it (the caller keeps the text alive).
thread_local const char* t_ThreadName = nullptr;
thread_local bool t_IsMasterThread = false;

struct ThreadMetadata
{
    Thread* m_Thread = nullptr; // null for threads not started through Thread
    const char* m_Name = k_RegistryUnnamed;
};

// Registry of threads by kernel id. Names are copied into a set that only grows, so the
// pointers GetThreadName hands out stay valid even after the naming thread renames itself or
// its text goes away. Entries of Thread objects live while the body runs; entries of threads
// that only named themselves stay until the process ends.
struct ThreadRegistry
{
    Mutex m_Lock;
    std::unordered_map<uint32_t, ThreadMetadata> m_Threads;
    std::set<std::string> m_NameTexts;
};

ThreadRegistry& GetRegistry()
{
    // Leaked on purpose: threads may name themselves while static destructors run.
    static ThreadRegistry* s_Registry = new ThreadRegistry();
    return *s_Registry;
}

void NameOsThread(const char* name)
{
    char shortName[k_OsThreadNameMax + 1];
    std::strncpy(shortName, name, k_OsThreadNameMax);
    shortName[k_OsThreadNameMax] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

void SleepFor(uint32_t milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

void WarnOnMasterThread(const char* function, const char* argument)
{
    if (!t_IsMasterThread || !dbShouldOutput(dbCODEWARNING, CodeName::Main))
        return;
    std::string text = function;
    text += "(";
    text += argument;
    text += ") is called on a master thread.";
    dbPrintf(dbCODEWARNING, CodeName::Main, "%s", text.c_str());
}
} // namespace

Thread::~Thread()
{
    std::lock_guard<std::mutex> handleLock(m_HandleLock);
    if (!m_HasHandle)
        return;
    bool stillRunning = false;
    char message[512];
    {
        ThreadRegistry& registry = GetRegistry();
        ScopedLock lock(registry.m_Lock);
        const uint32_t threadId = m_ThreadId.load(std::memory_order_acquire);
        auto found = registry.m_Threads.find(threadId);
        if (threadId != 0 && found != registry.m_Threads.end() && found->second.m_Thread == this)
        {
            stillRunning = true;
            std::snprintf(message, sizeof(message),
                          "false\nThread %p (%s) is still running on destruction of Thread object. This will cause "
                          "memory corruption.\n",
                          reinterpret_cast<void*>(static_cast<uintptr_t>(threadId)), found->second.m_Name);
            // The thread entry sees that the object is gone and leaves it alone when the body ends.
            found->second.m_Thread = nullptr;
        }
    }
    if (stillRunning)
        HandleAssert(message, k_ThreadFile, __LINE__, e_AssertSilent);
    pthread_detach(m_hThread);
    m_HasHandle = false;
}

bool Thread::Start(bool withWakeEvent)
{
    std::lock_guard<std::mutex> handleLock(m_HandleLock);
    if (m_HasHandle)
        return false;
    uint32_t flags = e_Running;
    if (withWakeEvent && AutoResetEvent::Create(false, false))
        flags |= e_HasWakeEvent;
    m_Flags.fetch_or(flags, std::memory_order_acq_rel);
    if (pthread_create(&m_hThread, nullptr, &Thread::ThreadEntry, this) != 0)
    {
        m_Flags.fetch_and(~static_cast<uint32_t>(e_Running | e_StopRequested), std::memory_order_acq_rel);
        return false;
    }
    m_HasHandle = true;
    return true;
}

int32_t Thread::Stop()
{
    std::lock_guard<std::mutex> handleLock(m_HandleLock);
    if (!m_HasHandle)
        return -1;
    m_Flags.fetch_or(e_StopRequested, std::memory_order_acq_rel);
    if (m_Flags.load(std::memory_order_acquire) & e_HasWakeEvent)
        AutoResetEvent::Set();
    void* result = nullptr;
    int32_t exitCode = -1;
    if (pthread_join(m_hThread, &result) == 0)
    {
        exitCode = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result)));
    }
    else
    {
        HandleAssert("success", k_ThreadFile, 131, e_AssertSilent);
        pthread_detach(m_hThread);
    }
    m_HasHandle = false;
    // A body that had ended before the request never saw it; the bit must not outlive the
    // thread, or a restarted body would stop at once.
    m_Flags.fetch_and(~static_cast<uint32_t>(e_StopRequested), std::memory_order_acq_rel);
    // Whoever clears the bit closes the event, so it is signalled and closed once.
    if (m_Flags.fetch_and(~static_cast<uint32_t>(e_HasWakeEvent), std::memory_order_acq_rel) & e_HasWakeEvent)
        AutoResetEvent::Close();
    return exitCode;
}

void Thread::RequestStop()
{
    // No handle lock here: a body may ask itself to stop while its owner is inside Stop.
    if (!(m_Flags.load(std::memory_order_acquire) & e_Running))
        return;
    m_Flags.fetch_or(e_StopRequested, std::memory_order_acq_rel);
    if (m_Flags.fetch_and(~static_cast<uint32_t>(e_HasWakeEvent), std::memory_order_acq_rel) & e_HasWakeEvent)
        AutoResetEvent::Close();
}

void Thread::CloseHandle()
{
    std::lock_guard<std::mutex> handleLock(m_HandleLock);
    if (!m_HasHandle)
        return;
    pthread_detach(m_hThread);
    m_HasHandle = false;
}

void* Thread::ThreadEntry(void* argument)
{
    Thread* self = static_cast<Thread*>(argument);
    const uint32_t threadId = GetCurrentThreadId();
    ThreadRegistry& registry = GetRegistry();
    {
        ScopedLock lock(registry.m_Lock);
        ThreadMetadata& metadata = registry.m_Threads[threadId];
        metadata.m_Thread = self;
        self->m_ThreadId.store(threadId, std::memory_order_release);
    }

    const uint32_t result = self->ThreadFn();

    bool missing = false;
    {
        ScopedLock lock(registry.m_Lock);
        auto metadata = registry.m_Threads.find(threadId);
        missing = metadata == registry.m_Threads.end();
        // The owner's destructor clears the object pointer under this lock when it gives the
        // object up while the body runs; then the object must not be touched any more.
        const bool objectAlive = !missing && metadata->second.m_Thread == self;
        if (!missing)
            registry.m_Threads.erase(metadata);
        if (objectAlive)
            self->m_Flags.fetch_and(~static_cast<uint32_t>(e_Running | e_StopRequested), std::memory_order_acq_rel);
    }
    if (missing)
        HandleAssert("metadata != s_cThreads.end()", k_ThreadFile, __LINE__, e_AssertSilent);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

const char* Thread::GetCurrentThreadName()
{
    return t_ThreadName != nullptr ? t_ThreadName : k_UnnamedThread;
}

void Thread::SetCurrentThreadName(const char* name)
{
    t_ThreadName = name;
    const uint32_t threadId = GetCurrentThreadId();
    {
        ThreadRegistry& registry = GetRegistry();
        ScopedLock lock(registry.m_Lock);
        const char* text = name != nullptr ? registry.m_NameTexts.insert(name).first->c_str() : k_RegistryUnnamed;
        registry.m_Threads[threadId].m_Name = text;
    }
    if (name == nullptr)
        return;
    // The OS name is what debuggers, top and /proc show.
    NameOsThread(name);
    MemoryEventLog::LogThreadName(threadId, name);
    PerformanceAnalyzer::RegisterThreadName(name);
}

void Thread::SetCurrentThreadNameIfUnnamed(const char* name)
{
    if (t_ThreadName == nullptr)
        SetCurrentThreadName(name);
}

const char* Thread::GetThreadName(uint32_t threadId)
{
    ThreadRegistry& registry = GetRegistry();
    ScopedLock lock(registry.m_Lock);
    auto found = registry.m_Threads.find(threadId);
    return found != registry.m_Threads.end() ? found->second.m_Name : k_UnnamedThread;
}

void Thread::SetMasterThread(bool isMaster)
{
    t_IsMasterThread = isMaster;
}

bool Thread::IsMasterThread()
{
    return t_IsMasterThread;
}

void Thread::SleepMs(uint32_t milliseconds)
{
    if (t_IsMasterThread)
    {
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%u", milliseconds);
        WarnOnMasterThread("Thread::SleepMs", digits);
    }
    SleepFor(milliseconds);
}

void Thread::Yield()
{
    WarnOnMasterThread("Thread::Yield", "");
    sched_yield();
}

void SleepUnchecked(uint32_t milliseconds)
{
    SleepFor(milliseconds);
}

bool SetThreadLocalValue(uint32_t slotIndex, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(slotIndex), value) == 0;
}

void TerminateCurrentProcess(int32_t exitCode)
{
    // No stdio flush and no exit handlers: the caller may have crashed while holding their locks.
    _exit(exitCode);
}
