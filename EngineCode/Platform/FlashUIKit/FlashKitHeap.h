#pragma once
// The Flash UI kit's global memory heap, as far as the engine's creation templates need it: a
// block of a given size, and the release of such a block. Classes built on the kit's
// reference-counted user data route their allocation and release functions here, so that both
// always come from the same heap.
//
// Until the kit itself is wired in, the heap is the engine's memory manager. The kit's start-up
// installs its own functions through SetFunctions before the first kit object is made; blocks
// must be freed through the functions that allocated them. Any thread.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <atomic>
#include <cstddef>

namespace FlashKitHeap
{
using AllocateFunction = void* (*)(std::size_t size);
using FreeFunction = void (*)(void* p);

// Kit blocks are 16-byte aligned like the kit's own allocator; failure returns null quietly,
// as the kit's heap does.
inline void* DefaultAllocate(std::size_t size)
{
    return CoreMemoryManager::Allocate(size, 16, MEMORYMANAGER_AllowFailure);
}
inline void DefaultFree(void* p)
{
    CoreMemoryManager::Free(p);
}

namespace detail
{
inline std::atomic<AllocateFunction> g_Allocate{&DefaultAllocate};
inline std::atomic<FreeFunction> g_Free{&DefaultFree};
} // namespace detail

// Null when the heap cannot supply the block.
inline void* Allocate(std::size_t size)
{
    return detail::g_Allocate.load(std::memory_order_acquire)(size);
}
// Takes null.
inline void Free(void* p)
{
    if (p != nullptr)
        detail::g_Free.load(std::memory_order_acquire)(p);
}

// Installs the heap's functions; null restores the default for that function.
inline void SetFunctions(AllocateFunction allocate, FreeFunction free)
{
    detail::g_Allocate.store(allocate != nullptr ? allocate : &DefaultAllocate, std::memory_order_release);
    detail::g_Free.store(free != nullptr ? free : &DefaultFree, std::memory_order_release);
}
} // namespace FlashKitHeap
