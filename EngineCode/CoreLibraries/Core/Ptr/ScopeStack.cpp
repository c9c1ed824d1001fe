#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <mutex>
#include <set>
#include <string>

namespace
{
// The innermost open scope of each thread. Push and pop only touch this pointer and the
// caller's entry, so they never lock or allocate.
thread_local ScopeStackEntry* t_Innermost = nullptr;

// Every distinct path text ever produced. Elements are never removed, so pointers to their
// characters stay valid for the life of the process. Built on first use (static storage is
// zeroed, so the holders are valid before any constructor runs).
StaticPtr<std::set<std::string>> g_PathSet;
StaticPtr<Mutex> g_PathLock;
std::once_flag g_PathStateOnce;

void ConstructPathState()
{
    std::call_once(g_PathStateOnce,
                   []
                   {
                       g_PathLock.Construct();
                       g_PathSet.Construct();
                   });
}
} // namespace

void ScopeStackEntry::Push(int32_t code, const char* name, const char* file, int32_t line)
{
    m_Name = name;
    m_File = file;
    m_Line = line;
    m_Code = code;
    m_CachedPath = nullptr;
    m_Outer = t_Innermost;
    t_Innermost = this;
}

void ScopeStackEntry::Pop()
{
    t_Innermost = m_Outer;
}

const char* ScopeStackEntry::GetCurrentPath()
{
    ScopeStackEntry* innermost = t_Innermost;
    if (innermost == nullptr)
        return "";
    if (innermost->m_CachedPath != nullptr)
        return innermost->m_CachedPath;

    std::string path;
    for (const ScopeStackEntry* entry = innermost; entry != nullptr; entry = entry->m_Outer)
    {
        if (entry != innermost)
            path += " <- ";
        if (entry->m_Name != nullptr)
            path += entry->m_Name;
    }

    ConstructPathState();
    ScopedLock lock(g_PathLock.Get());
    innermost->m_CachedPath = g_PathSet.Get().insert(std::move(path)).first->c_str();
    return innermost->m_CachedPath;
}

int32_t ScopeStackEntry::GetCurrentFlag()
{
    return t_Innermost != nullptr ? t_Innermost->m_Code : 0;
}

void ScopeStackEntry::GetCurrentCodePath(char* buffer, uint32_t length)
{
    if (buffer == nullptr)
        return;
    uint32_t written = 0;
    for (const ScopeStackEntry* entry = t_Innermost; entry != nullptr && written < length; entry = entry->m_Outer)
        buffer[written++] = static_cast<char>(entry->m_Code & 0xFF);
    buffer[written] = '\0';
}
