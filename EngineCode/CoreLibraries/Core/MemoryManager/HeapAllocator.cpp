#include "EngineCode/CoreLibraries/Core/MemoryManager/HeapAllocator.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* k_HeapAllocatorFile = "EngineCode/CoreLibraries/Core/MemoryManager/HeapAllocator";

// Inlined into each caller: the handler tells call sites apart by their return address.
__attribute__((always_inline)) inline void Report(const char* condition, const char* message, int32_t line)
{
    CoreMemoryManager::InternalScope scope;
    char text[512];
    std::snprintf(text, sizeof(text), "%s\n%s\n", condition, message);
    HandleAssert(text, k_HeapAllocatorFile, line, e_AssertSilent);
}
} // namespace

HeapAllocator::HeapAllocator(const char* name, int32_t codeName)
    : m_Name(name), m_CodeName(codeName), m_MaxSize(0), m_Used(0)
{
}

HeapAllocator::~HeapAllocator()
{
    MemoryEventLog::LogDestroy(this);
    CoreMemoryManager::RemoveHeapAllocator(this);
    m_Used.exchange(0);
}

void HeapAllocator::Initialize(uint32_t, uint32_t maxSize)
{
    ScopeStackGuard scope(m_CodeName, "HeapAllocator::Initialize", __FILE__, __LINE__);
    m_Used.exchange(0);
    m_MaxSize = maxSize;
    CoreMemoryManager::AddHeapAllocator(this);
    MemoryEventLog::LogChange(this, nullptr, nullptr, e_MemoryEventHeapBlock);
}

void* HeapAllocator::Allocate(uint32_t size, uint32_t alignment)
{
    if (alignment < 8)
        alignment = 8;
    if (!std::has_single_bit(alignment))
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Alignment %d not a power of 2\n", int32_t(alignment));
        Report("false", message, __LINE__);
        alignment = alignment > 0x80000000u ? 0x80000000u : std::bit_ceil(alignment);
    }
    const uint32_t before = m_Used.fetch_add(size);
    if (m_MaxSize != 0 && before > m_MaxSize)
    {
        m_Used.fetch_sub(size);
        char message[256];
        std::snprintf(message, sizeof(message), "%s heap is out of memory.", m_Name);
        Report("false", message, __LINE__);
        return nullptr;
    }
    void* mem = CoreMemoryManager::Allocate(size, alignment, 0);
    if (mem == nullptr)
    {
        m_Used.fetch_sub(size);
        char message[256];
        std::snprintf(message, sizeof(message), "%s heap is out of memory allocating %u bytes.", m_Name, size);
        Report("mem != 0", message, __LINE__);
        return nullptr;
    }
    m_Used.fetch_add(CoreMemoryManager::GetSize(mem) - size);
    MemoryEventLog::LogAlloc(mem, this, size, e_MemoryEventHeapBlock);
    return mem;
}

void* HeapAllocator::Reallocate(void* p, uint32_t size, uint32_t alignment)
{
    if (size == 0)
    {
        Free(p);
        return nullptr;
    }
    void* fresh = Allocate(size, alignment);
    if (fresh == nullptr)
        return nullptr; // the caller keeps its block
    if (p != nullptr)
    {
        const uint32_t old = GetSize(p);
        std::memcpy(fresh, p, old < size ? old : size);
        Free(p);
    }
    return fresh;
}

uint32_t HeapAllocator::GetSize(void* p) { return p ? CoreMemoryManager::GetSize(p) : 0; }

void HeapAllocator::Free(void* p)
{
    if (p == nullptr)
        return;
    const uint32_t size = CoreMemoryManager::GetSize(p);
    MemoryEventLog::LogFree(p, this, e_MemoryEventHeapBlock);
    CoreMemoryManager::Free(p);
    m_Used.fetch_sub(size);
}

uint32_t HeapAllocator::GetTotalSize() const
{
    Report("false", "Not implemented.", __LINE__);
    return 0;
}
