#pragma once
// Allocation hooks: let memory profiling see memory the process obtains without the engine's
// memory manager. While enabled, anonymous mappings made through mmap and released through
// munmap by any module of the process become A and F records of kind 2 (virtual range) in the
// memory event log (only while that log records).
//
// How: the executable that links this unit defines mmap and munmap itself, so that calls of
// other modules bound through the dynamic linker reach these definitions, which always pass the
// call straight to the kernel and record only while the hooks are on. glibc's own mappings
// inside malloc and thread creation use its internal entry and are not seen. The definitions
// are left out in builds with a sanitizer and with PAVO_SYSTEM_ALLOCATOR (the sanitizers own
// these functions); there Install reports failure and the hooks stay off.
//
// Heaps: this platform has no system heaps that modules create by handle, so nothing enters
// the heap registry on its own; GetHeapName returns null for every heap nobody registered.
//
// Threads: every call may be made from any thread. The hook depth is per thread.

#include <cstdint>

// Turns the hooks on (a second call while on does nothing); when they cannot be placed they
// stay off and a later call tries again.
void EnableAllocationHooks();
// Turns the hooks off; nothing when they are off.
void DisableAllocationHooks();
bool AreAllocationHooksEnabled();

namespace AllocationHooks
{
// Places the hooks; false when this build cannot interpose the functions.
bool Install();
// Removes every hook in place.
void Remove();
} // namespace AllocationHooks

// The heap registry: heap handle -> the code address of its creator, and the creator module's
// file name, resolved on the first query and kept. Guarded by its own lock.
void RegisterHeap(uintptr_t heap, uintptr_t creator);
// A heap without record is ignored.
void UnregisterHeap(uintptr_t heap);
// The file name of the module holding the creator address (the executable's when no module
// holds it), or null when the heap has no record.
const char* GetHeapName(uintptr_t heap);

// The calling thread's hook depth: records are written only by the outermost hook of a thread,
// so a caller can raise the depth to keep the hooks from recording while it works.
void RaiseHookDepth();
void LowerHookDepth();
int32_t GetHookDepth();
