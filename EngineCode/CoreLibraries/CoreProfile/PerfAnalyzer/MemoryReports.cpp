#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/MemoryReports.h"

#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/HeapAllocator.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t k_ReportOpenFlags = 0x2600; // write, truncate, literal path

uint32_t Saturate(uint64_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

void SetName(CoreProfile::HeapInfo& heap, const char* name)
{
    std::snprintf(heap.name, sizeof(heap.name), "%s", name != nullptr ? name : "");
}

bool WriteReport(const char* prefix, const std::string& text, std::string& o_FileName)
{
    o_FileName = MakeDatedFileName(prefix);
    IOFile file;
    if (!file.Open(o_FileName.c_str(), k_ReportOpenFlags))
        return false;
    file.WriteStringRaw(text, false);
    file.Close();
    return true;
}
} // namespace

namespace CoreProfile
{
void CollectHeapInfo(std::vector<HeapInfo>& o_Heaps)
{
    o_Heaps.clear();
    const struct mallinfo2 info = mallinfo2();
    HeapInfo process{};
    process.handle = 0;
    SetName(process, "Process Heap");
    process.total = Saturate(uint64_t(info.arena) + info.hblkhd);
    process.committed = Saturate(uint64_t(info.uordblks) + info.hblkhd);
    process.largestFree = Saturate(info.keepcost);
    process.freeBlocks = Saturate(uint64_t(info.ordblks) + info.smblks);
    o_Heaps.push_back(process);

    ScopedLock lock(CoreMemoryManager::GetLock());
    const uint32_t count = CoreMemoryManager::GetHeapAllocatorCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const HeapAllocator* allocator = CoreMemoryManager::GetHeapAllocator(i);
        if (allocator == nullptr)
            continue;
        HeapInfo heap{};
        heap.handle = o_Heaps.size();
        SetName(heap, allocator->GetName());
        heap.committed = allocator->GetUsedSize();
        heap.total = heap.committed;
        o_Heaps.push_back(heap);
    }
}

std::string FormatHeapReport(const std::vector<HeapInfo>& heaps)
{
    std::string text = "HANDLE,NAME,SIZETOTAL,SIZEBUSY,AVGBUSY,SIZEFREE,MAXFREE,AVGFREE,FRAGMENTATION\n";
    char line[256];
    for (const HeapInfo& heap : heaps)
    {
        const uint32_t freeBytes = heap.total - heap.committed;
        const uint32_t averageBusy = heap.busyBlocks != 0 ? heap.committed / heap.busyBlocks : 0;
        const uint32_t averageFree = heap.freeBlocks != 0 ? freeBytes / heap.freeBlocks : 0;
        // A heap without free bytes is not fragmented (the ratio would divide by zero).
        const float fragmentation =
            freeBytes != 0 ? 1.0f - static_cast<float>(heap.largestFree) / static_cast<float>(freeBytes) : 0.0f;
        std::snprintf(line, sizeof(line), "0x%llx,%s,%llu,%llu,%u,%llu,%u,%u,%.4f\n",
                      static_cast<unsigned long long>(heap.handle), heap.name,
                      static_cast<unsigned long long>(heap.total), static_cast<unsigned long long>(heap.committed),
                      averageBusy, static_cast<unsigned long long>(freeBytes), heap.largestFree, averageFree,
                      static_cast<double>(fragmentation));
        text += line;
    }
    return text;
}

bool WriteHeapReport(std::string& o_FileName)
{
    std::vector<HeapInfo> heaps;
    CollectHeapInfo(heaps);
    return WriteReport("Heaps", FormatHeapReport(heaps), o_FileName);
}

bool WriteCodeNameDump(std::string& o_FileName)
{
    return WriteReport("CodeNameDump", "Memory tracer is disabled.\n", o_FileName);
}

bool WriteMemorySnapshot(std::string& o_FileName)
{
    return WriteReport("MemorySnapshot", "Memory tracer is disabled.\n", o_FileName);
}

uint64_t GetProcessMemoryUsage()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long long sizePages = 0;
    unsigned long long residentPages = 0;
    const int read = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages);
    std::fclose(statm);
    if (read != 2)
        return 0;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return (uint64_t(Saturate(residentPages * page)) << 32) | Saturate(sizePages * page);
}

CodeNameAllocationStats GetCodeNameAllocationStats(uint8_t)
{
    return CodeNameAllocationStats{0, 0, 0};
}
} // namespace CoreProfile
