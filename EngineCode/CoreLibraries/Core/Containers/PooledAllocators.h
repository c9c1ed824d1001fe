#pragma once
// Chunk pools for small container elements, and the two standard allocators built on them:
// PooledNodeAllocator (single nodes of lists, maps and sets) and PooledArrayAllocator (runs of up
// to 32 elements from four pools of 4, 8, 16 and 32 elements). Requests no pool serves go to the
// memory manager's front door.
//
// A pool grows by blocks of 128 chunks taken with the engine's operator new and never shrinks
// while chunks are in use. Each pool is a process-wide instance per (chunk size, alignment, tag),
// so two element types of the same size never share a pool. Every pool operation holds the pool's
// recursive lock: a pool may be used from any thread (its creation on first use is guarded by the
// compiler's thread-safe initialisation of function-local statics).
//
// Teardown: the pool's exit handler releases its blocks only once no chunk is handed out; while
// chunks are still in use (static containers destroyed after the handler ran), the blocks stay
// and are given back when the last chunk returns. The pool object and its lock are never
// destroyed, so those late frees always find them.

#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryEventLog.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

template <size_t ChunkSize, size_t ChunkAlign, typename Tag> class ChunkPool
{
    static_assert(ChunkSize > 0, "chunks hold at least one byte");
    static_assert((ChunkAlign & (ChunkAlign - 1)) == 0, "alignment must be a power of two");

    static constexpr size_t Max(size_t a, size_t b) { return a > b ? a : b; }

public:
    static constexpr uint32_t k_ChunksPerBlock = 128;
    // Chunks are aligned for the element and can hold the free-list link.
    static constexpr size_t k_ChunkAlignment = Max(ChunkAlign, alignof(void*));
    static constexpr size_t k_ChunkStride =
        (Max(ChunkSize, sizeof(void*)) + k_ChunkAlignment - 1) / k_ChunkAlignment * k_ChunkAlignment;
    // The block's link word, padded so that chunk 0 keeps the block's alignment.
    static constexpr size_t k_BlockAlignment = Max(ChunkAlign, alignof(std::max_align_t));
    static constexpr size_t k_BlockHeaderSize = k_BlockAlignment;
    static constexpr size_t k_BlockSize = k_BlockHeaderSize + k_ChunksPerBlock * k_ChunkStride;

    // The process-wide pool of this instantiation, created empty on the first call.
    static ChunkPool& Instance()
    {
        static ChunkPool* s_Instance = Create();
        return *s_Instance;
    }

    // A chunk of ChunkSize bytes; null (pool unchanged) when a needed block cannot be had.
    void* Allocate()
    {
        ScopedLock lock(m_Lock);
        if (m_pFreeList == nullptr)
        {
            void* block = ::operator new(k_BlockSize, std::align_val_t(k_BlockAlignment), std::nothrow);
            if (block == nullptr)
                return nullptr;
            auto* bytes = static_cast<unsigned char*>(block);
            for (uint32_t i = 0; i < k_ChunksPerBlock; ++i)
            {
                void* next = i + 1 < k_ChunksPerBlock ? ChunkAt(bytes, i + 1) : nullptr;
                *static_cast<void**>(ChunkAt(bytes, i)) = next;
            }
            *static_cast<void**>(block) = m_pBlocks;
            ++m_nBlocks;
            m_pBlocks = block;
            m_pFreeList = ChunkAt(bytes, 0);
            MemoryEventLog::LogChange(block, block, bytes + k_BlockHeaderSize, e_MemoryEventHeapBlock);
        }
        void* chunk = m_pFreeList;
        m_pFreeList = *static_cast<void**>(chunk);
        ++m_nUsed;
        // The block walk only feeds the event log; skip it while the log is off.
        if (IsMemoryLoggingEnabled())
            MemoryEventLog::LogAlloc(chunk, FindBlock(chunk), static_cast<uint32_t>(ChunkSize), e_MemoryEventHeapBlock);
        return chunk;
    }

    // Returns a chunk that Allocate of this pool handed out (not null-safe, not checked). When a
    // release was put off because chunks were in use, the last returning chunk completes it.
    void Free(void* chunk)
    {
        ScopedLock lock(m_Lock);
        if (IsMemoryLoggingEnabled())
            MemoryEventLog::LogFree(chunk, FindBlock(chunk), e_MemoryEventHeapBlock);
        *static_cast<void**>(chunk) = m_pFreeList;
        --m_nUsed;
        m_pFreeList = chunk;
        if (m_nUsed == 0 && m_bReleasePending)
            ReleaseBlocks();
    }

    // The block whose chunks hold `p` (from the start of chunk 0 to the start of the last
    // chunk), or null for null, a block's own link word and foreign pointers. Linear in blocks.
    void* FindBlock(const void* p)
    {
        ScopedLock lock(m_Lock);
        if (p == nullptr)
            return nullptr;
        const auto* q = static_cast<const unsigned char*>(p);
        for (void* block = m_pBlocks; block != nullptr; block = *static_cast<void**>(block))
        {
            const auto* b = static_cast<const unsigned char*>(block);
            if (b + k_BlockHeaderSize <= q && q <= b + k_BlockHeaderSize + (k_ChunksPerBlock - 1) * k_ChunkStride)
                return block;
        }
        return nullptr;
    }

    // Gives every block back and empties the pool when no chunk is handed out. While chunks are
    // in use it puts the release off until the last of them is freed: their memory stays valid.
    void Release()
    {
        ScopedLock lock(m_Lock);
        if (m_nUsed != 0)
        {
            m_bReleasePending = true;
            return;
        }
        ReleaseBlocks();
    }

    uint32_t GetUsedCount()
    {
        ScopedLock lock(m_Lock);
        return m_nUsed;
    }
    uint32_t GetBlockCount()
    {
        ScopedLock lock(m_Lock);
        return m_nBlocks;
    }
    bool IsReleasePending()
    {
        ScopedLock lock(m_Lock);
        return m_bReleasePending;
    }
    static void* ChunkAt(void* block, uint32_t index)
    {
        return static_cast<unsigned char*>(block) + k_BlockHeaderSize + index * k_ChunkStride;
    }

    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;

private:
    ChunkPool() = default;
    ~ChunkPool() = delete;

    // Built in static storage that is never destroyed; the exit handler only releases blocks.
    static ChunkPool* Create()
    {
        alignas(ChunkPool) static unsigned char s_Storage[sizeof(ChunkPool)];
        ChunkPool* pool = ::new (static_cast<void*>(s_Storage)) ChunkPool();
        std::atexit(&ReleaseAtExit);
        return pool;
    }
    static void ReleaseAtExit() { Instance().Release(); }

    void ReleaseBlocks()
    {
        void* block = m_pBlocks;
        while (block != nullptr)
        {
            void* next = *static_cast<void**>(block);
            MemoryEventLog::LogDestroy(block);
            ::operator delete(block, std::align_val_t(k_BlockAlignment));
            block = next;
        }
        m_pBlocks = nullptr;
        m_pFreeList = nullptr;
        m_nUsed = 0;
        m_nBlocks = 0;
        m_bReleasePending = false;
    }

    void* m_pBlocks = nullptr;   // newest block; blocks are linked through their first word
    void* m_pFreeList = nullptr; // first free chunk; a free chunk's first word links the next
    uint32_t m_nUsed = 0;        // chunks handed out and not yet freed
    uint32_t m_nBlocks = 0;
    bool m_bReleasePending = false;
    Mutex m_Lock;
};

namespace pooledallocators_detail
{
// Heap requests of the allocators: front door, element alignment (at least 8). Throws like
// operator new so that a container never links a null element.
template <typename T> T* AllocateFromHeap(size_t n)
{
    if (n > std::numeric_limits<size_t>::max() / sizeof(T))
        throw std::bad_array_new_length();
    constexpr uint32_t alignment = alignof(T) > 8 ? static_cast<uint32_t>(alignof(T)) : 8u;
    void* p = CoreMemoryManager::Allocate(n * sizeof(T), alignment, 0);
    if (p == nullptr)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

template <typename T> struct ArrayTag
{
};
} // namespace pooledallocators_detail

// Single elements from a chunk pool of the element's size; any other count from the front door.
template <typename T> class PooledNodeAllocator
{
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    using Pool = ChunkPool<sizeof(T), alignof(T), T>;

    PooledNodeAllocator() noexcept = default;
    template <typename U> PooledNodeAllocator(const PooledNodeAllocator<U>&) noexcept {}

    // Throws std::bad_alloc when the pool cannot grow or the front door fails.
    T* allocate(size_t n)
    {
        if (n != 1)
            return pooledallocators_detail::AllocateFromHeap<T>(n);
        void* chunk = Pool::Instance().Allocate();
        if (chunk == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(chunk);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (p == nullptr)
            return;
        if (n == 1)
            Pool::Instance().Free(p);
        else
            CoreMemoryManager::Free(p);
    }

    template <typename U> bool operator==(const PooledNodeAllocator<U>&) const noexcept { return true; }
};

// Runs of up to 32 elements from four pools (4, 8, 16 and 32 elements; 0 counts as up to 4);
// longer runs from the front door. The size class of the count decides where memory goes, so
// deallocate must receive the count that allocate was given. The class lock is taken before the
// pool's lock, never the reverse.
template <typename T> class PooledArrayAllocator
{
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    template <uint32_t Elements>
    using Pool = ChunkPool<Elements * sizeof(T), alignof(T), pooledallocators_detail::ArrayTag<T>>;

    PooledArrayAllocator() noexcept = default;
    template <typename U> PooledArrayAllocator(const PooledArrayAllocator<U>&) noexcept {}

    // The pool that serves a count, as its element capacity (4, 8, 16, 32), or 0 for the heap.
    static constexpr uint32_t SizeClass(size_t n) { return n <= 4 ? 4 : n <= 8 ? 8 : n <= 16 ? 16 : n <= 32 ? 32 : 0; }

    T* allocate(size_t n)
    {
        const uint32_t sizeClass = SizeClass(n);
        if (sizeClass == 0)
            return pooledallocators_detail::AllocateFromHeap<T>(n);
        void* chunk;
        {
            ScopedLock lock(GetLock());
            chunk = AllocateFromClass(sizeClass);
        }
        if (chunk == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(chunk);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (p == nullptr)
            return;
        const uint32_t sizeClass = SizeClass(n);
        if (sizeClass == 0)
        {
            CoreMemoryManager::Free(p);
            return;
        }
        ScopedLock lock(GetLock());
        FreeToClass(sizeClass, p);
    }

    template <typename U> bool operator==(const PooledArrayAllocator<U>&) const noexcept { return true; }

private:
    // The class lock lives in static storage that is never destroyed: containers destroyed at
    // exit after the other statics still find it.
    static Mutex& GetLock()
    {
        static Mutex* s_Lock = ::new (static_cast<void*>(s_LockStorage)) Mutex();
        return *s_Lock;
    }
    static void* AllocateFromClass(uint32_t sizeClass)
    {
        switch (sizeClass)
        {
        case 4:
            return Pool<4>::Instance().Allocate();
        case 8:
            return Pool<8>::Instance().Allocate();
        case 16:
            return Pool<16>::Instance().Allocate();
        default:
            return Pool<32>::Instance().Allocate();
        }
    }
    static void FreeToClass(uint32_t sizeClass, void* chunk)
    {
        switch (sizeClass)
        {
        case 4:
            Pool<4>::Instance().Free(chunk);
            break;
        case 8:
            Pool<8>::Instance().Free(chunk);
            break;
        case 16:
            Pool<16>::Instance().Free(chunk);
            break;
        default:
            Pool<32>::Instance().Free(chunk);
            break;
        }
    }

    alignas(Mutex) static inline unsigned char s_LockStorage[sizeof(Mutex)];
};
