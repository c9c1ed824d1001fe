#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace
{
// Restores the detected record after each test.
class PlatformMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Saved = GetPlatformMemoryInfo(); }
    void TearDown() override
    {
        DetectPlatformMemory();
        ApplyMemoryPlatformSettings(m_Saved);
    }
    PlatformMemoryInfo m_Saved{};
};

TEST_F(PlatformMemoryTest, DetectionFillsTheRecord)
{
    DetectPlatformMemory();
    EXPECT_GT(GetTotalPhysicalMemory(), 0u);
    EXPECT_GT(GetTotalVirtualMemory(), GetTotalPhysicalMemory() / 1024);
    EXPECT_EQ(GetPageSize(), 4096u);
    EXPECT_GT(GetAllocationGranularity(), 0u);
    EXPECT_TRUE(IsRunningOn64BitWindows());
}

TEST_F(PlatformMemoryTest, AllZeroSettingsKeepValuesAndClearTheFlag)
{
    const PlatformMemoryInfo before = GetPlatformMemoryInfo();
    ApplyMemoryPlatformSettings(PlatformMemoryInfo{0, 0, 0, 0, false});
    EXPECT_EQ(GetTotalPhysicalMemory(), before.totalPhysical);
    EXPECT_EQ(GetTotalVirtualMemory(), before.totalVirtual);
    EXPECT_EQ(GetPageSize(), before.pageSize);
    EXPECT_EQ(GetAllocationGranularity(), before.allocationGranularity);
    EXPECT_FALSE(IsRunningOn64BitWindows());
}

TEST_F(PlatformMemoryTest, Emulated32BitRestrictions)
{
    const uint32_t granularity = GetAllocationGranularity();
    ApplyEmulated32BitSettings();
    EXPECT_EQ(GetTotalPhysicalMemory(), 2147483648u);
    EXPECT_EQ(GetTotalVirtualMemory(), 2147483648u);
    EXPECT_EQ(GetPageSize(), 4096u);
    EXPECT_EQ(GetAllocationGranularity(), granularity);
    EXPECT_FALSE(IsRunningOn64BitWindows());
    EXPECT_TRUE(IsMemoryTight());
}

struct TightCase
{
    bool largeAddressSpace;
    uint64_t physical;
    uint64_t privateBytes;
    bool tight;
};

class MemoryTightTest : public ::testing::TestWithParam<TightCase>
{
};

TEST_P(MemoryTightTest, FollowsTheThreeConditions)
{
    const TightCase c = GetParam();
    EXPECT_EQ(IsMemoryTightFor(c.largeAddressSpace, c.physical, c.privateBytes), c.tight);
}

constexpr uint64_t k_GiB = 1024ull * 1024 * 1024;
INSTANTIATE_TEST_SUITE_P(PlatformMemory, MemoryTightTest,
                         ::testing::Values(TightCase{true, 4 * k_GiB, 2684354559ull, false},
                                           TightCase{true, 4 * k_GiB, 2684354560ull, true},
                                           TightCase{true, 2 * k_GiB, 0, true},
                                           TightCase{true, 2 * k_GiB + 1, 0, false},
                                           TightCase{false, 16 * k_GiB, 0, true}));

TEST(PlatformMemoryQueries, ProcessFiguresAreSane)
{
    EXPECT_GT(GetUsedVirtualMemory(), 0u);
    EXPECT_GT(GetAvailableVirtualMemory(), 0u);
    EXPECT_GT(GetProcessWorkingSet(), 0u);
    EXPECT_GT(GetProcessPrivateBytes(), 0u);
}

TEST(PlatformMemoryQueries, LargestFreeRangeIsUnmapped)
{
    uint64_t base = 0;
    const uint64_t size = GetLargestFreeAddressRange(&base);
    ASSERT_GT(size, 1ull << 20);
    // Nothing is mapped there: a fixed mapping that must not replace anything succeeds.
    void* probe = mmap(reinterpret_cast<void*>(base + (size / 2 & ~uint64_t(0xFFFF))), 4096, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    munmap(probe, 4096);
    EXPECT_EQ(GetLargestFreeAddressRange(nullptr), size);
}

TEST(PlatformMemoryQueries, ProtectionChangesAreApplied)
{
    void* page = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_TRUE(ProtectMemoryReadOnly(static_cast<char*>(page) + 100, 10));
    EXPECT_DEATH(static_cast<volatile char*>(page)[0] = 1, "");
    EXPECT_TRUE(ProtectMemoryReadWrite(page, 8192));
    static_cast<volatile char*>(page)[0] = 1;
    munmap(page, 8192);
    EXPECT_FALSE(ProtectMemoryReadOnly(reinterpret_cast<void*>(uintptr_t(0x10)), 1));
}
} // namespace
