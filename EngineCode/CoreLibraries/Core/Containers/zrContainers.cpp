#include "EngineCode/CoreLibraries/Core/Containers/zrContainers.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <cstdint>

namespace
{
constexpr size_t k_ContainerAlignment = 8;

// The front door takes 32-bit alignments; anything larger cannot be honoured and fails.
void* AllocateThroughFrontDoor(size_t size, size_t alignment)
{
    if (alignment < k_ContainerAlignment)
        alignment = k_ContainerAlignment;
    if (alignment > UINT32_MAX)
        return nullptr;
    return CoreMemoryManager::Allocate(size, static_cast<uint32_t>(alignment), 0);
}

size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

void* ContainerAllocator::Allocate(size_t size, int32_t /*flags*/)
{
    return AllocateThroughFrontDoor(size, k_ContainerAlignment);
}

void* ContainerAllocator::AllocateAligned(size_t size, size_t alignment, size_t /*alignmentOffset*/, int32_t /*flags*/)
{
    return AllocateThroughFrontDoor(size, alignment);
}

void ContainerAllocator::Free(void* p, size_t /*size*/)
{
    CoreMemoryManager::Free(p);
}

void* AllocateContainerArray(size_t size, size_t alignment, size_t alignmentOffset, const char* /*name*/, int32_t flags,
                             uint32_t /*debugFlags*/, const char* /*file*/, int32_t /*line*/)
{
    if (alignmentOffset != 0)
        HandleAssert("alignmentOffset == 0", k_ContainersFile, 137, e_AssertSilent);
    return ContainerAllocator::AllocateAligned(size, alignment, alignmentOffset, flags);
}

size_t ContainerPool::NodeStride(size_t nodeSize, size_t nodeAlignment)
{
    if (nodeAlignment < alignof(void*))
        nodeAlignment = alignof(void*);
    if (nodeSize < sizeof(void*))
        nodeSize = sizeof(void*);
    return RoundUp(nodeSize, nodeAlignment);
}

void ContainerPool::Init(void* memory, size_t bytes, size_t nodeSize, size_t nodeAlignment)
{
    if (nodeAlignment < alignof(void*))
        nodeAlignment = alignof(void*);
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t first = RoundUp(start, nodeAlignment);
    const size_t stride = NodeStride(nodeSize, nodeAlignment);
    const size_t usable = first - start < bytes ? bytes - (first - start) : 0;
    const size_t nodes = usable / stride;

    m_pHead = nullptr;
    m_pNext = reinterpret_cast<void*>(first);
    m_pBegin = m_pNext;
    m_pCapacity = reinterpret_cast<void*>(first + nodes * stride);
    m_nNodeSize = stride;
}

void* ContainerPool::Allocate(size_t /*nodeCount*/, int32_t /*flags*/)
{
    if (m_pHead != nullptr)
    {
        void* node = m_pHead;
        m_pHead = *static_cast<void**>(node);
        return node;
    }
    if (m_pNext != m_pCapacity)
    {
        void* node = m_pNext;
        m_pNext = static_cast<unsigned char*>(m_pNext) + m_nNodeSize;
        return node;
    }
    HandleAssert("mem\nContainer is out of memory.\n", k_ContainersFile, 47, e_AssertSilent);
    return nullptr;
}

void ContainerPool::Free(void* node)
{
    *static_cast<void**>(node) = m_pHead;
    m_pHead = node;
}

bool ContainerPool::Contains(const void* p) const
{
    const auto* q = static_cast<const unsigned char*>(p);
    return m_pBegin != nullptr && q >= static_cast<const unsigned char*>(m_pBegin) &&
           q < static_cast<const unsigned char*>(m_pCapacity);
}
