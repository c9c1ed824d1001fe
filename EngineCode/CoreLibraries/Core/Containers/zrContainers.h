#pragma once
// Allocation hooks of the node-based and fixed-capacity standard containers: every container
// allocation goes through the memory manager's front door, and fixed-capacity containers take
// their nodes from a pool reserved up front that reports when it runs out.
//
// - ContainerAllocator: the raw hooks (front door, alignment 8 or the requested one above 8).
// - StdContainerAllocator<T>: a standard allocator over those hooks (stateless, all equal).
// - ContainerPool: a fixed node pool over a caller-owned buffer (free list + bump pointer).
// - FixedNodePool<N, MaxNodeSize> and FixedPoolAllocator<T>: N nodes for a standard container,
//   reserved inside the pool object; allocation never touches the memory manager afterwards.
// All of them may be used from one thread at a time per pool; the hooks themselves from any thread.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

// Where the hooks' assertions say they come from.
inline constexpr const char* k_ContainersFile = "EngineCode/CoreLibraries/Core/Containers/zrContainers";

class ContainerAllocator
{
public:
    // Blocks of `size` bytes aligned to 8. Flags are ignored. Null when the front door fails.
    static void* Allocate(size_t size, int32_t flags = 0);
    // Blocks aligned to `alignment` (raised to 8). The offset is ignored; flags too.
    static void* AllocateAligned(size_t size, size_t alignment, size_t alignmentOffset, int32_t flags = 0);
    // Takes null.
    static void Free(void* p, size_t size = 0);
};

// The aligned array hook of the container library's interface: like AllocateAligned, but an
// alignment offset other than 0 is reported ("alignmentOffset == 0"); the block is returned all
// the same, aligned to `alignment`. The name and debug arguments are ignored.
void* AllocateContainerArray(size_t size, size_t alignment, size_t alignmentOffset, const char* name, int32_t flags,
                             uint32_t debugFlags, const char* file, int32_t line);

// Standard allocator over ContainerAllocator: the plain form for alignments up to 8, the aligned
// form above. Throws std::bad_alloc when the front door fails (and std::bad_array_new_length for a
// count whose byte size does not fit), so a container never links a null element.
template <typename T> class StdContainerAllocator
{
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    StdContainerAllocator() noexcept = default;
    template <typename U> StdContainerAllocator(const StdContainerAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* p = alignof(T) <= 8 ? ContainerAllocator::Allocate(n * sizeof(T))
                                  : ContainerAllocator::AllocateAligned(n * sizeof(T), alignof(T), 0);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept { ContainerAllocator::Free(p, n * sizeof(T)); }

    template <typename U> bool operator==(const StdContainerAllocator<U>&) const noexcept { return true; }
};

// A fixed node pool: nodes of one size carved from a buffer that the pool does not own. Freed
// nodes go on a free list (the node's first word links to the next free node) and are reused
// newest first; the buffer itself is never given back by the pool.
struct ContainerPool
{
    void* m_pHead = nullptr;     // most recently freed node; null when none
    void* m_pNext = nullptr;     // first node never handed out
    void* m_pCapacity = nullptr; // end of the usable buffer
    size_t m_nNodeSize = 0;      // bytes between nodes
    void* m_pBegin = nullptr;    // first node of the buffer (tells the pool's nodes from others)

    // Lays the pool over `bytes` bytes at `memory`: the start is raised to `nodeAlignment`, the
    // node size to a multiple of it (at least a pointer, for the free-list link), and the end is
    // lowered to the last whole node.
    void Init(void* memory, size_t bytes, size_t nodeSize, size_t nodeAlignment);
    // The distance between nodes that Init chooses.
    static size_t NodeStride(size_t nodeSize, size_t nodeAlignment);

    // A node, or null after the report "mem" / "Container is out of memory." when the free list
    // is empty and no fresh node is left. The count and flags are ignored (one node per call).
    void* Allocate(size_t nodeCount = 1, int32_t flags = 0);
    // Pushes a node that Allocate handed out onto the free list.
    void Free(void* node);

    bool Contains(const void* p) const;
    bool IsInitialized() const { return m_nNodeSize != 0; }
};

// Storage for `NodeCount` nodes of up to `MaxNodeSize` bytes, and the pool over it. The node size
// is taken from the first node the container asks for (the container's own node type), so the
// capacity is exactly `NodeCount` nodes whatever the library's node layout is.
template <size_t NodeCount, size_t MaxNodeSize = 64> class FixedNodePool
{
    static_assert(NodeCount > 0, "a fixed node pool needs at least one node");
    static_assert(MaxNodeSize >= sizeof(void*), "a node must hold the free-list link");

public:
    static constexpr size_t k_NodeCount = NodeCount;
    static constexpr size_t k_MaxNodeSize = MaxNodeSize;

    FixedNodePool() = default;
    FixedNodePool(const FixedNodePool&) = delete;
    FixedNodePool& operator=(const FixedNodePool&) = delete;

    // Serves one node of `nodeSize` bytes and `nodeAlignment`; the first call fixes the node
    // size. Null when the node does not fit the pool's nodes (not reported: the caller goes to
    // the heap) or, after the report, when the pool is exhausted.
    void* AllocateNode(size_t nodeSize, size_t nodeAlignment, bool& servedByPool)
    {
        servedByPool = false;
        if (!m_Pool.IsInitialized())
        {
            if (nodeSize > MaxNodeSize || nodeAlignment > alignof(std::max_align_t))
                return nullptr;
            m_Pool.Init(m_Buffer, ContainerPool::NodeStride(nodeSize, nodeAlignment) * NodeCount, nodeSize,
                        nodeAlignment);
        }
        if (nodeSize > m_Pool.m_nNodeSize || nodeAlignment > alignof(std::max_align_t))
            return nullptr;
        servedByPool = true;
        return m_Pool.Allocate();
    }
    void FreeNode(void* node) { m_Pool.Free(node); }
    bool Contains(const void* p) const { return m_Pool.IsInitialized() && m_Pool.Contains(p); }
    const ContainerPool& GetPool() const { return m_Pool; }

private:
    alignas(
        std::max_align_t) unsigned char m_Buffer[NodeCount * ((MaxNodeSize + alignof(std::max_align_t) - 1) /
                                                              alignof(std::max_align_t) * alignof(std::max_align_t))];
    ContainerPool m_Pool;
};

// Standard allocator that takes single nodes from a FixedNodePool and anything else (the bucket
// arrays of hash containers) from the front door. An exhausted pool is reported and the
// allocation throws std::bad_alloc, so the insertion fails and the container stays as it was.
// Copies share the pool; two allocators are equal when they use the same pool. The pool must
// outlive every container that uses it.
template <typename T, typename Pool> class FixedPoolAllocator
{
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    template <typename U> struct rebind
    {
        using other = FixedPoolAllocator<U, Pool>;
    };

    explicit FixedPoolAllocator(Pool& pool) noexcept : m_pPool(&pool) {}
    template <typename U>
    FixedPoolAllocator(const FixedPoolAllocator<U, Pool>& other) noexcept : m_pPool(other.GetPool())
    {
    }

    T* allocate(size_t n)
    {
        if (n == 1)
        {
            bool servedByPool = false;
            void* node = m_pPool->AllocateNode(sizeof(T), alignof(T), servedByPool);
            if (servedByPool)
            {
                if (node == nullptr)
                    throw std::bad_alloc();
                return static_cast<T*>(node);
            }
        }
        return StdContainerAllocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (p == nullptr)
            return;
        if (m_pPool->Contains(p))
            m_pPool->FreeNode(p);
        else
            StdContainerAllocator<T>().deallocate(p, n);
    }

    Pool* GetPool() const noexcept { return m_pPool; }
    template <typename U> bool operator==(const FixedPoolAllocator<U, Pool>& other) const noexcept
    {
        return m_pPool == other.GetPool();
    }

private:
    Pool* m_pPool;
};
