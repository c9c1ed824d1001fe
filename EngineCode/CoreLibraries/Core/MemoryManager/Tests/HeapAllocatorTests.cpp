#include "EngineCode/CoreLibraries/Core/MemoryManager/HeapAllocator.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/LinearAllocator.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace CoreMemoryManager;

namespace
{
std::vector<std::string> RegistryNames()
{
    std::vector<std::string> names;
    ScopedLock lock(GetLock());
    for (uint32_t i = 0; i < GetHeapAllocatorCount(); ++i)
        names.push_back(GetHeapAllocator(i)->GetName());
    return names;
}

TEST(HeapAllocator, DefaultAllocatorIsFirstInTheRegistry)
{
    ASSERT_GE(GetHeapAllocatorCount(), 1u);
    EXPECT_STREQ(GetHeapAllocator(0)->GetName(), "MemoryManager default");
    EXPECT_EQ(GetHeapAllocator(0)->GetCodeName(), CodeName::DefaultHeap);
    EXPECT_EQ(GetHeapAllocator(GetHeapAllocatorCount()), nullptr);
}

TEST(HeapAllocator, BudgetLooksAtTheBytesInUseBeforeTheRequest)
{
    testsupport::AssertSink sink;
    HeapAllocator heap("Budget", CodeName::Unknown);
    heap.Initialize(0, 100);
    // Blocks of 90 and 50 bytes: the count before the second (usable size of the first, at
    // least 90) is compared with the budget.
    void* first = heap.Allocate(90, 8);
    ASSERT_NE(first, nullptr);
    const uint32_t used = heap.GetUsedSize();
    EXPECT_EQ(used, GetSize(first));
    ASSERT_LE(used, 100u);
    void* second = heap.Allocate(50, 8);
    EXPECT_NE(second, nullptr);
    void* third = heap.Allocate(10, 8);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(sink.CountContaining("Budget heap is out of memory."), 1u);
    EXPECT_EQ(heap.GetUsedSize(), used + GetSize(second));
    EXPECT_GT(heap.GetUsedSize(), 100u);
    heap.Free(first);
    heap.Free(second);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(HeapAllocator, UsedSizeReturnsToZeroAfterAnySequence)
{
    HeapAllocator heap("Counting", CodeName::Unknown);
    std::vector<void*> blocks;
    for (uint32_t size : {1u, 7u, 8u, 64u, 255u, 256u, 300u, 4096u, 70000u})
        for (uint32_t alignment : {8u, 16u, 64u})
            blocks.push_back(heap.Allocate(size, alignment));
    uint64_t sum = 0;
    for (void* b : blocks)
        sum += GetSize(b);
    EXPECT_EQ(heap.GetUsedSize(), sum);
    for (void* b : blocks)
        heap.Free(b);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetSize(nullptr), 0u);
}

TEST(HeapAllocator, NonPowerOfTwoAlignmentIsReportedAndRoundedUp)
{
    testsupport::AssertSink sink;
    HeapAllocator heap("Align", CodeName::Unknown);
    void* p = heap.Allocate(10, 12);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(sink.CountContaining("Alignment 12 not a power of 2\n"), 1u);
    heap.Free(p);
}

TEST(HeapAllocator, FrontDoorFailureIsReportedWithTheSize)
{
    testsupport::AssertSink sink;
    HeapAllocator heap("Failing", CodeName::Unknown);
    EXPECT_EQ(heap.Allocate(0xFFFFFFF0u, 16), nullptr);
    EXPECT_EQ(sink.CountContaining("mem != 0\nFailing heap is out of memory allocating 4294967280 bytes."), 1u);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(HeapAllocator, ReallocateCopiesAndKeepsTheOldBlockOnFailure)
{
    testsupport::AssertSink sink;
    HeapAllocator heap("Realloc", CodeName::Unknown);
    char* p = static_cast<char*>(heap.Allocate(16, 8));
    std::strcpy(p, "fifteen chars..");
    char* q = static_cast<char*>(heap.Reallocate(p, 400, 8));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "fifteen chars..");
    EXPECT_EQ(heap.GetUsedSize(), GetSize(q));
    EXPECT_EQ(heap.Reallocate(q, 0xFFFFFFF0u, 16), nullptr);
    EXPECT_STREQ(q, "fifteen chars.."); // still ours
    EXPECT_EQ(heap.GetUsedSize(), GetSize(q));
    EXPECT_EQ(heap.Reallocate(q, 0, 8), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0u);
    void* fresh = heap.Reallocate(nullptr, 24, 8);
    EXPECT_NE(fresh, nullptr);
    heap.Free(fresh);
}

TEST(HeapAllocator, RegistryFollowsInitializeAndDestruction)
{
    const auto before = RegistryNames();
    {
        HeapAllocator a("RegA", CodeName::Unknown);
        EXPECT_EQ(RegistryNames(), before); // construction registers nothing
        mempool::SoundHeapAllocator b("RegB", CodeName::Unknown);
        HeapAllocator c("RegC", CodeName::Unknown);
        a.Initialize(0, 0);
        b.Initialize(1000, 1000);
        c.Initialize(0, 0);
        auto expected = before;
        expected.insert(expected.end(), {"RegA", "RegB", "RegC"});
        EXPECT_EQ(RegistryNames(), expected);
        {
            // Registered twice, destroyed once: one entry goes; the other is dropped by hand so
            // that nothing in the registry names a destroyed allocator.
            HeapAllocator twice("RegTwice", CodeName::Unknown);
            twice.Initialize(0, 0);
            twice.Initialize(0, 0);
            EXPECT_EQ(RegistryNames().size(), expected.size() + 2);
            twice.~HeapAllocator();
            EXPECT_EQ(GetHeapAllocatorCount(), expected.size() + 1);
            RemoveHeapAllocator(&twice);
            ::new (&twice) HeapAllocator("RegTwice", CodeName::Unknown);
        }
        EXPECT_EQ(RegistryNames(), expected);
        b.~SoundHeapAllocator();
        ::new (&b) mempool::SoundHeapAllocator("RegB2", CodeName::Unknown);
        std::vector<std::string> names = RegistryNames();
        std::vector<std::string> ours;
        for (const auto& n : names)
            if (n.rfind("Reg", 0) == 0)
                ours.push_back(n);
        EXPECT_EQ(ours, (std::vector<std::string>{"RegA", "RegC"}));
    }
}

TEST(HeapAllocator, TotalSizeIsNotImplemented)
{
    testsupport::AssertSink sink;
    HeapAllocator heap("Total", CodeName::Unknown);
    EXPECT_EQ(heap.GetTotalSize(), 0u);
    EXPECT_EQ(sink.CountContaining("false\nNot implemented.\n"), 1u);
}

struct LinearCase
{
    const char* name;
    uint32_t poolSize;
    std::vector<uint32_t> requests;
    std::vector<bool> served;
    size_t expectedReports;
};

class LinearAllocatorTest : public ::testing::TestWithParam<LinearCase>
{
};

TEST_P(LinearAllocatorTest, ServesUpToTheEndOfThePool)
{
    const LinearCase c = GetParam();
    testsupport::AssertSink sink;
    LinearAllocator linear;
    linear.Initialize(c.poolSize);
    uint32_t offset = 0;
    for (size_t i = 0; i < c.requests.size(); ++i)
    {
        uint8_t* p = static_cast<uint8_t*>(linear.Allocate(c.requests[i]));
        EXPECT_EQ(p != nullptr, bool(c.served[i])) << i;
        if (p != nullptr)
        {
            EXPECT_EQ(p, linear.GetPool() + offset);
            std::memset(p, 0xAB, c.requests[i]);
            offset += c.requests[i];
        }
    }
    EXPECT_EQ(sink.CountContaining("( m_CurrentPos + numBytes ) < ( m_Pool + m_Size )"), c.expectedReports);
}

INSTANTIATE_TEST_SUITE_P(
    LinearAllocator, LinearAllocatorTest,
    ::testing::Values(LinearCase{"WithinPool", 64, {10, 20, 30}, {true, true, true}, 0},
                      LinearCase{"ExactlyToTheEnd", 64, {32, 32}, {true, true}, 1},
                      LinearCase{"PastTheEnd", 64, {60, 8, 4}, {true, false, true}, 2},
                      LinearCase{"SingleOversized", 16, {17}, {false}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinearAllocator, SecondInitializeIsReportedAndKeepsThePool)
{
    testsupport::AssertSink sink;
    LinearAllocator linear;
    linear.Initialize(32);
    uint8_t* pool = linear.GetPool();
    linear.Initialize(64);
    EXPECT_EQ(sink.CountContaining("m_Pool == 0"), 1u);
    EXPECT_EQ(linear.GetPool(), pool);
    EXPECT_EQ(linear.GetPoolSize(), 32u);
    linear.Free(pool);
}
} // namespace
