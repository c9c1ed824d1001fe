#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/Containers/StaticVector.h"
#include "EngineCode/CoreLibraries/Core/CoreCallstack/Callstack.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/HeapAllocator.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/LeakTracker.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/PlatformMemory.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/ThreadCache.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

// Default that the bucket reports replace with their own definition.
__attribute__((weak)) void WriteBucketSizeReport() {}

namespace CoreMemoryManager
{
namespace
{
constexpr const char* k_ManagerFile = "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager";
constexpr const char* k_PlatformFile = "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.Win32";
constexpr uint64_t k_LargeRequest = 150ull * 1024 * 1024;

std::atomic<int32_t> g_InitializationStage;
StaticPtr<Mutex> g_MemoryManagerLock;
StaticPtr<HeapAllocator> g_DefaultHeapAllocator;
StaticVector<HeapAllocator*, 64> g_HeapAllocators;
bool g_HeapAllocatorsExist;
std::atomic<OutOfMemoryCallback> g_OutOfMemoryCallback;
std::atomic<uint32_t> g_LastFailedAllocationSize;
std::atomic<bool> g_OrderlyEnd;
std::atomic<bool> g_BucketReportWritten;
std::atomic<bool> g_ExitHookRegistered;

thread_local bool tl_MemoryWarningGuard;
thread_local int32_t tl_MemoryInternalDepth;
thread_local bool tl_StageReportGuard;

// Blocks served by the fallback (straight from the heap, no ServiceBlock). A free or size query
// of one of them once the manager is Initialized must not read a header that is not there, so
// they are remembered here. Only the first k_FallbackCapacity are remembered; in practice the
// fallback serves a handful of blocks while the manager brings itself up.
constexpr uint32_t k_FallbackCapacity = 1024;
std::atomic<void*> g_FallbackBlocks[k_FallbackCapacity];
std::atomic<uint32_t> g_FallbackCount;

void RememberFallbackBlock(void* p)
{
    const uint32_t slot = g_FallbackCount.fetch_add(1, std::memory_order_relaxed);
    if (slot < k_FallbackCapacity)
        g_FallbackBlocks[slot].store(p, std::memory_order_release);
    else
        g_FallbackCount.store(k_FallbackCapacity, std::memory_order_relaxed);
}

bool IsFallbackBlock(const void* p)
{
    uint32_t count = g_FallbackCount.load(std::memory_order_acquire);
    if (count == 0)
        return false;
    if (count > k_FallbackCapacity)
        count = k_FallbackCapacity;
    for (uint32_t i = 0; i < count; ++i)
        if (g_FallbackBlocks[i].load(std::memory_order_acquire) == p)
            return true;
    return false;
}

uint32_t Saturate32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

// A plain mask test (std::has_single_bit may become a library call on baseline x86-64); 0 is no
// power of two, as before.
inline bool IsPowerOfTwo(uint64_t a) { return a != 0 && (a & (a - 1)) == 0; }

// Inlined into each caller: the handler tells call sites apart by their return address.
__attribute__((always_inline)) inline void ReportInternal(const char* text, const char* file, int32_t line, uint32_t flags)
{
    InternalScope scope;
    HandleAssert(text, file, line, flags);
}

void CompactProcessHeap() { malloc_trim(0); }

const char* StageWarningName(bool allocation)
{
    return allocation ? "CoreMemoryManager::Allocate_Internal" : "CoreMemoryManager::Free_Internal";
}

void WarnNotInitialized(bool allocation, InitializationStage stage)
{
    if (tl_MemoryWarningGuard)
        return;
    tl_MemoryWarningGuard = true;
    if (allocation)
        dbPrintf(dbCODEWARNING, CodeName::MemoryManager,
                 "%s: Memory allocation when MemoryManager is not fully initialized. Current state: %d.",
                 StageWarningName(true), int32_t(stage));
    else
        dbPrintf(dbCODEWARNING, CodeName::MemoryManager,
                 "%s: Memory free when MemoryManager is not fully initialized. Current state: %d.",
                 StageWarningName(false), int32_t(stage));
    tl_MemoryWarningGuard = false;
}

void* AllocateFallback(size_t size, uint32_t alignment, InitializationStage stage)
{
    WarnNotInitialized(true, stage);
    if (size >= (uint64_t(1) << 32))
        return nullptr;
    // Blocks of the fallback honour the caller's alignment too: a block of the plain heap is only
    // 16-aligned.
    void* mem = nullptr;
    if (alignment <= 16 || !IsPowerOfTwo(alignment))
        mem = SystemHeapAllocate(size);
    else if (posix_memalign(&mem, alignment, size == 0 ? 1 : size) != 0)
        mem = nullptr;
    if (mem == nullptr)
        return nullptr;
    if (!tl_MemoryWarningGuard && alignment != 0)
    {
        tl_MemoryWarningGuard = true;
        const uint32_t align = IsPowerOfTwo(alignment) ? alignment : 1;
        if ((intptr_t(mem) & (align - 1)) != 0)
            HandleAssert("(intptr_t(mem) & (align - 1)) == 0", k_ManagerFile, __LINE__, e_AssertSilent);
        tl_MemoryWarningGuard = false;
    }
    RememberFallbackBlock(mem);
    return mem;
}

void TearDown()
{
    // 3: from here on every allocation is served by the fallback and every free is ignored.
    InitializationStage prev =
        ExchangeInitializationStage(InitializationStage::ShuttingDown, InitializationStage::Initialized);
    if (prev != InitializationStage::Initialized)
    {
        // A second teardown would destroy everything twice.
        ReportInternal("prevInitializationStage == InitializationStage::Initialized", k_ManagerFile, __LINE__,
                       e_AssertSilent);
        return;
    }
    // 4 - 5
    ClosedownProfileSystem(true);
    ObjectInstanceTracker::SetEnabled(false);
    // 6: the bucket storage goes back through Free, which ignores it in this stage, so blocks that
    // something still holds stay readable until the process ends.
    DestroySmallBlockPools();
    // 7
    g_DefaultHeapAllocator.Destroy();
    {
        ScopedLock lock(g_MemoryManagerLock.Get());
        g_HeapAllocators.Clear();
        g_HeapAllocatorsExist = false;
    }
    // 8
    g_MemoryManagerLock.Destroy();
    // 9
    prev = ExchangeInitializationStage(InitializationStage::ShutDown, InitializationStage::ShuttingDown);
    if (prev != InitializationStage::ShuttingDown)
        ReportInternal("prevInitializationStage == InitializationStage::ShuttingDown", k_ManagerFile, __LINE__,
                       e_AssertSilent);
    // 10
    Callstack::Shutdown();
}

// Registered inside the first allocation, before any static constructor of the program has
// finished (and registered its destructor), so it runs after all of them.
void ExitHook()
{
    if (g_OrderlyEnd.load() && IsInitialized())
        Shutdown();
}
} // namespace

InternalScope::InternalScope() { ++tl_MemoryInternalDepth; }
InternalScope::~InternalScope() { --tl_MemoryInternalDepth; }
bool IsInternalScope() { return tl_MemoryInternalDepth != 0; }

InitializationStage GetInitializationStage()
{
    return InitializationStage(g_InitializationStage.load(std::memory_order_acquire));
}

bool IsInitialized() { return GetInitializationStage() == InitializationStage::Initialized; }

InitializationStage ExchangeInitializationStage(InitializationStage desired, InitializationStage expected)
{
    int32_t value = int32_t(expected);
    g_InitializationStage.compare_exchange_strong(value, int32_t(desired), std::memory_order_acq_rel);
    return InitializationStage(value);
}

void* SystemHeapAllocate(size_t size)
{
    void* raw = std::malloc(size);
    // The record takes the block's address only; g++ 12 takes the fresh (uninitialised) block
    // for data that the call reads.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    if (raw != nullptr)
        MemoryEventLog::LogAlloc(raw, reinterpret_cast<const void*>(k_MemoryEventProcessHeap), Saturate32(size),
                                 e_MemoryEventHeapBlock);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return raw;
}

void SystemHeapFree(void* raw)
{
    if (raw == nullptr)
        return;
    MemoryEventLog::LogFree(raw, reinterpret_cast<const void*>(k_MemoryEventProcessHeap), e_MemoryEventHeapBlock);
    std::free(raw);
}

size_t SystemHeapSize(const void* raw) { return raw ? malloc_usable_size(const_cast<void*>(raw)) : 0; }

InitializationStage Initialize()
{
    const InitializationStage current = GetInitializationStage();
    if (current == InitializationStage::Initialized)
        return current;
    const InitializationStage prev =
        ExchangeInitializationStage(InitializationStage::Initializing, InitializationStage::NotInitialized);
    if (prev != InitializationStage::NotInitialized)
    {
        // The report allocates; its own requests land here again and must not report again.
        if (prev != InitializationStage::Initialized && !tl_StageReportGuard)
        {
            tl_StageReportGuard = true;
            ReportInternal("prevInitializationStage == InitializationStage::Initialized", k_ManagerFile, __LINE__,
                           e_AssertSilent);
            tl_StageReportGuard = false;
        }
        return prev;
    }

    DetectPlatformMemory();
    g_MemoryManagerLock.Construct();
    Callstack::Initialize();
    g_HeapAllocators.Clear();
    g_HeapAllocatorsExist = true;
    g_DefaultHeapAllocator.Construct("MemoryManager default", CodeName::DefaultHeap);
    g_HeapAllocators.PushBack(&g_DefaultHeapAllocator.Get());
    {
        InternalScope scope;
        CreateSmallBlockPools();
    }
    if (!g_ExitHookRegistered.exchange(true))
        std::atexit(&ExitHook);

    if (ExchangeInitializationStage(InitializationStage::Initialized, InitializationStage::Initializing) !=
        InitializationStage::Initializing)
    {
        ReportInternal("false", k_ManagerFile, __LINE__, e_AssertSilent);
        return GetInitializationStage();
    }
    IOFile::Delete("MBD.txt", e_IOLiteralPath);
    g_BucketReportWritten.store(false);
    return InitializationStage::Initialized;
}

void* Allocate(size_t size, uint32_t alignment, int32_t flags)
{
    void* p = Allocate_Internal(size, alignment, flags);
    if (p != nullptr && memoryleaktracker::IsRecordingAllocations())
        memoryleaktracker::OnAllocate(p, size);
    return p;
}

void Free(void* p)
{
    // The record goes before the block: once released, another thread may receive the same
    // address and record it, and a late removal would erase that new record.
    if (p != nullptr && memoryleaktracker::IsRecordingFrees())
        memoryleaktracker::OnFree(p);
    Free_Internal(p);
}

void* Allocate_Internal(size_t size, uint32_t alignment, int32_t flags)
{
    if (size >= k_LargeRequest)
        ReportInternal("size < size_t(150 * 1024 * 1024)", k_ManagerFile, __LINE__, e_AssertSilent);

    // Initialize runs only until the manager is up; afterwards one atomic read decides.
    if (__builtin_expect(GetInitializationStage() != InitializationStage::Initialized, 0))
    {
        const InitializationStage stage = Initialize();
        if (stage != InitializationStage::Initialized)
            return AllocateFallback(size, alignment, stage);
    }

    detail::CountAllocation(Saturate32(size));
    uint64_t align = alignment < 8 ? 8 : alignment;
    if (!IsPowerOfTwo(align))
        align = std::bit_ceil(align);

    const uint64_t extra = align > 8 ? align - 8 : 0;
    const uint64_t small = (uint64_t(size) + 3 + extra) & ~uint64_t(3);
    if (small >= 1 && small <= k_SmallBlockMaxSize && tl_MemoryInternalDepth == 0)
    {
        if (void* block = AllocateSmall(uint32_t(small)))
            return reinterpret_cast<void*>((uintptr_t(block) + align - 1) & ~uintptr_t(align - 1));
    }

    // Sizes the 32-bit arithmetic of the block layout cannot describe fail like a refusal.
    const uint64_t total = uint64_t(size) + align + sizeof(ServiceBlock);
    void* raw = nullptr;
    if (size < (uint64_t(1) << 32) && total <= 0xFFFFFFFFu)
        raw = SystemHeapAllocate(size_t(total));
    if (raw != nullptr)
    {
        const uintptr_t user = (uintptr_t(raw) + align + 3) & ~uintptr_t(align - 1);
        const intptr_t alignOffset = intptr_t(user - uintptr_t(raw));
        if (alignOffset < intptr_t(sizeof(ServiceBlock)))
            ReportInternal("alignOffset >= sizeof(ServiceBlock)", k_ManagerFile, __LINE__, e_AssertSilent);
        if (alignOffset > intptr_t(total - size))
            ReportInternal("alignOffset <= (intptr_t)(totalSize - size)", k_ManagerFile, __LINE__, e_AssertSilent);
        reinterpret_cast<ServiceBlock*>(user - sizeof(ServiceBlock))->alignOffset = uint32_t(alignOffset);
        return reinterpret_cast<void*>(user);
    }

    g_LastFailedAllocationSize.store(Saturate32(size), std::memory_order_relaxed);
    // An alignment rounded up to 2^32 or more cannot be passed on to the retry (its 32 bits would
    // read 0, and the retry would serve an 8-aligned block as a success): refuse it here.
    if (tl_MemoryInternalDepth != 0 || align > 0xFFFFFFFFu)
    {
        if (!(flags & MEMORYMANAGER_AllowFailure))
            ReportOutOfMemory();
        return nullptr;
    }
    InternalScope scope;
    if (OutOfMemoryCallback callback = g_OutOfMemoryCallback.load())
        callback(Saturate32(total));
    else
        CompactProcessHeap();
    // The retry runs inside the manager: no small blocks, no second retry. The leak tracker sees
    // its result through the outer Allocate.
    return Allocate_Internal(size, uint32_t(align), flags);
}

void Free_Internal(void* p)
{
    if (p == nullptr)
        return;
    const InitializationStage stage = GetInitializationStage();
    if (stage != InitializationStage::Initialized)
    {
        WarnNotInitialized(false, stage);
        return;
    }
    detail::CountFree();
    if (MemoryBucket* bucket = FindBucket(p))
    {
        // FreeSmall moves a pointer advanced for alignment back to its block's start.
        FreeSmall(bucket, p);
        return;
    }
    if (IsFallbackBlock(p))
        return; // served before the manager was up: no header to read, never given back
    const uint32_t alignOffset = reinterpret_cast<const ServiceBlock*>(static_cast<uint8_t*>(p) - 4)->alignOffset;
    SystemHeapFree(static_cast<uint8_t*>(p) - alignOffset);
}

uint32_t GetSize(const void* p)
{
    if (p == nullptr)
        return 0;
    if (MemoryBucket* bucket = FindBucket(p))
    {
        const uint64_t offset = uint64_t(static_cast<const uint8_t*>(p) - bucket->GetData());
        const int32_t sizeClass = GetSmallBlockClass(bucket->GetOwner());
        const uint64_t index = sizeClass >= 0 ? BlockIndexOf(uint32_t(sizeClass), offset) : offset / bucket->GetBlockSpacing();
        return bucket->GetBlockSize() - uint32_t(offset - index * bucket->GetBlockSpacing());
    }
    if (IsFallbackBlock(p))
        return Saturate32(SystemHeapSize(p));
    const uint32_t alignOffset = reinterpret_cast<const ServiceBlock*>(static_cast<const uint8_t*>(p) - 4)->alignOffset;
    return Saturate32(SystemHeapSize(static_cast<const uint8_t*>(p) - alignOffset) - alignOffset);
}

void* ReallocateUntracked(void* p, size_t size, uint32_t alignment, int32_t flags)
{
    if (size == 0)
    {
        Free_Internal(p);
        return nullptr;
    }
    void* fresh = Allocate_Internal(size, alignment, flags);
    if (fresh == nullptr)
        return nullptr; // the caller keeps its block
    if (p != nullptr)
    {
        const uint32_t old = GetSize(p);
        std::memcpy(fresh, p, old < size ? old : size);
        Free_Internal(p);
    }
    return fresh;
}

void* Reallocate(void* p, size_t size, uint32_t alignment, int32_t flags)
{
    if (size == 0)
    {
        if (p != nullptr && memoryleaktracker::IsRecordingFrees())
            memoryleaktracker::OnFree(p);
        Free_Internal(p);
        return nullptr;
    }
    if (!memoryleaktracker::IsRecordingAllocations() && !memoryleaktracker::IsRecordingFrees())
        return ReallocateUntracked(p, size, alignment, flags);
    // As ReallocateUntracked, with the records moved before the old block is released.
    void* fresh = Allocate_Internal(size, alignment, flags);
    if (fresh == nullptr)
        return nullptr;
    if (p != nullptr)
    {
        const uint32_t old = GetSize(p);
        std::memcpy(fresh, p, old < size ? old : size);
    }
    memoryleaktracker::OnReallocate(p, fresh, size);
    Free_Internal(p);
    return fresh;
}

void* AllocateVirtual(size_t size, int32_t flags)
{
    // One page in front keeps the mapped length that munmap needs.
    const uint64_t page = GetPageSize() ? GetPageSize() : 4096;
    const uint64_t rounded = (uint64_t(size) + page - 1) / page * page;
    void* base = MAP_FAILED;
    if (rounded >= size && rounded + page > rounded)
        base = mmap(nullptr, size_t(rounded + page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
    {
        if (!(flags & MEMORYMANAGER_AllowFailure))
            ReportInternal("Out of memory", k_PlatformFile, __LINE__, e_AssertFatal);
        return nullptr;
    }
    *static_cast<uint64_t*>(base) = rounded + page;
    return static_cast<uint8_t*>(base) + page;
}

void FreeVirtual(void* p)
{
    if (p == nullptr)
        return;
    const uint64_t page = GetPageSize() ? GetPageSize() : 4096;
    uint8_t* base = static_cast<uint8_t*>(p) - page;
    munmap(base, size_t(*reinterpret_cast<uint64_t*>(base)));
}

void Shutdown()
{
    if (!IsInitialized())
    {
        ReportInternal("prevInitializationStage == InitializationStage::Initialized", k_ManagerFile, __LINE__,
                       e_AssertSilent);
        return;
    }
    ReportBucketSizes();
    TearDown();
}

void ReportBucketSizes()
{
    if (!g_BucketReportWritten.exchange(true))
        WriteBucketSizeReport();
}

void MarkOrderlyEnd() { g_OrderlyEnd.store(true); }
bool IsOrderlyEndMarked() { return g_OrderlyEnd.load(); }

void SetOutOfMemoryCallback(OutOfMemoryCallback callback) { g_OutOfMemoryCallback.store(callback); }
OutOfMemoryCallback GetOutOfMemoryCallback() { return g_OutOfMemoryCallback.load(); }
void SetLowMemoryCallback(OutOfMemoryCallback callback) { SetOutOfMemoryCallback(callback); }
uint32_t GetLastAllocationSize() { return detail::LastAllocationSizeOfThread(); }
uint32_t GetLastFailedAllocationSize() { return g_LastFailedAllocationSize.load(std::memory_order_relaxed); }
uint32_t GetAllocationCount() { return detail::SumAllocationCounts(); }
uint32_t GetFreeCount() { return detail::SumFreeCounts(); }

void ReportOutOfMemory()
{
    MemoryEventLog::LogMessage("Out of Memory");
    if (IsMemoryLoggingEnabled())
        MemoryEventLog::Flush();
    if (IsRunningOn64BitWindows())
        ReportInternal("Out of memory", k_ManagerFile, __LINE__, e_AssertFatal);
    else
        ReportInternal("Out of memory. A possible solution is to use the DirectX 11 version, if you aren't already. "
                       "Please consider upgrading to Windows 7 64-bit, if this doesn't help.",
                       k_ManagerFile, __LINE__, e_AssertFatal);
}

bool TryCompact(uint32_t requestedBytes)
{
    if (OutOfMemoryCallback callback = g_OutOfMemoryCallback.load())
        return callback(requestedBytes);
    CompactProcessHeap();
    const struct mallinfo2 info = mallinfo2();
    return uint64_t(requestedBytes) + 1024 < uint64_t(info.fordblks);
}

Mutex& GetLock() { return g_MemoryManagerLock.Get(); }

Mutex* GetLockIfInitialized() { return IsInitialized() ? &g_MemoryManagerLock.Get() : nullptr; }

uint32_t GetHeapAllocatorCount()
{
    if (!g_MemoryManagerLock.m_Initialized)
        return 0;
    ScopedLock lock(GetLock());
    return g_HeapAllocatorsExist ? g_HeapAllocators.Size() : 0;
}

HeapAllocator* GetHeapAllocator(uint32_t index)
{
    if (!g_MemoryManagerLock.m_Initialized)
        return nullptr;
    ScopedLock lock(GetLock());
    if (!g_HeapAllocatorsExist || index >= g_HeapAllocators.Size())
        return nullptr;
    return g_HeapAllocators[index];
}

void AddHeapAllocator(HeapAllocator* allocator)
{
    if (!g_MemoryManagerLock.m_Initialized)
        return;
    ScopedLock lock(GetLock());
    if (g_HeapAllocatorsExist)
        g_HeapAllocators.PushBack(allocator);
}

void RemoveHeapAllocator(HeapAllocator* allocator)
{
    if (!g_MemoryManagerLock.m_Initialized)
        return;
    ScopedLock lock(GetLock());
    if (!g_HeapAllocatorsExist)
        return;
    for (uint32_t i = 0; i < g_HeapAllocators.Size(); ++i)
    {
        if (g_HeapAllocators[i] == allocator)
        {
            g_HeapAllocators.Erase(i);
            return;
        }
    }
}

HeapAllocator* GetDefaultHeapAllocator()
{
    return g_DefaultHeapAllocator.m_Initialized ? &g_DefaultHeapAllocator.Get() : nullptr;
}
} // namespace CoreMemoryManager
