#pragma once
// Memory diagnostics: the heap report ("Heaps"), the two dump files of the memory tracer (which
// this client does not have), the process's memory figures and per-code-name allocation counts
// (not kept in this client: always 0).
//
// Linux has no enumerable Win32 heaps. The heap list holds the C library's heap first, named
// "Process Heap", with the figures glibc's mallinfo2 gives (total = arena + mapped bytes,
// committed = bytes in use, largest free = the releasable top chunk, free blocks = free chunks;
// glibc counts no busy blocks and no largest busy block, so those read 0), then one record per
// heap allocator of the memory manager with its bytes in use (committed and total). The "handle"
// of a record is its position in the list: nothing pointer-sized goes into the file.
//
// Report files are written with MakeDatedFileName names in the current folder. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace CoreProfile
{
struct HeapInfo
{
    uint64_t handle;
    char name[32];
    uint32_t total;
    uint32_t committed;
    uint32_t largestFree;
    uint32_t largestBusy;
    uint32_t freeBlocks;
    uint32_t busyBlocks;
};

struct CodeNameAllocationStats
{
    uint32_t count;
    uint32_t bytes;
    uint32_t peak;
};

// Fills the list (emptied first).
void CollectHeapInfo(std::vector<HeapInfo>& o_Heaps);
// The "Heaps" report; the file name is given back before the file is opened. False when the
// file cannot be opened.
bool WriteHeapReport(std::string& o_FileName);
// The heap report's text for the given records.
std::string FormatHeapReport(const std::vector<HeapInfo>& heaps);
// "CodeNameDump" and "MemorySnapshot": the single line "Memory tracer is disabled.\n".
bool WriteCodeNameDump(std::string& o_FileName);
bool WriteMemorySnapshot(std::string& o_FileName);
// High 32 bits: resident set size; low 32 bits: virtual address space in use (both from
// /proc/self/statm, saturated at 4 GiB - 1; 0 when it cannot be read).
uint64_t GetProcessMemoryUsage();
CodeNameAllocationStats GetCodeNameAllocationStats(uint8_t codeName);
} // namespace CoreProfile
