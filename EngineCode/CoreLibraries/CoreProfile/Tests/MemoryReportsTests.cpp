#include "EngineCode/CoreLibraries/CoreProfile/PerfAnalyzer/MemoryReports.h"

#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using CoreProfile::HeapInfo;

HeapInfo Heap(uint64_t handle, const char* name, uint32_t total, uint32_t committed, uint32_t largestFree,
              uint32_t freeBlocks, uint32_t busyBlocks)
{
    HeapInfo heap{};
    heap.handle = handle;
    std::snprintf(heap.name, sizeof(heap.name), "%s", name);
    heap.total = total;
    heap.committed = committed;
    heap.largestFree = largestFree;
    heap.freeBlocks = freeBlocks;
    heap.busyBlocks = busyBlocks;
    return heap;
}

const char* const k_Header = "HANDLE,NAME,SIZETOTAL,SIZEBUSY,AVGBUSY,SIZEFREE,MAXFREE,AVGFREE,FRAGMENTATION\n";

TEST(HeapReportTest, OneLinePerHeapWithAveragesAndFragmentation)
{
    const struct
    {
        HeapInfo heap;
        const char* line;
    } cases[] = {
        {Heap(0, "Process Heap", 1000, 600, 300, 2, 3), "0x0,Process Heap,1000,600,200,400,300,200,0.2500\n"},
        // No busy blocks: AVGBUSY 0.
        {Heap(1, "Sound", 1000, 0, 1000, 1, 0), "0x1,Sound,1000,0,0,1000,1000,1000,0.0000\n"},
        // No free bytes: no fragmentation, AVGFREE 0.
        {Heap(2, "Full", 512, 512, 0, 0, 4), "0x2,Full,512,512,128,0,0,0,0.0000\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoreProfile::FormatHeapReport({c.heap}), std::string(k_Header) + c.line);
}

TEST(HeapReportTest, TheProcessHeapComesFirst)
{
    std::vector<HeapInfo> heaps;
    CoreProfile::CollectHeapInfo(heaps);
    ASSERT_FALSE(heaps.empty());
    EXPECT_STREQ(heaps[0].name, "Process Heap");
    // (Under the sanitizers mallinfo2 is their stub and reads 0.)
    EXPECT_GE(heaps[0].total, heaps[0].committed);
}

// Files of one kind made in the same minute and frame share the name: the second truncates the
// first.
TEST(HeapReportTest, ReportFilesAreDatedAndTruncated)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    std::string heaps;
    ASSERT_TRUE(CoreProfile::WriteHeapReport(heaps));
    EXPECT_EQ(heaps.rfind("Heaps ", 0), 0u) << heaps;
    EXPECT_EQ(testsupport::ReadWholeFile(dir.Path() + "/" + heaps).rfind(k_Header, 0), 0u);

    for (auto write : {&CoreProfile::WriteCodeNameDump, &CoreProfile::WriteMemorySnapshot})
    {
        std::string first;
        std::string second;
        ASSERT_TRUE(write(first));
        ASSERT_TRUE(write(second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(testsupport::ReadWholeFile(dir.Path() + "/" + first), "Memory tracer is disabled.\n");
    }
}

TEST(ProcessMemoryTest, ResidentAndVirtualSizesAreReported)
{
    const uint64_t usage = CoreProfile::GetProcessMemoryUsage();
    const uint32_t resident = static_cast<uint32_t>(usage >> 32);
    const uint32_t used = static_cast<uint32_t>(usage);
    EXPECT_GT(resident, 0u);
    EXPECT_GE(used, resident);
    const CoreProfile::CodeNameAllocationStats stats = CoreProfile::GetCodeNameAllocationStats(13);
    EXPECT_EQ(stats.count + stats.bytes + stats.peak, 0u);
}
} // namespace
