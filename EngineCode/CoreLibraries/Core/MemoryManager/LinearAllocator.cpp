#include "EngineCode/CoreLibraries/Core/MemoryManager/LinearAllocator.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

namespace
{
constexpr const char* k_LinearAllocatorFile = "EngineCode/CoreLibraries/Core/MemoryManager/LinearAllocator";
}

LinearAllocator::~LinearAllocator()
{
    if (m_Pool != nullptr)
        CoreMemoryManager::Free(m_Pool);
    m_Pool = nullptr;
    m_CurrentPos = nullptr;
}

void LinearAllocator::Initialize(uint32_t size)
{
    ScopedLock lock(m_Mutex);
    if (m_Pool != nullptr)
    {
        HandleAssert("m_Pool == 0", k_LinearAllocatorFile, __LINE__, e_AssertSilent);
        return;
    }
    m_Size = size;
    m_Pool = m_CurrentPos = static_cast<uint8_t*>(CoreMemoryManager::Allocate(size, 8, 0));
    if (m_Pool == nullptr)
        m_Size = 0;
}

void* LinearAllocator::Allocate(uint32_t numBytes)
{
    ScopedLock lock(m_Mutex);
    const uint64_t used = uint64_t(m_CurrentPos - m_Pool);
    const uint64_t end = used + numBytes;
    // The report keeps its strict comparison: a request that ends exactly at the end is still
    // reported, but served.
    if (end >= m_Size)
        HandleAssert("( m_CurrentPos + numBytes ) < ( m_Pool + m_Size )", k_LinearAllocatorFile, __LINE__,
                     e_AssertSilent);
    if (m_Pool == nullptr || end > m_Size)
        return nullptr;
    void* result = m_CurrentPos;
    m_CurrentPos += numBytes;
    return result;
}

void LinearAllocator::Free(void*) {}
