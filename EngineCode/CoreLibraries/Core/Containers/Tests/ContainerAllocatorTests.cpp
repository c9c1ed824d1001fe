#include "EngineCode/CoreLibraries/Core/Containers/zrContainers.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace
{
constexpr const char* k_File = "EngineCode/CoreLibraries/Core/Containers/zrContainers";
constexpr const char* k_OutOfMemory = "mem\nContainer is out of memory.\n";

bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

struct AlignmentCase
{
    size_t size;
    size_t requested;
    size_t guaranteed;
};

TEST(ContainerAllocatorTest, BlocksComeFromTheFrontDoorWithAtLeastTheRequestedAlignment)
{
    const std::vector<AlignmentCase> cases = {
        {1, 1, 8}, {24, 4, 8}, {24, 8, 8}, {20, 16, 16}, {100, 32, 32}, {300, 64, 64}, {8, 4096, 4096},
    };
    testsupport::AssertSink sink;
    for (const AlignmentCase& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " alignment " << c.requested);
        void* aligned = ContainerAllocator::AllocateAligned(c.size, c.requested, 0);
        ASSERT_NE(aligned, nullptr);
        EXPECT_TRUE(IsAligned(aligned, c.guaranteed));
        // The front door knows the block: its usable size covers the request.
        EXPECT_GE(CoreMemoryManager::GetSize(aligned), c.size);
        ContainerAllocator::Free(aligned);
    }
    void* plain = ContainerAllocator::Allocate(40);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(IsAligned(plain, 8));
    EXPECT_GE(CoreMemoryManager::GetSize(plain), 40u);
    ContainerAllocator::Free(plain);
    ContainerAllocator::Free(nullptr);
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(ContainerAllocatorTest, ArrayAllocationReportsAnAlignmentOffsetAndStillServesAlignedMemory)
{
    struct Case
    {
        size_t offset;
        size_t reports;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {4, 1}, {16, 1}})
    {
        SCOPED_TRACE(c.offset);
        testsupport::AssertSink sink;
        void* p = AllocateContainerArray(64, 32, c.offset, "test", 0, 0, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(IsAligned(p, 32));
        const auto reports = sink.Reports();
        ASSERT_EQ(reports.size(), c.reports);
        if (c.reports != 0)
        {
            EXPECT_EQ(reports[0].expression, "alignmentOffset == 0");
            EXPECT_EQ(reports[0].file, k_File);
            EXPECT_EQ(reports[0].line, 137);
        }
        ContainerAllocator::Free(p);
    }
}

// A pool of three 16-byte nodes over a buffer deliberately placed off alignment.
class ContainerPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Pool.Init(m_Buffer + 1, 3 * 16 + 15, 16, 16); }
    alignas(16) unsigned char m_Buffer[128] = {};
    ContainerPool m_Pool;
    testsupport::AssertSink m_Sink;
};

TEST_F(ContainerPoolTest, FreshNodesAreAlignedAndHandedOutInAddressOrder)
{
    void* a = m_Pool.Allocate();
    void* b = m_Pool.Allocate();
    void* c = m_Pool.Allocate();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a, m_Buffer + 16);
    EXPECT_EQ(static_cast<unsigned char*>(b), static_cast<unsigned char*>(a) + 16);
    EXPECT_EQ(static_cast<unsigned char*>(c), static_cast<unsigned char*>(b) + 16);
    EXPECT_TRUE(m_Pool.Contains(c));
    EXPECT_FALSE(m_Pool.Contains(m_Buffer));
    EXPECT_EQ(m_Sink.Count(), 0u);
}

TEST_F(ContainerPoolTest, AFullPoolHandsBackExactlyTheFreedNodesNewestFirst)
{
    void* nodes[3];
    for (void*& node : nodes)
        node = m_Pool.Allocate();
    m_Pool.Free(nodes[0]);
    m_Pool.Free(nodes[2]);
    EXPECT_EQ(m_Pool.Allocate(), nodes[2]);
    EXPECT_EQ(m_Pool.Allocate(), nodes[0]);
    EXPECT_EQ(m_Sink.Count(), 0u);
}

TEST_F(ContainerPoolTest, ExhaustedPoolReportsAndReturnsNull)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(m_Pool.Allocate(), nullptr);
    EXPECT_EQ(m_Pool.Allocate(), nullptr);
    EXPECT_EQ(m_Pool.Allocate(5, 0), nullptr);
    const auto reports = m_Sink.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].expression, k_OutOfMemory);
    EXPECT_EQ(reports[0].file, k_File);
    EXPECT_EQ(reports[0].line, 47);
    EXPECT_EQ(reports[0].flags, uint32_t(e_AssertSilent));
}

TEST(ContainerPoolNodeTest, NodesHoldTheLinkAndKeepTheirAlignment)
{
    struct Case
    {
        size_t nodeSize;
        size_t alignment;
        size_t stride;
    };
    for (const Case& c : std::vector<Case>{{4, 4, sizeof(void*)}, {12, 4, 16}, {24, 8, 24}, {24, 16, 32}})
    {
        SCOPED_TRACE(::testing::Message() << c.nodeSize << "/" << c.alignment);
        EXPECT_EQ(ContainerPool::NodeStride(c.nodeSize, c.alignment), c.stride);
    }
}

// The same checks for each kind of standard container the fixed pools serve.
constexpr size_t k_Capacity = 4;
using ListPool = FixedNodePool<k_Capacity, 64>;

struct ListTraits
{
    using Pool = ListPool;
    using Container = std::list<int, FixedPoolAllocator<int, Pool>>;
    static void Insert(Container& c, int key) { c.push_back(key); }
    static bool Has(const Container& c, int key)
    {
        for (int v : c)
            if (v == key)
                return true;
        return false;
    }
    static void Erase(Container& c, int key) { c.remove(key); }
};

struct MapTraits
{
    using Pool = FixedNodePool<k_Capacity, 64>;
    using Container = std::map<int, int, std::less<int>, FixedPoolAllocator<std::pair<const int, int>, Pool>>;
    static void Insert(Container& c, int key) { c.emplace(key, key * 10); }
    static bool Has(const Container& c, int key)
    {
        auto it = c.find(key);
        return it != c.end() && it->second == key * 10;
    }
    static void Erase(Container& c, int key) { c.erase(key); }
};

struct HashMapTraits
{
    using Pool = FixedNodePool<k_Capacity, 64>;
    using Container = std::unordered_map<int, int, std::hash<int>, std::equal_to<int>,
                                         FixedPoolAllocator<std::pair<const int, int>, Pool>>;
    static void Insert(Container& c, int key) { c.emplace(key, key * 10); }
    static bool Has(const Container& c, int key)
    {
        auto it = c.find(key);
        return it != c.end() && it->second == key * 10;
    }
    static void Erase(Container& c, int key) { c.erase(key); }
};

template <typename Traits> class FixedContainerTest : public ::testing::Test
{
protected:
    typename Traits::Pool m_Pool;
    typename Traits::Container m_Container{typename Traits::Container::allocator_type(m_Pool)};
    testsupport::AssertSink m_Sink;
};
using ContainerKinds = ::testing::Types<ListTraits, MapTraits, HashMapTraits>;
TYPED_TEST_SUITE(FixedContainerTest, ContainerKinds);

TYPED_TEST(FixedContainerTest, HoldsExactlyItsCapacityAndAFailedInsertionChangesNothing)
{
    for (int key = 1; key <= int(k_Capacity); ++key)
        TypeParam::Insert(this->m_Container, key);
    ASSERT_EQ(this->m_Container.size(), k_Capacity);
    for (const auto& element : this->m_Container)
        EXPECT_TRUE(this->m_Pool.Contains(&element));
    EXPECT_EQ(this->m_Sink.Count(), 0u);

    EXPECT_THROW(TypeParam::Insert(this->m_Container, 99), std::bad_alloc);
    EXPECT_EQ(this->m_Sink.CountContaining("Container is out of memory."), 1u);
    EXPECT_EQ(this->m_Container.size(), k_Capacity);
    EXPECT_FALSE(TypeParam::Has(this->m_Container, 99));
    for (int key = 1; key <= int(k_Capacity); ++key)
        EXPECT_TRUE(TypeParam::Has(this->m_Container, key)) << key;
}

TYPED_TEST(FixedContainerTest, AnErasedElementFreesItsNodeForTheNextInsertion)
{
    for (int key = 1; key <= int(k_Capacity); ++key)
        TypeParam::Insert(this->m_Container, key);
    TypeParam::Erase(this->m_Container, 2);
    TypeParam::Insert(this->m_Container, 50);
    EXPECT_EQ(this->m_Container.size(), k_Capacity);
    EXPECT_TRUE(TypeParam::Has(this->m_Container, 50));
    EXPECT_FALSE(TypeParam::Has(this->m_Container, 2));
    EXPECT_EQ(this->m_Sink.Count(), 0u);
}

TEST(FixedListTest, NodesComeFromThePoolAndNotFromTheMemoryManager)
{
    ListPool pool;
    ListTraits::Container list{ListTraits::Container::allocator_type(pool)};
    const uint32_t before = CoreMemoryManager::GetAllocationCount();
    for (int i = 0; i < int(k_Capacity); ++i)
        list.push_back(i);
    EXPECT_EQ(CoreMemoryManager::GetAllocationCount(), before);
    for (const int& value : list)
        EXPECT_TRUE(pool.Contains(&value));
}

TEST(FixedListTest, NodeTooLargeForThePoolGoesToTheFrontDoor)
{
    struct Big
    {
        char bytes[200];
    };
    FixedNodePool<2, 64> pool;
    std::list<Big, FixedPoolAllocator<Big, FixedNodePool<2, 64>>> list{
        FixedPoolAllocator<Big, FixedNodePool<2, 64>>(pool)};
    testsupport::AssertSink sink;
    for (int i = 0; i < 5; ++i)
        list.push_back(Big{});
    EXPECT_EQ(list.size(), 5u);
    EXPECT_FALSE(pool.Contains(&list.front()));
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(StdContainerAllocatorTest, ServesOverAlignedElementsAndRefusesImpossibleCounts)
{
    struct alignas(32) Wide
    {
        float lanes[8];
    };
    std::vector<Wide, StdContainerAllocator<Wide>> wide(5);
    EXPECT_TRUE(IsAligned(wide.data(), 32));

    std::map<int, int, std::less<int>, StdContainerAllocator<std::pair<const int, int>>> map;
    for (int i = 0; i < 100; ++i)
        map[i] = i;
    EXPECT_EQ(map.size(), 100u);
    EXPECT_GE(CoreMemoryManager::GetSize(&*map.begin()), sizeof(std::pair<const int, int>));

    EXPECT_THROW(StdContainerAllocator<uint64_t>().allocate(SIZE_MAX / 4), std::bad_array_new_length);
}

TEST(StdContainerAllocatorTest, FrontDoorFailureThrowsInsteadOfHandingOutNull)
{
    testsupport::AssertSink sink; // answers the out-of-memory report with "continue"
    StdContainerAllocator<char> allocator;
    EXPECT_THROW((void)allocator.allocate(size_t(5) << 30), std::bad_alloc);
}
} // namespace
