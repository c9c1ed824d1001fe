#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace
{
constexpr uint64_t k_DefaultTotal = 134217728; // 128 MiB
// Top of the x86-64 user address space (47 bits, less the guard page).
constexpr uint64_t k_UserSpaceTop = 0x00007FFFFFFFF000ull;

PlatformMemoryInfo g_PlatformMemory;

// Reads the value of "Key:" in kB from /proc/self/status into bytes; false when absent. Uses
// only the stack: it may run inside the memory manager's initialisation.
bool ReadStatusBytes(const char* key, uint64_t& bytes)
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    size_t length = 0;
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer + length, sizeof(buffer) - 1 - length);
        if (n <= 0)
            break;
        length += size_t(n);
        if (length == sizeof(buffer) - 1)
            break;
    }
    ::close(fd);
    buffer[length] = '\0';
    const size_t keyLength = std::strlen(key);
    for (const char* line = buffer; line != nullptr && *line != '\0';)
    {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':')
        {
            const char* p = line + keyLength + 1;
            while (*p == ' ' || *p == '\t')
                ++p;
            uint64_t value = 0;
            bool any = false;
            while (*p >= '0' && *p <= '9')
            {
                value = value * 10 + uint64_t(*p - '0');
                ++p;
                any = true;
            }
            if (!any)
                return false;
            bytes = value * 1024;
            return true;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr)
            ++line;
    }
    return false;
}

uint64_t ParseHex(const char*& p)
{
    uint64_t value = 0;
    for (;; ++p)
    {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            return value;
    }
}
} // namespace

void DetectPlatformMemory()
{
    PlatformMemoryInfo info{k_DefaultTotal, k_DefaultTotal, 4096, 4096, true};
    struct sysinfo system;
    if (sysinfo(&system) == 0)
    {
        info.totalPhysical = uint64_t(system.totalram) * system.mem_unit;
        info.totalVirtual = k_UserSpaceTop;
        struct rlimit limit;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < k_UserSpaceTop)
            info.totalVirtual = limit.rlim_cur;
    }
    const long granularity = sysconf(_SC_PAGESIZE);
    if (granularity > 0)
        info.allocationGranularity = uint32_t(granularity);
    g_PlatformMemory = info;
}

void ApplyMemoryPlatformSettings(const PlatformMemoryInfo& settings)
{
    if (settings.totalPhysical != 0)
        g_PlatformMemory.totalPhysical = settings.totalPhysical;
    if (settings.totalVirtual != 0)
        g_PlatformMemory.totalVirtual = settings.totalVirtual;
    if (settings.pageSize != 0)
        g_PlatformMemory.pageSize = settings.pageSize;
    if (settings.allocationGranularity != 0)
        g_PlatformMemory.allocationGranularity = settings.allocationGranularity;
    g_PlatformMemory.runsOn64BitWindows = settings.runsOn64BitWindows;
}

void ApplyEmulated32BitSettings()
{
    if (!g_PlatformMemory.runsOn64BitWindows)
        return;
    dbPrintf(dbIMPORTANT, CodeName::MemoryManager, "Emulating 32-bit OS restrictions");
    ApplyMemoryPlatformSettings(PlatformMemoryInfo{2147483648ull, 2147483648ull, 4096, 0, false});
}

const PlatformMemoryInfo& GetPlatformMemoryInfo() { return g_PlatformMemory; }
uint64_t GetTotalPhysicalMemory() { return g_PlatformMemory.totalPhysical; }
uint64_t GetTotalVirtualMemory() { return g_PlatformMemory.totalVirtual; }
uint32_t GetPageSize() { return g_PlatformMemory.pageSize; }
uint32_t GetAllocationGranularity() { return g_PlatformMemory.allocationGranularity; }
bool IsRunningOn64BitWindows() { return g_PlatformMemory.runsOn64BitWindows; }

uint64_t GetAvailableVirtualMemory()
{
    uint64_t used = 0;
    if (!ReadStatusBytes("VmSize", used))
        return 0;
    const uint64_t total = GetTotalVirtualMemory();
    return total > used ? total - used : 0;
}

uint32_t GetUsedVirtualMemory()
{
    uint64_t used = 0;
    if (!ReadStatusBytes("VmSize", used))
        return 0;
    return used > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(used);
}

uint64_t GetLargestFreeAddressRange(uint64_t* baseOut)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    uint64_t largest = 0;
    uint64_t largestBase = 0;
    uint64_t previousEnd = 0;
    char buffer[4096];
    size_t length = 0;
    bool done = false;
    while (!done)
    {
        const ssize_t n = ::read(fd, buffer + length, sizeof(buffer) - 1 - length);
        if (n <= 0)
            break;
        length += size_t(n);
        buffer[length] = '\0';
        char* line = buffer;
        for (char* newline = std::strchr(line, '\n'); newline != nullptr; newline = std::strchr(line, '\n'))
        {
            *newline = '\0';
            const char* p = line;
            const uint64_t start = ParseHex(p);
            const uint64_t end = *p == '-' ? ParseHex(++p) : start;
            line = newline + 1;
            if (start >= k_UserSpaceTop)
            {
                done = true;
                break;
            }
            if (start > previousEnd && start - previousEnd > largest)
            {
                largest = start - previousEnd;
                largestBase = previousEnd;
            }
            if (end > previousEnd)
                previousEnd = end;
        }
        // Keep the unfinished line for the next read.
        length = size_t(buffer + length - line);
        std::memmove(buffer, line, length);
        if (length == sizeof(buffer) - 1)
            break; // a line longer than the buffer: stop at the first error
    }
    ::close(fd);
    if (previousEnd < k_UserSpaceTop && k_UserSpaceTop - previousEnd > largest)
    {
        largest = k_UserSpaceTop - previousEnd;
        largestBase = previousEnd;
    }
    if (largest != 0 && baseOut != nullptr)
        *baseOut = largestBase;
    return largest;
}

uint64_t GetProcessPrivateBytes()
{
    uint64_t anonymous = 0;
    if (!ReadStatusBytes("RssAnon", anonymous))
        return 0;
    uint64_t swapped = 0;
    ReadStatusBytes("VmSwap", swapped);
    return anonymous + swapped;
}

uint32_t GetProcessWorkingSet()
{
    uint64_t resident = 0;
    if (!ReadStatusBytes("VmRSS", resident))
        return 0;
    return resident > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(resident);
}

bool IsMemoryTightFor(bool largeAddressSpace, uint64_t totalPhysical, uint64_t privateBytes)
{
    return !(largeAddressSpace && totalPhysical > 2147483648ull && privateBytes < 2684354560ull);
}

bool IsMemoryTight()
{
    return IsMemoryTightFor(IsRunningOn64BitWindows(), GetTotalPhysicalMemory(), GetProcessPrivateBytes());
}

namespace
{
bool Protect(void* address, uint64_t size, int protection)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(address)) / page * page;
    const uint64_t end = uint64_t(reinterpret_cast<uintptr_t>(address)) + size;
    return mprotect(reinterpret_cast<void*>(uintptr_t(start)), size_t(end - start), protection) == 0;
}
} // namespace

bool ProtectMemoryReadOnly(void* address, uint64_t size) { return Protect(address, size, PROT_READ); }
bool ProtectMemoryReadWrite(void* address, uint64_t size) { return Protect(address, size, PROT_READ | PROT_WRITE); }
