#include "EngineCode/CoreLibraries/Core/Containers/PooledAllocators.h"

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
bool IsAligned(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Each test takes a pool of its own through a tag type of its own: pools are process-wide.
template <int N> struct Tag
{
};

TEST(ChunkPoolTest, FirstBlockServesItsChunksInAddressOrderAndThe129thChunkTakesANewBlock)
{
    using Pool = ChunkPool<24, 8, Tag<1>>;
    Pool& pool = Pool::Instance();
    ASSERT_EQ(pool.GetBlockCount(), 0u);

    std::vector<void*> chunks;
    for (uint32_t i = 0; i < Pool::k_ChunksPerBlock; ++i)
        chunks.push_back(pool.Allocate());
    ASSERT_EQ(pool.GetBlockCount(), 1u);
    void* block = pool.FindBlock(chunks[0]);
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < Pool::k_ChunksPerBlock; ++i)
        EXPECT_EQ(chunks[i], Pool::ChunkAt(block, i)) << i;

    void* next = pool.Allocate();
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    void* secondBlock = pool.FindBlock(next);
    EXPECT_NE(secondBlock, block);
    EXPECT_EQ(next, Pool::ChunkAt(secondBlock, 0));
    EXPECT_EQ(pool.GetUsedCount(), Pool::k_ChunksPerBlock + 1);

    chunks.push_back(next);
    for (void* chunk : chunks)
        pool.Free(chunk);
    pool.Release();
}

TEST(ChunkPoolTest, LastFreedChunkIsReusedFirst)
{
    using Pool = ChunkPool<16, 8, Tag<2>>;
    Pool& pool = Pool::Instance();
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    pool.Free(a);
    pool.Free(b);
    pool.Release();
}

TEST(ChunkPoolTest, FindBlockCoversChunkStartsFromTheFirstToTheLastAndNothingElse)
{
    using Pool = ChunkPool<40, 8, Tag<3>>;
    Pool& pool = Pool::Instance();
    void* first = pool.Allocate();
    unsigned char* block = static_cast<unsigned char*>(pool.FindBlock(first));
    ASSERT_NE(block, nullptr);
    unsigned char* last = static_cast<unsigned char*>(Pool::ChunkAt(block, Pool::k_ChunksPerBlock - 1));
    int foreign = 0;

    struct Case
    {
        const char* name;
        const void* address;
        bool found;
    };
    const std::vector<Case> cases = {
        {"chunk 0", Pool::ChunkAt(block, 0), true},
        {"inside chunk 5", static_cast<unsigned char*>(Pool::ChunkAt(block, 5)) + 3, true},
        {"start of chunk 127", last, true},
        {"past the start of chunk 127", last + 1, false},
        {"the block's link word", block, false},
        {"the padding before chunk 0", block + Pool::k_BlockHeaderSize - 1, false},
        {"null", nullptr, false},
        {"foreign", &foreign, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool.FindBlock(c.address), c.found ? block : nullptr) << c.name;
    pool.Free(first);
    pool.Release();
}

// Chunk layout per element type: stride and alignment follow the element, the link fits.
struct OneByte
{
    char c;
};
struct TwelveBytes
{
    char c[12];
};
struct alignas(16) Sixteen
{
    char c[16];
};
struct alignas(32) WideForty
{
    char c[40];
};
struct SoundRecord
{
    int32_t words[71];
};

template <typename T> class ChunkLayoutTest : public ::testing::Test
{
};
using LayoutTypes = ::testing::Types<OneByte, TwelveBytes, Sixteen, WideForty, SoundRecord, long double>;
TYPED_TEST_SUITE(ChunkLayoutTest, LayoutTypes);

TYPED_TEST(ChunkLayoutTest, EveryChunkIsAlignedForTheElementAndHoldsIt)
{
    using Pool = typename PooledNodeAllocator<TypeParam>::Pool;
    constexpr size_t alignment = alignof(TypeParam) > alignof(void*) ? alignof(TypeParam) : alignof(void*);
    EXPECT_GE(Pool::k_ChunkStride, sizeof(TypeParam));
    EXPECT_GE(Pool::k_ChunkStride, sizeof(void*));
    EXPECT_EQ(Pool::k_ChunkStride % alignment, 0u);
    EXPECT_LT(Pool::k_ChunkStride, sizeof(TypeParam) + alignment + sizeof(void*));
    EXPECT_EQ(Pool::k_BlockHeaderSize % alignof(std::max_align_t), 0u);

    PooledNodeAllocator<TypeParam> allocator;
    std::vector<TypeParam*> elements;
    for (uint32_t i = 0; i < Pool::k_ChunksPerBlock + 1; ++i)
    {
        TypeParam* p = allocator.allocate(1);
        ASSERT_TRUE(IsAligned(p, alignof(TypeParam))) << i;
        std::memset(static_cast<void*>(p), 0xA5, sizeof(TypeParam)); // the whole element is writable
        elements.push_back(p);
    }
    std::set<TypeParam*> distinct(elements.begin(), elements.end());
    EXPECT_EQ(distinct.size(), elements.size());
    for (TypeParam* p : elements)
        allocator.deallocate(p, 1);
    EXPECT_EQ(Pool::Instance().GetUsedCount(), 0u);
}

TEST(ChunkPoolTest, ReleaseWaitsForChunksStillInUse)
{
    using Pool = ChunkPool<32, 8, Tag<4>>;
    Pool& pool = Pool::Instance();

    // Nothing in use: every block goes back at once.
    pool.Free(pool.Allocate());
    ASSERT_EQ(pool.GetBlockCount(), 1u);
    pool.Release();
    EXPECT_EQ(pool.GetBlockCount(), 0u);

    // A chunk still held (a container destroyed later): the block stays valid until it returns.
    auto* held = static_cast<uint32_t*>(pool.Allocate());
    held[0] = 0x12345678;
    pool.Release();
    EXPECT_TRUE(pool.IsReleasePending());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_NE(pool.FindBlock(held), nullptr);
    held[7] = 0x9ABCDEF0;
    EXPECT_EQ(held[0], 0x12345678u);

    pool.Free(held);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_FALSE(pool.IsReleasePending());

    // The pool works again afterwards.
    void* again = pool.Allocate();
    EXPECT_NE(again, nullptr);
    pool.Free(again);
    pool.Release();
}

// A static container built before its pool, filled, and destroyed by the C run time after the
// pool's exit handler: its elements must still be intact when it frees them.
struct Marked
{
    static constexpr uint32_t k_Mark = 0x600DF00D;
    uint32_t m_Mark = k_Mark;
    uint32_t m_Payload[5] = {};
    ~Marked()
    {
        if (m_Mark != k_Mark)
            _exit(3);
    }
};

using ExitList = std::list<Marked, PooledNodeAllocator<Marked>>;
using ExitMap = std::map<int, Marked, std::less<int>, PooledNodeAllocator<std::pair<const int, Marked>>>;

// Runs between the pools' exit handlers and the containers' destructors: takes blocks of every
// block size a pool of nodes up to 128 bytes can have and wipes them, so that memory a pool gave
// back too early is overwritten before the containers read it.
void ReuseFreedBlocks()
{
    using Probe = ChunkPool<8, 8, Tag<99>>;
    for (size_t stride = 8; stride <= 128; stride += 8)
    {
        const size_t size = Probe::k_BlockHeaderSize + Probe::k_ChunksPerBlock * stride;
        void* taken[8];
        for (void*& block : taken)
            block = std::memset(::operator new(size, std::align_val_t(Probe::k_BlockAlignment)), 0, size);
        for (void* block : taken)
            ::operator delete(block, std::align_val_t(Probe::k_BlockAlignment));
    }
}

// Builds the containers before their pools exist, fills them and leaves through exit(), which
// runs the pools' exit handlers first, then ReuseFreedBlocks, then the containers' destructors.
[[noreturn]] void FillStaticContainersAndExit()
{
    static ExitList s_List;
    static ExitMap s_Map;
    std::atexit(&ReuseFreedBlocks);
    for (int i = 0; i < 300; ++i)
    {
        s_List.emplace_back();
        s_Map[i];
    }
    std::exit(0);
}

TEST(ChunkPoolExitTest, StaticContainerDestroyedAfterThePoolsExitHandlerStaysValid)
{
    EXPECT_EXIT(FillStaticContainersAndExit(), ::testing::ExitedWithCode(0), "");
}

struct ArrayClassCase
{
    size_t count;
    uint32_t sizeClass; // 0: the heap
};

TEST(PooledArrayAllocatorTest, CountsGoToTheirSizeClassAndBackToWhereTheyCameFrom)
{
    struct Element
    {
        char bytes[72];
    };
    using Allocator = PooledArrayAllocator<Element>;
    const std::vector<ArrayClassCase> cases = {
        {0, 4}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 0}, {1000, 0},
    };
    auto used = [](uint32_t sizeClass) -> uint32_t
    {
        switch (sizeClass)
        {
        case 4:
            return Allocator::Pool<4>::Instance().GetUsedCount();
        case 8:
            return Allocator::Pool<8>::Instance().GetUsedCount();
        case 16:
            return Allocator::Pool<16>::Instance().GetUsedCount();
        case 32:
            return Allocator::Pool<32>::Instance().GetUsedCount();
        }
        return 0;
    };
    Allocator allocator;
    for (const ArrayClassCase& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Allocator::SizeClass(c.count), c.sizeClass);
        const uint32_t before[4] = {used(4), used(8), used(16), used(32)};
        Element* p = allocator.allocate(c.count);
        ASSERT_NE(p, nullptr);
        if (c.count != 0)
            std::memset(static_cast<void*>(p), 0x5A, c.count * sizeof(Element));
        const uint32_t classes[4] = {4, 8, 16, 32};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(used(classes[k]), before[k] + (classes[k] == c.sizeClass ? 1u : 0u)) << classes[k];
        if (c.sizeClass == 0)
        {
            EXPECT_GE(CoreMemoryManager::GetSize(p), c.count * sizeof(Element));
        }
        allocator.deallocate(p, c.count);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(used(classes[k]), before[k]) << classes[k];
    }
    allocator.deallocate(nullptr, 4);
}

TEST(PooledArrayAllocatorTest, VectorGrowsThroughTheClassesIntoTheHeap)
{
    std::vector<int64_t, PooledArrayAllocator<int64_t>> values;
    for (int64_t i = 0; i < 100; ++i)
        values.push_back(i * 3);
    for (int64_t i = 0; i < 100; ++i)
        ASSERT_EQ(values[size_t(i)], i * 3);
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(PooledArrayAllocator<int64_t>::Pool<4>::Instance().GetUsedCount(), 0u);
    EXPECT_EQ(PooledArrayAllocator<int64_t>::Pool<32>::Instance().GetUsedCount(), 0u);
}

TEST(PooledNodeAllocatorTest, SingleNodesFromThePoolOtherCountsFromTheFrontDoor)
{
    struct Node
    {
        char bytes[28];
    };
    using Pool = PooledNodeAllocator<Node>::Pool;
    PooledNodeAllocator<Node> allocator;
    allocator.deallocate(nullptr, 1);
    EXPECT_EQ(Pool::Instance().GetUsedCount(), 0u);

    Node* single = allocator.allocate(1);
    EXPECT_EQ(Pool::Instance().GetUsedCount(), 1u);
    EXPECT_NE(Pool::Instance().FindBlock(single), nullptr);

    Node* run = allocator.allocate(3);
    EXPECT_EQ(Pool::Instance().GetUsedCount(), 1u);
    EXPECT_EQ(Pool::Instance().FindBlock(run), nullptr);
    EXPECT_GE(CoreMemoryManager::GetSize(run), 3 * sizeof(Node));

    allocator.deallocate(run, 3);
    allocator.deallocate(single, 1);
    EXPECT_EQ(Pool::Instance().GetUsedCount(), 0u);
}

TEST(PooledNodeAllocatorTest, ListsOnSeveralThreadsShareOnePoolSafely)
{
    using List = std::list<uint64_t, PooledNodeAllocator<uint64_t>>;
    constexpr int k_Threads = 8;
    constexpr uint64_t k_Items = 2000;
    std::vector<std::thread> threads;
    std::vector<int> failures(k_Threads, 0);
    for (int t = 0; t < k_Threads; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                List list;
                for (int round = 0; round < 5; ++round)
                {
                    for (uint64_t i = 0; i < k_Items; ++i)
                        list.push_back(uint64_t(t) << 32 | i);
                    uint64_t expected = 0;
                    for (uint64_t v : list)
                        if (v != (uint64_t(t) << 32 | expected++))
                            ++failures[size_t(t)];
                    list.clear();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < k_Threads; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << t;
}
} // namespace
