#include "EngineCode/CoreLibraries/Core/CoreTask/Thread.h"

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <pthread.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"

namespace
{
constexpr const char* k_UnnamedThread = "<unnamed thread>";
constexpr const char* k_RegistryUnnamed = "unnamed";
// The kernel keeps at most 15 bytes of a thread's name.
constexpr size_t k_OsThreadNameMax = 15;

// The calling thread's name as the caller gave it (the caller keeps the text alive).
thread_local const char* t_ThreadName = nullptr;

// Registry of named threads by kernel id. Names are copied into a set that only grows, so the
// pointers GetThreadName hands out stay valid even after the naming thread renames itself or
// its text goes away.
struct ThreadRegistry
{
    Mutex m_Lock;
    std::unordered_map<uint32_t, const char*> m_Names;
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
} // namespace

namespace Thread
{
const char* GetCurrentThreadName()
{
    return t_ThreadName != nullptr ? t_ThreadName : k_UnnamedThread;
}

void SetCurrentThreadName(const char* name)
{
    t_ThreadName = name;
    const uint32_t threadId = GetCurrentThreadId();
    {
        ThreadRegistry& registry = GetRegistry();
        ScopedLock lock(registry.m_Lock);
        const char* text = name != nullptr ? registry.m_NameTexts.insert(name).first->c_str() : k_RegistryUnnamed;
        registry.m_Names[threadId] = text;
    }
    if (name == nullptr)
        return;
    NameOsThread(name);
    MemoryEventLog::LogThreadName(threadId, name);
}

const char* GetThreadName(uint32_t threadId)
{
    ThreadRegistry& registry = GetRegistry();
    ScopedLock lock(registry.m_Lock);
    auto found = registry.m_Names.find(threadId);
    return found != registry.m_Names.end() ? found->second : k_UnnamedThread;
}
} // namespace Thread
