#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/TestSupport/AssertSink.h"
#include "EngineCode/TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace CoreMemoryManager;

namespace
{
// With the run time's own operator new (sanitizer builds) nothing brings the manager up before
// the tests; do it during static initialisation, where the first allocation would.
const bool g_ManagerUp = (Initialize(), true);

constexpr uint32_t k_Heap = 0;

uint32_t SpacingOfClass(uint32_t smallSize) { return (smallSize + 4 + 7) & ~7u; }

// Size class (its block size in bytes) that served `p`, or k_Heap for a heap block.
uint32_t ServedClass(const void* p)
{
    MemoryBucket* bucket = FindBucket(p);
    if (bucket == nullptr)
        return k_Heap;
    const int32_t sizeClass = GetSmallBlockClass(bucket->GetOwner());
    return sizeClass < 0 ? ~0u : 4u * uint32_t(sizeClass + 1);
}

uint32_t ServiceWord(const void* p)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(p) - sizeof(ServiceBlock), sizeof(word));
    return word;
}

struct RoutingCase
{
    size_t size;
    uint32_t alignment;
    uint32_t expectedClass;     // k_Heap for the heap path
    uint32_t expectedAlignment; // the returned address is a multiple of it
};

class RoutingTest : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(RoutingTest, RoutesBySizeAndAlignment)
{
    const RoutingCase c = GetParam();
    void* p = Allocate(c.size, c.alignment, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ServedClass(p), c.expectedClass);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectedAlignment, 0u);
    EXPECT_GE(GetSize(p), c.size);
    if (c.expectedClass == k_Heap)
    {
        const uint32_t word = ServiceWord(p);
        EXPECT_GE(GetSize(p), 4u);
        EXPECT_GE(word, sizeof(ServiceBlock));
        EXPECT_LE(word, c.expectedAlignment + 3);
    }
    else
    {
        // The usable size runs from the pointer to the end of the small block.
        MemoryBucket* bucket = FindBucket(p);
        const uint64_t offset = uint64_t(static_cast<uint8_t*>(p) - bucket->GetData()) % bucket->GetBlockSpacing();
        EXPECT_EQ(bucket->GetBlockSpacing(), SpacingOfClass(c.expectedClass));
        EXPECT_EQ(GetSize(p), bucket->GetBlockSize() - offset);
    }
    std::memset(p, 0x5A, c.size);
    Free(p);
}

INSTANTIATE_TEST_SUITE_P(
    FrontDoor, RoutingTest,
    ::testing::Values(RoutingCase{0, 8, k_Heap, 8},      // small size 0 never uses a bucket
                      RoutingCase{1, 8, 4, 8},           // rounds down after adding 3: class 4
                      RoutingCase{5, 8, 8, 8},           //
                      RoutingCase{12, 8, 12, 8},         //
                      RoutingCase{256, 8, 256, 8},       // largest class
                      RoutingCase{257, 8, k_Heap, 8},    //
                      RoutingCase{250, 16, k_Heap, 16},  // 250 + 3 + 8 -> 260: heap
                      RoutingCase{20, 16, 28, 16},       // 20 + 3 + 8 -> 28
                      RoutingCase{20, 24, 44, 32},       // 24 behaves as 32: 20 + 3 + 24 -> 44
                      RoutingCase{200, 24, 224, 32},     // 200 + 3 + 24 -> 224
                      RoutingCase{240, 24, k_Heap, 32},  // 240 + 3 + 24 -> 264
                      RoutingCase{4, 3, 4, 8},           // alignment below 8 is raised to 8
                      RoutingCase{1000, 64, k_Heap, 64}, //
                      RoutingCase{100, 4096, k_Heap, 4096}));

TEST(FrontDoor, AlignedSmallBlockFreesTheBlockItCameFrom)
{
    // 20 bytes at alignment 16 come from class 28 at an address advanced into the block; the
    // free must give back the block's start, which the next request of the class reuses.
    const uint32_t sizeClass = 28 / 4 - 1;
    void* first = Allocate(20, 16, 0);
    ASSERT_EQ(ServedClass(first), 28u);
    MemoryBucket* bucket = FindBucket(first);
    const uint64_t offset = uint64_t(static_cast<uint8_t*>(first) - bucket->GetData());
    uint8_t* start = bucket->GetData() + offset - offset % bucket->GetBlockSpacing();
    const uint32_t liveBefore = GetSmallBlockCount(sizeClass);
    Free(first);
    EXPECT_EQ(GetSmallBlockCount(sizeClass), liveBefore - 1);
    void* again = Allocate(28, 8, 0); // same class, no advance
    EXPECT_EQ(again, start);
    Free(again);
}

TEST(FrontDoor, HeapBlockGivesBackTheRawBlock)
{
    // Every alignment keeps its ServiceBlock word between 4 and alignment + 3, and the block
    // freed is the raw one: malloc_usable_size-based GetSize covers the request after the offset.
    for (uint32_t alignment : {8u, 16u, 32u, 128u, 512u})
    {
        void* p = Allocate(300, alignment, 0);
        ASSERT_NE(p, nullptr);
        const uint32_t word = ServiceWord(p);
        EXPECT_GE(word, 4u) << alignment;
        EXPECT_LE(word, alignment + 3) << alignment;
        EXPECT_EQ(GetSize(p), SystemHeapSize(static_cast<uint8_t*>(p) - word) - word);
        Free(p);
    }
}

TEST(FrontDoor, FreeOfNullChangesNoCounter)
{
    const uint32_t frees = GetFreeCount();
    Free(nullptr);
    Free_Internal(nullptr);
    EXPECT_EQ(GetFreeCount(), frees);
    EXPECT_EQ(GetSize(nullptr), 0u);
}

TEST(FrontDoor, SecondInitializeHasNoSideEffects)
{
    testsupport::AssertSink sink;
    EXPECT_EQ(Initialize(), InitializationStage::Initialized);
    EXPECT_EQ(Initialize(), InitializationStage::Initialized);
    EXPECT_TRUE(IsInitialized());
    EXPECT_EQ(sink.Count(), 0u);
}

TEST(FrontDoor, LargeRequestIsReportedAndServed)
{
    testsupport::AssertSink sink;
    const size_t size = 150u * 1024 * 1024;
    void* p = Allocate(size, 8, 0);
    const uint32_t last = GetLastAllocationSize();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(last, size);
    EXPECT_EQ(sink.CountContaining("size < size_t(150 * 1024 * 1024)"), 1u);
    Free(p);
}

struct ReallocateCase
{
    const char* name;
    size_t oldSize; // 0: start from null
    size_t newSize;
    size_t expectedCopied;
    bool expectResult;
};

class ReallocateTest : public ::testing::TestWithParam<ReallocateCase>
{
};

TEST_P(ReallocateTest, CopiesTheSmallerSizeAndFreesTheOld)
{
    const ReallocateCase c = GetParam();
    uint8_t* old = nullptr;
    if (c.oldSize != 0)
    {
        old = static_cast<uint8_t*>(Allocate(c.oldSize, 8, 0));
        for (size_t i = 0; i < c.oldSize; ++i)
            old[i] = uint8_t(i * 7 + 1);
    }
    uint8_t* fresh = static_cast<uint8_t*>(Reallocate(old, c.newSize, 8, 0));
    EXPECT_EQ(fresh != nullptr, c.expectResult);
    for (size_t i = 0; i < c.expectedCopied; ++i)
        ASSERT_EQ(fresh[i], uint8_t(i * 7 + 1)) << i;
    Free(fresh);
}

INSTANTIATE_TEST_SUITE_P(FrontDoor, ReallocateTest,
                         ::testing::Values(ReallocateCase{"grow small to heap", 40, 1000, 40, true},
                                           ReallocateCase{"shrink heap to small", 1000, 24, 24, true},
                                           ReallocateCase{"from null", 0, 64, 0, true},
                                           ReallocateCase{"to zero", 64, 0, 0, false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

TEST(FrontDoor, FailedReallocateKeepsTheOldBlock)
{
    testsupport::AssertSink sink;
    uint8_t* old = static_cast<uint8_t*>(Allocate(32, 8, 0));
    std::memset(old, 0x3C, 32);
    void* fresh = Reallocate(old, size_t(1) << 33, 8, MEMORYMANAGER_AllowFailure);
    EXPECT_EQ(fresh, nullptr);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(old[i], 0x3C);
    // Still a live block: freeing it is no double free.
    Free(old);
    EXPECT_EQ(sink.CountContaining("already been freed"), 0u);
}

// ---- Corruption through the front door and at bucket level --------------------------------

struct CorruptionCase
{
    const char* name;
    uint32_t size;            // small size class used
    const char* expectedText; // part of the reported text
    uint32_t expectedFlags;
    void (*act)(uint32_t size);
};

void DoubleFree(uint32_t size)
{
    void* p = Allocate(size, 8, 0);
    Free(p);
    Free(p);
}

void GuardOverwrite(uint32_t size)
{
    uint8_t* p = static_cast<uint8_t*>(Allocate(size, 8, 0));
    const uint32_t blockSize = FindBucket(p)->GetBlockSize();
    p[blockSize] ^= 0xFF; // first byte of the guard behind the block
    Free(p);
    // The free repaired the guard: the block is usable again.
    void* again = Allocate(size, 8, 0);
    EXPECT_EQ(again, p);
    Free(again);
}

void WriteAfterFree(uint32_t size)
{
    uint32_t* p = static_cast<uint32_t*>(Allocate(size, 8, 0));
    Free(p);
    const uint32_t saved = p[1];
    p[1] = saved ^ 0x1234;
    void* other = Allocate(size, 8, 0); // the corrupt block heads the free list
    EXPECT_NE(other, static_cast<void*>(p));
    EXPECT_EQ(FindBucket(other), nullptr) << "served from the heap";
    p[1] = saved; // repair, so the class works for later tests
    Free(other);
    void* again = Allocate(size, 8, 0);
    EXPECT_EQ(again, static_cast<void*>(p));
    Free(again);
}

void BucketFreeInsideBlock(uint32_t)
{
    MemoryBucket* bucket = MemoryBucket::CreateBucket(nullptr, 16, 4, 8);
    void* block = bucket->Allocate(nullptr);
    const uint32_t freeCount = bucket->GetFreeCount();
    bucket->Free(static_cast<uint8_t*>(block) + 4);
    EXPECT_EQ(bucket->GetFreeCount(), freeCount);
    bucket->Free(block);
    MemoryBucket::DestroyBucket(bucket);
}

void PoolFreeInsideBlock(uint32_t)
{
    MemPool pool("CorruptionPool");
    void* block = pool.Allocate(16, 16, 8, 0);
    pool.Free(static_cast<uint8_t*>(block) + 4);
    EXPECT_EQ(pool.GetFirstBucket()->GetFreeCount(), 7u);
    pool.Free(block);
    EXPECT_EQ(pool.GetFirstBucket()->GetFreeCount(), 8u);
}

class CorruptionTest : public ::testing::TestWithParam<CorruptionCase>
{
};

TEST_P(CorruptionTest, IsReportedAndSurvived)
{
    const CorruptionCase c = GetParam();
    testsupport::AssertSink sink;
    c.act(c.size);
    ASSERT_EQ(sink.CountContaining(c.expectedText), 1u);
    for (const testsupport::AssertReport& report : sink.Reports())
    {
        if (report.expression.find(c.expectedText) != std::string::npos)
        {
            EXPECT_EQ(report.flags, c.expectedFlags);
        }
    }
    // The class keeps working afterwards.
    void* p = Allocate(c.size, 8, 0);
    EXPECT_NE(FindBucket(p), nullptr);
    Free(p);
}

INSTANTIATE_TEST_SUITE_P(
    FrontDoor, CorruptionTest,
    ::testing::Values(
        CorruptionCase{"DoubleFree", 212, "Memory block has already been freed.", 0, &DoubleFree},
        CorruptionCase{"GuardOverwrite", 216, "Memory guard after small memory block was over written with", 0,
                       &GuardOverwrite},
        CorruptionCase{"WriteAfterFree", 220, "Small memory block was written to after being freed.", 0,
                       &WriteAfterFree},
        CorruptionCase{"BucketFreeInsideBlock", 224, "Memory address is not the start address of a small block.", 0,
                       &BucketFreeInsideBlock},
        CorruptionCase{"PoolFreeInsideBlock", 228, "Memory address is not the start address of a small block.", 0,
                       &PoolFreeInsideBlock}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Out of memory -------------------------------------------------------------------------

uint32_t g_CallbackCalls;
uint32_t g_CallbackBytes;
bool CountingCallback(uint32_t bytes)
{
    ++g_CallbackCalls;
    g_CallbackBytes = bytes;
    return false;
}

struct OutOfMemoryCase
{
    const char* name;
    OutOfMemoryCallback callback; // null: the manager compacts the process heap instead
    uint32_t expectedCalls;
};

class OutOfMemoryTest : public ::testing::TestWithParam<OutOfMemoryCase>
{
};

TEST_P(OutOfMemoryTest, AllowFailureGivesNullAfterOneCompactionAndRetry)
{
    const OutOfMemoryCase c = GetParam();
    testsupport::AssertSink sink;
    g_CallbackCalls = 0;
    g_CallbackBytes = 0;
    SetOutOfMemoryCallback(c.callback);
    const size_t huge = size_t(5) << 30; // 5 GiB: refused like a heap refusal
    void* p = Allocate(huge, 8, MEMORYMANAGER_AllowFailure);
    // The request and exactly one retry each pass the large-request check.
    EXPECT_EQ(sink.CountContaining("size < size_t(150 * 1024 * 1024)"), 2u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_CallbackCalls, c.expectedCalls);
    if (c.expectedCalls != 0)
    {
        EXPECT_EQ(g_CallbackBytes, 0xFFFFFFFFu);
    }
    EXPECT_EQ(GetLastFailedAllocationSize(), 0xFFFFFFFFu);
    EXPECT_EQ(sink.CountContaining("Out of memory"), 0u);

    // A size whose size + alignment + 4 overflows 32 bits fails the same way.
    p = Allocate(0xFFFFFFF0u, 16, MEMORYMANAGER_AllowFailure);
    SetOutOfMemoryCallback(nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(GetLastFailedAllocationSize(), 0xFFFFFFF0u);
    EXPECT_EQ(sink.CountContaining("Out of memory"), 0u);
}

INSTANTIATE_TEST_SUITE_P(FrontDoorOutOfMemory, OutOfMemoryTest,
                         ::testing::Values(OutOfMemoryCase{"WithCallback", &CountingCallback, 1},
                                           OutOfMemoryCase{"WithoutCallback", nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrontDoorOutOfMemory, AlignmentThatRoundsUpTo4GiBIsRefusedWithoutRetry)
{
    // 2^31 + 1 rounds up to 2^32, which 32 bits cannot carry into a retry.
    testsupport::AssertSink sink;
    g_CallbackCalls = 0;
    SetOutOfMemoryCallback(&CountingCallback);
    const uint32_t requestsBefore = GetAllocationCount();
    void* p = Allocate(64, 0x80000001u, MEMORYMANAGER_AllowFailure);
    SetOutOfMemoryCallback(nullptr);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_CallbackCalls, 0u);
    EXPECT_EQ(GetAllocationCount() - requestsBefore, 1u);
    EXPECT_EQ(GetLastFailedAllocationSize(), 64u);
    EXPECT_EQ(sink.CountContaining("Out of memory"), 0u);
    if (p != nullptr)
        Free(p);

    // Without the failure flag the refusal is the out-of-memory report.
    p = Allocate(64, 0xC0000000u, 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(sink.CountContaining("Out of memory"), 1u);
    if (p != nullptr)
        Free(p);
}

TEST(FrontDoorOutOfMemory, AllowFailureUnderAddressSpaceLimit)
{
    // A child under RLIMIT_AS: the heap really refuses. The child reports through its exit code.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
    ASSERT_TRUE(g_ManagerUp);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        struct rlimit limit{uint64_t(512) << 20, uint64_t(512) << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(10);
        g_CallbackCalls = 0;
        SetOutOfMemoryCallback(&CountingCallback);
        const size_t size = size_t(1) << 30;
        void* p = Allocate(size, 8, MEMORYMANAGER_AllowFailure);
        if (p != nullptr)
            _exit(11);
        if (g_CallbackCalls != 1)
            _exit(12);
        if (GetLastFailedAllocationSize() != size)
            _exit(13);
        if (g_CallbackBytes != size + 8 + 4)
            _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

int32_t AnswerNeither() { return 0; }

TEST(FrontDoorOutOfMemoryDeathTest, WithoutAllowFailureTheReportEndsTheProcess)
{
    // An answer that is neither continue nor debug ends the process only for a fatal report
    // (flags 2): exit code 1. The 150 MiB report on the way (flags 1) does not ask.
    EXPECT_EXIT(
        {
            SetAssertAnswerCallback(&AnswerNeither);
            Allocate(size_t(5) << 30, 8, 0);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(FrontDoorOutOfMemory, ReportCarriesFatalFlags)
{
    testsupport::AssertSink sink; // answers continue, so the request returns null
    void* p = Allocate(size_t(5) << 30, 8, 0);
    EXPECT_EQ(p, nullptr);
    bool found = false;
    for (const testsupport::AssertReport& report : sink.Reports())
        if (report.expression.rfind("Out of memory", 0) == 0)
        {
            found = true;
            EXPECT_EQ(report.flags, uint32_t(e_AssertFatal));
        }
    EXPECT_TRUE(found);
}

TEST(FrontDoor, VirtualMemoryRoundTrip)
{
    uint8_t* p = static_cast<uint8_t*>(AllocateVirtual(10000, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
    p[0] = 1;
    p[9999] = 2;
    FreeVirtual(p);
    FreeVirtual(nullptr);
    testsupport::AssertSink sink;
    EXPECT_EQ(AllocateVirtual(size_t(-1) - 100, MEMORYMANAGER_AllowFailure), nullptr);
    EXPECT_EQ(sink.Count(), 0u);
}

// ---- Stages ----------------------------------------------------------------------------------

int g_ReportsSeen;
void CountReports(const char*, const char*, int32_t, uint32_t) { ++g_ReportsSeen; }

TEST(FrontDoorStageDeathTest, BlockServedWhileInitializingIsIgnoredWhenFreedLater)
{
    // Served while the stage is Initializing (no ServiceBlock), freed once Initialized: the free
    // must neither read a header nor give the block back; GetSize still answers.
    EXPECT_EXIT(
        {
            SetAssertObserver(&CountReports);
            if (ExchangeInitializationStage(InitializationStage::Initializing, InitializationStage::Initialized) !=
                InitializationStage::Initialized)
                _exit(20);
            void* early = Allocate(40, 8, 0);
            void* aligned = Allocate(40, 256, 0);
            ExchangeInitializationStage(InitializationStage::Initialized, InitializationStage::Initializing);
            if (early == nullptr || aligned == nullptr || (reinterpret_cast<uintptr_t>(aligned) & 255) != 0)
                _exit(21);
            std::memset(early, 0x11, 40);
            const uint32_t frees = GetFreeCount();
            Free(early);
            Free(aligned);
            if (GetFreeCount() != frees + 2 || GetSize(early) < 40)
                _exit(22);
            // Still ours: readable and unchanged.
            if (static_cast<uint8_t*>(early)[39] != 0x11)
                _exit(23);
            _exit(g_ReportsSeen == 2 ? 0 : 24); // one stage report per request
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FrontDoorStageDeathTest, AfterShutdownRequestsUseTheHeapAndFreesAreIgnored)
{
    EXPECT_EXIT(
        {
            void* live = Allocate(24, 8, 0);
            std::memset(live, 0x22, 24);
            Shutdown();
            if (GetInitializationStage() != InitializationStage::ShutDown)
                _exit(30);
            SetAssertObserver(&CountReports);
            Free(live); // ignored with a warning: the block stays readable
            if (static_cast<uint8_t*>(live)[23] != 0x22)
                _exit(31);
            void* late = Allocate(24, 8, 0);
            if (late == nullptr || FindBucket(late) != nullptr)
                _exit(32);
            Free(late);
            _exit(g_ReportsSeen == 1 ? 0 : 33); // the stage report of the late request
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs the orderly end: a container filled through the front door lives in static storage
// and is destroyed by the exit processing; the teardown registered by the first allocation runs
// after it. Any assertion report makes the child exit with 3.
template <typename T> struct FrontDoorAllocator
{
    using value_type = T;
    FrontDoorAllocator() = default;
    template <typename U> FrontDoorAllocator(const FrontDoorAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T), alignof(T), 0)); }
    void deallocate(T* p, size_t) { Free(p); }
    bool operator==(const FrontDoorAllocator&) const { return true; }
};

void ExitOnReport(const char*, const char*, int32_t, uint32_t) { _exit(3); }

// The teardown leaves bucket storage to the end of the process on purpose (something may still
// hold blocks); the leak checker of sanitizer builds is told so only in the children that end
// through it.
bool g_TeardownLeavesMemory = false;
} // namespace
extern "C" int __lsan_is_turned_off() { return g_TeardownLeavesMemory ? 1 : 0; }
namespace
{

using IntVector = std::vector<int, FrontDoorAllocator<int>>;
using Container = std::vector<IntVector>;

TEST(FrontDoorStageDeathTest, OrderlyEndTearsDownAfterStaticDestructors)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDirectory cwd(dir.Path());
    EXPECT_EXIT(
        {
            SetAssertObserver(&ExitOnReport);
            static Container container;
            for (int i = 0; i < 100; ++i)
                container.emplace_back(size_t(i + 1), i);
            MarkOrderlyEnd();
            g_TeardownLeavesMemory = true;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The teardown's first step wrote the bucket report into the child's current directory.
    EXPECT_EQ(access(dir.File("MBD.txt").c_str(), F_OK), 0);
}

TEST(FrontDoorStageDeathTest, ContainerDestroyedAfterTheTeardownIsSafe)
{
    EXPECT_EXIT(
        {
            SetAssertObserver(&ExitOnReport);
            auto* container = new Container();
            for (int i = 0; i < 100; ++i)
                container->emplace_back(size_t(i + 1), i);
            Shutdown();
            // Frees after the teardown are ignored; the memory stays readable until the end.
            for (size_t i = 0; i < container->size(); ++i)
                if ((*container)[i].back() != int(i))
                    _exit(40);
            container->clear();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

#ifndef PAVO_SYSTEM_ALLOCATOR
// ---- The replaced global operators ------------------------------------------------------------

struct alignas(64) Aligned64
{
    uint8_t bytes[64];
};

struct NewCase
{
    const char* name;
    void* (*allocate)();
    void (*release)(void*);
    uint32_t expectedAlignment;
};

class OperatorNewTest : public ::testing::TestWithParam<NewCase>
{
};

TEST_P(OperatorNewTest, IsServedByTheFrontDoor)
{
    // Front-door blocks are either small blocks of an indexed bucket or heap blocks behind a
    // ServiceBlock word of 4 .. alignment + 3 (a raw glibc block has 0 there: the high half of
    // its chunk size). Counters are not used: other threads of the process may allocate too.
    const NewCase c = GetParam();
    void* p = c.allocate();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expectedAlignment, 0u);
    MemoryBucket* bucket = FindBucket(p);
    if (bucket == nullptr)
    {
        const uint32_t word = ServiceWord(p);
        EXPECT_GE(word, 4u);
        EXPECT_LE(word, c.expectedAlignment + 3);
        c.release(p);
        return;
    }
    const uint64_t offset = uint64_t(static_cast<uint8_t*>(p) - bucket->GetData());
    const uint32_t index = uint32_t(offset / bucket->GetBlockSpacing());
    EXPECT_EQ(*bucket->GetGuard(index), MEMORYBUCKET_UsedBlockMark);
    c.release(p);
    // Freed: on the bucket's free list, or in this thread's cache.
    const uint32_t guard = *bucket->GetGuard(index);
    EXPECT_TRUE(guard == MEMORYBUCKET_FreeBlockMark || guard == MEMORYBUCKET_CachedBlockMark) << guard;
}

INSTANTIATE_TEST_SUITE_P(
    FrontDoor, OperatorNewTest,
    ::testing::Values(
        NewCase{"Plain", [] { return static_cast<void*>(new uint64_t(1)); },
                [](void* p) { delete static_cast<uint64_t*>(p); }, 16},
        NewCase{"Array", [] { return static_cast<void*>(new char[300]); },
                [](void* p) { delete[] static_cast<char*>(p); }, 16},
        NewCase{"Nothrow", [] { return static_cast<void*>(new (std::nothrow) uint32_t(2)); },
                [](void* p) { operator delete(p, std::nothrow); }, 16},
        NewCase{"NothrowArray", [] { return static_cast<void*>(new (std::nothrow) char[40]); },
                [](void* p) { operator delete[](p, std::nothrow); }, 16},
        NewCase{"Sized", [] { return operator new(24); }, [](void* p) { operator delete(p, 24); }, 16},
        NewCase{"SizedArray", [] { return operator new[](24); }, [](void* p) { operator delete[](p, 24); }, 16},
        NewCase{"Aligned", [] { return static_cast<void*>(new Aligned64()); },
                [](void* p) { delete static_cast<Aligned64*>(p); }, 64},
        NewCase{"AlignedArray", [] { return static_cast<void*>(new Aligned64[3]); },
                [](void* p) { delete[] static_cast<Aligned64*>(p); }, 64},
        NewCase{"AlignedSized", [] { return operator new(100, std::align_val_t(128)); },
                [](void* p) { operator delete(p, 100, std::align_val_t(128)); }, 128},
        NewCase{"AlignedSizedArray", [] { return operator new[](100, std::align_val_t(32)); },
                [](void* p) { operator delete[](p, 100, std::align_val_t(32)); }, 32},
        NewCase{"AlignedNothrow", [] { return operator new(8, std::align_val_t(256), std::nothrow); },
                [](void* p) { operator delete(p, std::align_val_t(256), std::nothrow); }, 256},
        NewCase{"AlignedNothrowArray", [] { return operator new[](8, std::align_val_t(32), std::nothrow); },
                [](void* p) { operator delete[](p, std::align_val_t(32), std::nothrow); }, 32},
        NewCase{"AlignedUnsized", [] { return operator new(48, std::align_val_t(64)); },
                [](void* p) { operator delete(p, std::align_val_t(64)); }, 64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrontDoor, SmallNewUsesABucketAtAlignment16)
{
    // 8 bytes at alignment 16: 8 + 3 + 8 -> class 16.
    uint64_t* p = new uint64_t(7);
    EXPECT_EQ(ServedClass(p), 16u);
    delete p;
}

TEST(FrontDoor, ThrowingNewThrowsAndNothrowReturnsNull)
{
    testsupport::AssertSink sink; // answers continue to the out-of-memory report
    volatile size_t huge = size_t(5) << 30;
    EXPECT_THROW((void)operator new(huge), std::bad_alloc);
    EXPECT_THROW((void)operator new[](huge, std::align_val_t(64)), std::bad_alloc);
    EXPECT_EQ(operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(operator new[](huge, std::align_val_t(64), std::nothrow), nullptr);
    EXPECT_EQ(sink.CountContaining("Out of memory"), 4u);
}
#endif
} // namespace
