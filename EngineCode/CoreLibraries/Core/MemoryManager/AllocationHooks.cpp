#include "EngineCode/CoreLibraries/Core/MemoryManager/AllocationHooks.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PAVO_SYSTEM_ALLOCATOR)
#define PAVO_ALLOCATION_HOOKS_INTERPOSE 0
#else
#define PAVO_ALLOCATION_HOOKS_INTERPOSE 1
#endif

namespace
{
std::atomic<bool> g_HooksOn{false};
// Serialises enabling and disabling.
std::mutex g_ControlLock;
thread_local int32_t tl_HookDepth = 0;

struct HeapRecord
{
    uintptr_t m_Creator = 0;
    char m_Name[64] = {};
    bool m_NameResolved = false;
};

std::mutex g_RegistryLock;
std::unordered_map<uintptr_t, HeapRecord>& Registry()
{
    static std::unordered_map<uintptr_t, HeapRecord> s_Registry;
    return s_Registry;
}
} // namespace

void RaiseHookDepth() { ++tl_HookDepth; }
void LowerHookDepth() { --tl_HookDepth; }
int32_t GetHookDepth() { return tl_HookDepth; }

#if PAVO_ALLOCATION_HOOKS_INTERPOSE
// The interposed entries. They never allocate and never change errno beyond what the kernel
// call sets, so they are safe wherever mmap is.
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) noexcept
{
    ++tl_HookDepth;
    const long result = syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    void* const mapped = result == -1 ? MAP_FAILED : reinterpret_cast<void*>(result);
    if (tl_HookDepth == 1 && g_HooksOn.load(std::memory_order_relaxed) && mapped != MAP_FAILED &&
        (flags & MAP_ANONYMOUS) != 0)
    {
        // Sizes are counted in whole pages of the granularity the system hands out.
        uint64_t granularity = GetAllocationGranularity();
        if (granularity == 0) // before the memory manager has read the platform's figures
            granularity = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const uint64_t rounded = (static_cast<uint64_t>(length) + granularity - 1) / granularity * granularity;
        MemoryEventLog::LogAlloc(mapped, nullptr, static_cast<uint32_t>(rounded), e_MemoryEventVirtualRange);
    }
    --tl_HookDepth;
    return mapped;
}

extern "C" int munmap(void* address, size_t length) noexcept
{
    ++tl_HookDepth;
    const int result = static_cast<int>(syscall(SYS_munmap, address, length));
    if (tl_HookDepth == 1 && g_HooksOn.load(std::memory_order_relaxed) && result == 0 && address != nullptr)
        MemoryEventLog::LogFree(address, nullptr, e_MemoryEventVirtualRange);
    --tl_HookDepth;
    return result;
}
#endif

namespace AllocationHooks
{
bool Install()
{
    // Nothing may be recorded while the hooks are being placed.
    RaiseHookDepth();
    const bool placed = PAVO_ALLOCATION_HOOKS_INTERPOSE != 0;
    if (placed)
        g_HooksOn.store(true, std::memory_order_release);
    LowerHookDepth();
    return placed;
}

void Remove() { g_HooksOn.store(false, std::memory_order_release); }
} // namespace AllocationHooks

void EnableAllocationHooks()
{
    std::lock_guard<std::mutex> lock(g_ControlLock);
    if (g_HooksOn.load(std::memory_order_acquire))
        return;
    if (!AllocationHooks::Install())
        AllocationHooks::Remove();
}

void DisableAllocationHooks()
{
    std::lock_guard<std::mutex> lock(g_ControlLock);
    if (g_HooksOn.load(std::memory_order_acquire))
        AllocationHooks::Remove();
}

bool AreAllocationHooksEnabled() { return g_HooksOn.load(std::memory_order_acquire); }

void RegisterHeap(uintptr_t heap, uintptr_t creator)
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    auto found = Registry().find(heap);
    if (found != Registry().end() && found->second.m_Creator == creator)
        return;
    HeapRecord& record = Registry()[heap];
    record = HeapRecord{};
    record.m_Creator = creator;
}

void UnregisterHeap(uintptr_t heap)
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    Registry().erase(heap);
}

const char* GetHeapName(uintptr_t heap)
{
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    auto found = Registry().find(heap);
    if (found == Registry().end())
        return nullptr;
    HeapRecord& record = found->second;
    if (!record.m_NameResolved)
    {
        Dl_info info{};
        char path[4096] = {};
        if (record.m_Creator != 0 && dladdr(reinterpret_cast<void*>(record.m_Creator), &info) != 0 &&
            info.dli_fname != nullptr && info.dli_fname[0] != '\0')
        {
            std::strncpy(path, info.dli_fname, sizeof(path) - 1);
        }
        else
        {
            const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
            path[length > 0 ? length : 0] = '\0';
        }
        const char* slash = std::strrchr(path, '/');
        const char* fileName = slash != nullptr ? slash + 1 : path;
        const size_t length = strnlen(fileName, sizeof(record.m_Name) - 1);
        std::memcpy(record.m_Name, fileName, length);
        record.m_Name[length] = '\0';
        record.m_NameResolved = true;
    }
    return record.m_Name;
}
