#pragma once
// What the platform offers in memory, filled once by the memory manager's initialisation
// (DetectPlatformMemory, which never allocates) and optionally overridden once from the command
// line. Queries of the process's current use keep no state and may run on any thread; each
// returns 0 (false) when the system call it relies on fails.

#include <cstdint>

struct PlatformMemoryInfo
{
    uint64_t totalPhysical; // bytes; 128 MiB when the system status cannot be read
    uint64_t totalVirtual;  // bytes of the process's user address space; 128 MiB likewise
    uint32_t pageSize;      // always 4096
    uint32_t allocationGranularity;
    bool runsOn64BitWindows; // here: the process has the large address space (true on x86-64)
};

// Fills the record from the system; called by the memory manager's initialisation.
void DetectPlatformMemory();
// Totals, page size and granularity are taken only when not 0; the flag always.
void ApplyMemoryPlatformSettings(const PlatformMemoryInfo& settings);
// The values of the command-line option "32bit": 2 GiB totals, page size 4096, granularity kept,
// flag cleared; logs "Emulating 32-bit OS restrictions". Only when the flag is set.
void ApplyEmulated32BitSettings();
const PlatformMemoryInfo& GetPlatformMemoryInfo();

uint64_t GetTotalPhysicalMemory();
uint64_t GetTotalVirtualMemory();
uint32_t GetPageSize();
uint32_t GetAllocationGranularity();
bool IsRunningOn64BitWindows();

uint64_t GetAvailableVirtualMemory();
// Total minus free user address space, saturated at 0xFFFFFFFF.
uint32_t GetUsedVirtualMemory();
// Size of the largest unmapped gap of the address space below the top of user space; its
// start through `baseOut` (written only when a range was found).
uint64_t GetLargestFreeAddressRange(uint64_t* baseOut);
uint64_t GetProcessPrivateBytes();
uint32_t GetProcessWorkingSet();
bool IsMemoryTight();
// Pure decision of IsMemoryTight for given figures.
bool IsMemoryTightFor(bool largeAddressSpace, uint64_t totalPhysical, uint64_t privateBytes);
bool ProtectMemoryReadOnly(void* address, uint64_t size);
bool ProtectMemoryReadWrite(void* address, uint64_t size);
