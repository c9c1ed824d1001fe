#pragma once
// The memory manager's front door: every dynamic allocation of the program passes through
// CoreMemoryManager::Allocate and CoreMemoryManager::Free (the global operator new and delete
// forward to them). Requests of up to 256 bytes after rounding are served by 64 size classes of
// small-block buckets; larger ones by the process heap behind a 4-byte ServiceBlock holding the
// distance back to the raw block.
//
// The manager brings itself up inside the first allocation of the process (nothing needs to be
// called first) and keeps all of its own bookkeeping in static storage. While it is not
// Initialized, requests are served straight from the process heap and frees are ignored.
// All operations may be called from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

class Mutex;
class HeapAllocator;

// Allocate flag: a request that cannot be met returns null without the out-of-memory report.
inline constexpr int32_t MEMORYMANAGER_AllowFailure = 0x10;

// The block header in front of every heap block served while Initialized.
struct ServiceBlock
{
    uint32_t alignOffset; // user address - raw block start; 4 .. alignment + 3
};

// Writes the recommended small-block bucket capacities to "MBD.txt" (first step of the
// teardown). The bucket reports define it; a do-nothing default keeps programs without them
// linkable.
void WriteBucketSizeReport();

namespace CoreMemoryManager
{
enum class InitializationStage : int32_t
{
    NotInitialized = 0,
    Initializing = 1,
    Initialized = 2,
    ShuttingDown = 3,
    ShutDown = 4,
};

using OutOfMemoryCallback = bool (*)(uint32_t requestedBytes);

// Sizes of 4 GiB or more, or whose size + alignment + 4 does not fit 32 bits, fail like a
// request the heap refuses. Alignments below 8 are raised to 8, others to a power of two; one
// that rounds up to 2^32 or more is refused at once (no compaction, no retry).
void* Allocate(size_t size, uint32_t alignment, int32_t flags);
inline void* Allocate(size_t size, uint32_t alignment) { return Allocate(size, alignment, 0); }
// Null is ignored; so is every free while the stage is not Initialized.
void Free(void* p);
void* Allocate_Internal(size_t size, uint32_t alignment, int32_t flags);
void Free_Internal(void* p);
// Usable bytes from `p` to the end of its block; 0 for null.
uint32_t GetSize(const void* p);

// New size 0 frees `p` and returns null. Otherwise allocates, copies the smaller of the old
// usable size and the new size and frees `p`. When the new allocation fails, `p` is kept (not
// freed) and null is returned, so a caller never holds a freed block.
void* ReallocateUntracked(void* p, size_t size, uint32_t alignment, int32_t flags);
// ReallocateUntracked, then the leak tracker forgets `p` and records the result.
void* Reallocate(void* p, size_t size, uint32_t alignment, int32_t flags);

// Read-write virtual memory rounded up to the page size; FreeVirtual takes null.
void* AllocateVirtual(size_t size, int32_t flags);
void FreeVirtual(void* p);

// The process heap underneath (glibc malloc/free); they write the event log's A and F records.
void* SystemHeapAllocate(size_t size);
void SystemHeapFree(void* raw);
size_t SystemHeapSize(const void* raw);

InitializationStage Initialize();
// Teardown of the manager. Runs the bucket report first, then the teardown steps; callers that
// need static destructors to run with a working manager use MarkOrderlyEnd instead.
void Shutdown();
// Called by the program's main at its orderly end: the exit hook registered by Initialize then
// runs the teardown after every static destructor. Without it the process ends with the
// manager still Initialized.
void MarkOrderlyEnd();
bool IsOrderlyEndMarked();
// Writes "MBD.txt" (WriteBucketSizeReport) once per initialisation: the program's orderly
// teardown calls it in its place after the leak report, and Shutdown then writes nothing more.
void ReportBucketSizes();

void SetOutOfMemoryCallback(OutOfMemoryCallback callback);
OutOfMemoryCallback GetOutOfMemoryCallback();
void SetLowMemoryCallback(OutOfMemoryCallback callback);
// Size of the calling thread's latest request (a crash report thus names the crashing thread's).
uint32_t GetLastAllocationSize();
// Size of the latest request the process heap refused, on any thread.
uint32_t GetLastFailedAllocationSize();
// Requests served and non-null frees while Initialized, summed over the threads (exact once the
// other threads are quiet or joined; never decreasing).
uint32_t GetAllocationCount();
uint32_t GetFreeCount();
void ReportOutOfMemory();
// With a callback: its answer. Else true when requestedBytes + 1024 is below what compacting the
// process heap released.
bool TryCompact(uint32_t requestedBytes);

InitializationStage GetInitializationStage();
bool IsInitialized();
InitializationStage ExchangeInitializationStage(InitializationStage desired, InitializationStage expected);
bool IsInternalScope();

// Raises the calling thread's tl_MemoryInternalDepth for its lifetime: allocations of the thread
// bypass the small-block pools and a failed heap request is neither compacted nor retried.
class InternalScope
{
public:
    InternalScope();
    ~InternalScope();
    InternalScope(const InternalScope&) = delete;
    InternalScope& operator=(const InternalScope&) = delete;
};

// The manager lock (recursive); reported through the StaticPtr check when it does not exist.
Mutex& GetLock();
// The manager lock while Initialized, else null.
Mutex* GetLockIfInitialized();

// Registry of initialised heap allocators (up to 64), each call under the manager lock.
uint32_t GetHeapAllocatorCount();
HeapAllocator* GetHeapAllocator(uint32_t index);
void AddHeapAllocator(HeapAllocator* allocator);
void RemoveHeapAllocator(HeapAllocator* allocator);
HeapAllocator* GetDefaultHeapAllocator();

// Checks every small-block bucket (the heap check of the platform has nothing we own).
void ValidateMemory();
} // namespace CoreMemoryManager
