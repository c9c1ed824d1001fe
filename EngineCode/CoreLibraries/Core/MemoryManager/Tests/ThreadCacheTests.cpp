// The per-thread caches in front of the small-block buckets: corruption found wherever the freed
// block sits, races between frees, reuse order, statistics and the caches' ends.
#include "EngineCode/CoreLibraries/Core/MemoryManager/ThreadCache.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/BucketReports.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace CoreMemoryManager;

namespace
{
const bool g_ManagerUp = (Initialize(), true);

uint32_t ClassOf(uint32_t size) { return size / 4 - 1; }

// A thread that runs one task at a time for the test and waits otherwise, so that its cache
// lives between tasks. Handing a task over allocates nothing.
class Worker
{
public:
    Worker() : m_Thread([this] { Loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    void Run(const std::function<void()>& task)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Task = &task;
        m_Wake.notify_all();
        m_Wake.wait(lock, [this] { return m_Task == nullptr; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stop || m_Task != nullptr; });
            if (m_Task != nullptr)
            {
                (*m_Task)();
                m_Task = nullptr;
                m_Wake.notify_all();
                continue;
            }
            return;
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    const std::function<void()>* m_Task = nullptr;
    bool m_Stop = false;
    std::thread m_Thread;
};

uint32_t* GuardOf(void* p)
{
    MemoryBucket* bucket = FindBucket(p);
    const uint64_t offset = uint64_t(static_cast<uint8_t*>(p) - bucket->GetData());
    return bucket->GetGuard(uint32_t(offset / bucket->GetBlockSpacing()));
}

// ---- Corruption, with the freed block on a bucket's free list or in a cache ------------------

enum class Place
{
    BucketList,  // freed onto the bucket's free list (caches bypassed)
    OwnCache,    // freed by the thread that allocates next
    OtherCache,  // freed by (and so cached on) another thread
};

// The thread whose next request of the class meets the freed block.
struct Holder
{
    Place place;
    Worker* other;
    void Run(const std::function<void()>& task) const
    {
        if (place == Place::OtherCache)
            other->Run(task);
        else
            task();
    }
};

// While the leak tracker records, the caches are flushed and bypassed: every block of the case
// then goes through the buckets' free lists, as without caches.
class BucketsOnly
{
public:
    explicit BucketsOnly(bool on) : m_On(on)
    {
        if (m_On)
            memoryleaktracker::Enable(true);
    }
    ~BucketsOnly()
    {
        if (m_On)
            memoryleaktracker::Disable();
    }

private:
    bool m_On;
};

void FreeAt(const Holder& holder, void* p) { holder.Run([p] { Free(p); }); }

void* AllocateOn(const Holder& holder, uint32_t size)
{
    void* result = nullptr;
    holder.Run([&result, size] { result = Allocate(size, 8, 0); });
    return result;
}

// Allocates on the holder until the request meets `p`: returns p, or the heap block served when
// p was found corrupt. From a cache that is the first request; from a bucket's free list it is
// the first request once p's bucket serves again. The other blocks are collected in `taken`.
void* AllocateUntilMet(const Holder& holder, uint32_t size, const void* p, std::vector<void*>& taken)
{
    for (uint32_t i = 0; i < 200000; ++i)
    {
        void* q = AllocateOn(holder, size);
        if (q == p || FindBucket(q) == nullptr)
            return q;
        taken.push_back(q);
    }
    return nullptr;
}

void FreeOn(const Holder& holder, std::vector<void*>& blocks)
{
    holder.Run([&blocks] {
        for (void* q : blocks)
            Free(q);
    });
    blocks.clear();
}

struct CacheCorruptionCase
{
    const char* name;
    const char* expectedText;
    void (*act)(const Holder& holder, uint32_t size);
};

void DoubleFree(const Holder& holder, uint32_t size)
{
    void* p = Allocate(size, 8, 0);
    FreeAt(holder, p);
    Free(p); // the second free, on this thread
    // Nothing changed: the block comes back once.
    std::vector<void*> taken;
    void* first = AllocateUntilMet(holder, size, p, taken);
    void* second = AllocateOn(holder, size);
    EXPECT_EQ(first, p);
    EXPECT_NE(second, p);
    taken.push_back(second);
    taken.push_back(first);
    FreeOn(holder, taken);
}

void ByteWrittenAfterFree(const Holder& holder, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(Allocate(size, 8, 0));
    FreeAt(holder, p);
    const uint8_t saved = p[5];
    p[5] = uint8_t(saved ^ 0x01);
    std::vector<void*> taken;
    void* other = AllocateUntilMet(holder, size, p, taken);
    EXPECT_EQ(FindBucket(other), nullptr) << "served from the heap";
    p[5] = saved; // repair: the block was left in place and is served next
    void* again = AllocateOn(holder, size);
    EXPECT_EQ(again, static_cast<void*>(p));
    taken.push_back(other);
    taken.push_back(again);
    FreeOn(holder, taken);
}

void GuardOverwrittenBeforeFree(const Holder& holder, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(Allocate(size, 8, 0));
    *GuardOf(p) ^= 0xFF;
    FreeAt(holder, p); // reported, and freed all the same
    std::vector<void*> taken;
    void* again = AllocateUntilMet(holder, size, p, taken);
    EXPECT_EQ(again, static_cast<void*>(p));
    taken.push_back(again);
    FreeOn(holder, taken);
}

void FreeInsideFreedBlock(const Holder& holder, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(Allocate(size, 8, 0));
    FreeAt(holder, p);
    // The front door moves an inner pointer back to its block, which is free already.
    Free(p + 12);
    std::vector<void*> taken;
    void* again = AllocateUntilMet(holder, size, p, taken);
    void* next = AllocateOn(holder, size);
    EXPECT_EQ(again, static_cast<void*>(p));
    EXPECT_NE(next, static_cast<void*>(p));
    taken.push_back(next);
    taken.push_back(again);
    FreeOn(holder, taken);
}

void BucketFreeInsideBlock(const Holder& holder, uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(Allocate(size, 8, 0));
    FreeAt(holder, p);
    MemoryBucket* bucket = FindBucket(p);
    {
        ScopedLock lock(bucket->GetOwner()->GetLock());
        const uint32_t freeCount = bucket->GetFreeCount();
        bucket->Free(p + 4);
        EXPECT_EQ(bucket->GetFreeCount(), freeCount);
    }
    std::vector<void*> taken;
    void* again = AllocateUntilMet(holder, size, p, taken);
    EXPECT_EQ(again, static_cast<void*>(p));
    taken.push_back(again);
    FreeOn(holder, taken);
}

const CacheCorruptionCase k_CacheCorruptionCases[] = {
    {"DoubleFree", "Memory block has already been freed.", &DoubleFree},
    {"ByteWrittenAfterFree", "Small memory block was written to after being freed.", &ByteWrittenAfterFree},
    {"GuardOverwrittenBeforeFree", "Memory guard after small memory block was over written with",
     &GuardOverwrittenBeforeFree},
    {"FreeInsideFreedBlock", "Memory block has already been freed.", &FreeInsideFreedBlock},
    {"BucketFreeInsideBlock", "Memory address is not the start address of a small block.", &BucketFreeInsideBlock},
};

struct PlaceCase
{
    const char* name;
    Place place;
};
const PlaceCase k_Places[] = {
    {"BucketList", Place::BucketList}, {"OwnCache", Place::OwnCache}, {"OtherCache", Place::OtherCache}};

class CacheCorruptionTest : public ::testing::TestWithParam<std::tuple<size_t, size_t>>
{
};

TEST_P(CacheCorruptionTest, IsReportedOnceAndTheClassKeepsWorking)
{
    const auto [caseIndex, placeIndex] = GetParam();
    const CacheCorruptionCase& c = k_CacheCorruptionCases[caseIndex];
    // A class of its own per combination: 148 .. 204 bytes.
    const uint32_t size = 148 + 4 * uint32_t(caseIndex * std::size(k_Places) + placeIndex);
    Worker other;
    const Holder holder{k_Places[placeIndex].place, &other};
    testsupport::AssertSink sink;
    const uint32_t liveBefore = GetSmallBlockCount(ClassOf(size));
    {
        BucketsOnly bucketsOnly(holder.place == Place::BucketList);
        c.act(holder, size);
    }
    EXPECT_EQ(sink.CountContaining(c.expectedText), 1u);
    EXPECT_EQ(sink.Count(), 1u);
    // Every block the case took went back once: a refused free changed no count.
    EXPECT_EQ(GetSmallBlockCount(ClassOf(size)), liveBefore);
    // The freeing thread ends (returning its cache) and the class serves from its buckets.
    void* p = Allocate(size, 8, 0);
    EXPECT_NE(FindBucket(p), nullptr);
    Free(p);
}

INSTANTIATE_TEST_SUITE_P(ThreadCache, CacheCorruptionTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(k_CacheCorruptionCases)),
                                            ::testing::Range<size_t>(0, std::size(k_Places))),
                         [](const auto& info) {
                             return std::string(k_CacheCorruptionCases[std::get<0>(info.param)].name) +
                                    k_Places[std::get<1>(info.param)].name;
                         });

// ---- Races and order ---------------------------------------------------------------------------

TEST(ThreadCache, TwoThreadsFreeingOneBlockGiveExactlyOneReportPerRound)
{
    constexpr int k_Rounds = 2000;
    testsupport::AssertSink sink;
    std::atomic<int> round{0};
    std::atomic<int> arrived{0};
    std::atomic<void*> block{nullptr};
    auto freer = [&] {
        for (int r = 1; r <= k_Rounds; ++r)
        {
            while (round.load(std::memory_order_acquire) < r)
                std::this_thread::yield();
            Free(block.load(std::memory_order_acquire));
            arrived.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    std::thread a(freer);
    std::thread b(freer);
    for (int r = 1; r <= k_Rounds; ++r)
    {
        block.store(Allocate(40, 8, 0), std::memory_order_release);
        round.store(r, std::memory_order_release);
        while (arrived.load(std::memory_order_acquire) < 2 * r)
            std::this_thread::yield();
    }
    a.join();
    b.join();
    EXPECT_EQ(sink.CountContaining("Memory block has already been freed."), size_t(k_Rounds));
    EXPECT_EQ(sink.Count(), size_t(k_Rounds));
}

TEST(ThreadCache, EachThreadReusesItsLastFreedBlockFirst)
{
    constexpr uint32_t k_Size = 120;
    Worker worker;
    void* a = nullptr;
    void* b = nullptr;
    worker.Run([&] {
        a = Allocate(k_Size, 8, 0);
        b = Allocate(k_Size, 8, 0);
        Free(a);
        Free(b);
    });
    // This thread's frees of the same class go to its own cache and change nothing over there.
    void* mine = Allocate(k_Size, 8, 0);
    Free(mine);
    void* first = nullptr;
    void* second = nullptr;
    worker.Run([&] {
        first = Allocate(k_Size, 8, 0);
        second = Allocate(k_Size, 8, 0);
    });
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    EXPECT_EQ(Allocate(k_Size, 8, 0), mine);
    Free(mine);
    worker.Run([&] {
        Free(first);
        Free(second);
    });
}

// ---- Statistics --------------------------------------------------------------------------------

TEST(ThreadCache, PeakWithSixteenThreadsIsWithinTheStatedBound)
{
    constexpr uint32_t k_Size = 248;
    constexpr uint32_t k_Threads = 16;
    constexpr uint32_t k_PerThread = 500;
    const uint32_t sizeClass = ClassOf(k_Size);
    const uint32_t liveBefore = GetSmallBlockCount(sizeClass);
    std::atomic<uint32_t> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < k_Threads; ++t)
        threads.emplace_back([&] {
            std::vector<void*> blocks(k_PerThread);
            for (void*& p : blocks)
                p = Allocate(k_Size, 8, 0);
            holding.fetch_add(1);
            while (!release.load())
                std::this_thread::yield();
            for (void* p : blocks)
                Free(p);
        });
    while (holding.load() < k_Threads)
        std::this_thread::yield();
    const uint32_t truePeak = liveBefore + k_Threads * k_PerThread;
    EXPECT_EQ(GetSmallBlockCount(sizeClass), truePeak) << "summed over the threads";
    release.store(true);
    for (std::thread& t : threads)
        t.join();
    const int64_t bound = int64_t(k_Threads - 1) * k_ThreadCacheCapacity;
    const int64_t peak = GetSmallBlockPeak(sizeClass);
    EXPECT_GE(peak, int64_t(truePeak) - bound);
    EXPECT_LE(peak, int64_t(truePeak) + bound);
    EXPECT_EQ(GetSmallBlockCount(sizeClass), liveBefore) << "exact once the threads are joined";
}

uint32_t UsedOfClass(uint32_t sizeClass)
{
    std::vector<BucketStatistics> rows;
    CollectBucketStatistics(rows);
    return rows[sizeClass].m_ElementCount - rows[sizeClass].m_FreeCount;
}

TEST(ThreadCache, BucketRowsCountOnlyBlocksCallersHold)
{
    constexpr uint32_t k_Size = 236;
    const uint32_t sizeClass = ClassOf(k_Size);
    const uint32_t usedBefore = UsedOfClass(sizeClass);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i)
    {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->Run([] {
            void* blocks[10];
            for (void*& p : blocks)
                p = Allocate(k_Size, 8, 0);
            for (void* p : blocks)
                Free(p);
        });
    }
    void* held[5];
    for (void*& p : held)
        p = Allocate(k_Size, 8, 0);
    EXPECT_GT(GetCachedBlockCount(sizeClass), 0u);
    EXPECT_EQ(UsedOfClass(sizeClass), usedBefore + 5);
    for (void* p : held)
        Free(p);
    EXPECT_EQ(UsedOfClass(sizeClass), usedBefore);
}

TEST(ThreadCache, EndingThreadReturnsItsCacheAndItsCounts)
{
    constexpr uint32_t k_Size = 228;
    const uint32_t sizeClass = ClassOf(k_Size);
    const uint32_t cachedBefore = GetCachedBlockCount(sizeClass);
    const uint32_t liveBefore = GetSmallBlockCount(sizeClass);
    const uint32_t allocationsBefore = GetAllocationCount();
    const uint32_t freesBefore = GetFreeCount();
    std::atomic<uint32_t> cachedWhileRunning{0};
    std::thread t([&] {
        void* blocks[20];
        for (void*& p : blocks)
            p = Allocate(k_Size, 8, 0);
        for (void* p : blocks)
            Free(p);
        cachedWhileRunning.store(GetCachedBlockCount(sizeClass));
    });
    t.join();
    EXPECT_GT(cachedWhileRunning.load(), cachedBefore);
    EXPECT_EQ(GetCachedBlockCount(sizeClass), cachedBefore);
    EXPECT_EQ(GetSmallBlockCount(sizeClass), liveBefore);
    EXPECT_GE(GetAllocationCount() - allocationsBefore, 20u);
    EXPECT_GE(GetFreeCount() - freesBefore, 20u);
}

TEST(ThreadCache, LastAllocationSizeIsTheCallingThreads)
{
    // Both classes get their buckets first: the storage of a bucket made for a request is itself
    // a request, and would be the thread's latest.
    Free(Allocate(77, 8, 0));
    Free(Allocate(33, 8, 0));
    std::atomic<int> step{0};
    uint32_t seenByOther = 0;
    std::thread other([&] {
        while (step.load() != 1)
            std::this_thread::yield();
        Free(Allocate(33, 8, 0));
        seenByOther = GetLastAllocationSize();
        step.store(2);
    });
    Free(Allocate(77, 8, 0));
    step.store(1);
    while (step.load() != 2)
        std::this_thread::yield();
    EXPECT_EQ(GetLastAllocationSize(), 77u);
    other.join();
    EXPECT_EQ(seenByOther, 33u);
}

// ---- Validation, recording, teardown -----------------------------------------------------------

TEST(ThreadCache, ValidateIsQuietWithCachedBlocksAndReportsACorruptOne)
{
    constexpr uint32_t k_Size = 252;
    testsupport::AssertSink sink;
    void* blocks[6];
    for (void*& p : blocks)
        p = Allocate(k_Size, 8, 0);
    for (void* p : blocks)
        Free(p);
    ASSERT_EQ(*GuardOf(blocks[0]), MEMORYBUCKET_CachedBlockMark);
    ValidateMemory();
    EXPECT_EQ(sink.Count(), 0u);
    uint8_t* victim = static_cast<uint8_t*>(blocks[2]);
    victim[100] ^= 0x40;
    ValidateMemory();
    EXPECT_EQ(sink.CountContaining("Memory validation failed because small memory block was written to after being freed."), 1u);
    victim[100] ^= 0x40;
}

TEST(ThreadCache, WhileTheLeakTrackerRecordsTheBucketsServeDirectly)
{
    constexpr uint32_t k_Size = 244;
    Free(Allocate(k_Size, 8, 0)); // this thread now caches the class
    memoryleaktracker::Enable(true);
    void* p = Allocate(k_Size, 8, 0);
    Free(p);
    const uint32_t guard = *GuardOf(p);
    memoryleaktracker::Disable();
    EXPECT_EQ(guard, MEMORYBUCKET_FreeBlockMark);
}

TEST(ThreadCacheDeathTest, TeardownWithLiveCachesFreesNothingTwice)
{
    ASSERT_TRUE(g_ManagerUp);
    testsupport::TempDir dir; // the teardown writes "MBD.txt" into the current directory
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    EXPECT_EXIT(
        {
            // Requests after the teardown are reported as such; anything else is a fault here.
            SetAssertObserver([](const char* expression, const char*, int32_t, uint32_t) {
                if (std::strstr(expression, "prevInitializationStage") == nullptr)
                    _exit(3);
            });
            std::mutex lock;
            std::condition_variable wake;
            bool cached = false;
            bool shutDown = false;
            std::thread t([&] {
                void* blocks[10];
                for (void*& p : blocks)
                    p = Allocate(56, 8, 0);
                for (void* p : blocks)
                    Free(p);
                std::unique_lock<std::mutex> guard(lock);
                cached = true;
                wake.notify_all();
                wake.wait(guard, [&] { return shutDown; });
                // This thread's cache outlives the teardown: its end must leave the buckets alone.
            });
            for (int i = 0; i < 10; ++i)
                Free(Allocate(56, 8, 0));
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [&] { return cached; });
            }
            Shutdown();
            {
                std::lock_guard<std::mutex> guard(lock);
                shutDown = true;
            }
            wake.notify_all();
            t.join();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Block index by reciprocal --------------------------------------------------------------

TEST(ThreadCache, ReciprocalBlockIndexEqualsDivisionAtEveryBlockBoundary)
{
    void* probe = Allocate(100, 8, 0);
    EXPECT_EQ(FindBucket(probe)->GetBlockSpacing(), GetSmallBlockSpacing(ClassOf(100)));
    Free(probe);
    for (uint32_t k = 0; k < k_SmallBlockClassCount; ++k)
    {
        const uint64_t spacing = GetSmallBlockSpacing(k);
        for (uint64_t i = 0; i <= g_SmallBlockCapacities[k]; ++i)
        {
            const uint64_t start = i * spacing;
            for (const uint64_t offset : {start == 0 ? 0 : start - 1, start, start + spacing - 1})
                if (BlockIndexOf(k, offset) != offset / spacing)
                {
                    ADD_FAILURE() << "class " << k << " offset " << offset;
                    return;
                }
        }
    }
}
} // namespace
