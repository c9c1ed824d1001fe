// The program's global operator new and delete: thin forwards to the memory manager's front
// door. Forms without an alignment argument ask for 16 bytes (what the platform promises for
// new); the aligned forms pass theirs. Sanitizer builds keep the run time's own operators.

#ifndef PAVO_SYSTEM_ALLOCATOR

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cstddef>
#include <new>

namespace
{
constexpr uint32_t k_DefaultNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void* NewOrThrow(std::size_t size, uint32_t alignment)
{
    void* p = CoreMemoryManager::Allocate(size, alignment, 0);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* NewOrNull(std::size_t size, uint32_t alignment) noexcept
{
    return CoreMemoryManager::Allocate(size, alignment, 0);
}

uint32_t Alignment(std::align_val_t alignment)
{
    const std::size_t value = static_cast<std::size_t>(alignment);
    return value > 0x80000000u ? 0x80000000u : uint32_t(value);
}
} // namespace

void* operator new(std::size_t size) { return NewOrThrow(size, k_DefaultNewAlignment); }
void* operator new[](std::size_t size) { return NewOrThrow(size, k_DefaultNewAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size, k_DefaultNewAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, k_DefaultNewAlignment);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return NewOrThrow(size, Alignment(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewOrThrow(size, Alignment(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, Alignment(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, Alignment(alignment));
}

void operator delete(void* p) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p) noexcept { CoreMemoryManager::Free(p); }
void operator delete(void* p, std::size_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CoreMemoryManager::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CoreMemoryManager::Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { CoreMemoryManager::Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { CoreMemoryManager::Free(p); }

#endif
