#pragma once
// A byte queue made of reference-counted 512-byte blocks: writers append at the tail, readers
// consume from the head and give each block back as soon as it is drained.
//
// Ownership: a block is shared by every BinaryStreamData whose chain holds it; its count is the
// number of such holders and the holder that drops it to zero recycles it (free list of up to
// 512 blocks, then the "BinaryStreamData::Buffer" pool). Copy construction shares the blocks
// (no byte is copied); assignment copies the unread bytes into fresh blocks. A holder that
// appends while its tail block is shared first moves its unread bytes into blocks of its own,
// so no holder ever writes into, or links after, a block another holder can see.
//
// Threads: one object is used by one thread at a time; blocks, their counts, the free list and
// the allocated-block count may be touched from any thread. BinaryStreamDataQueue hands whole
// messages from one thread to another without copying their bytes.

#include <tbb/concurrent_queue.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <sys/uio.h>

// Allocator of the queues' pages. Under the race detector they come from operator new, so it sees
// a page freed by one thread and reused by another (it cannot see into TBB's own allocator).
// Elsewhere TBB's allocator keeps them; the leak checker does not see into it either, which
// matters because TBB keeps the queue's page list in memory of that allocator.
#if defined(PAVO_TSAN)
template <typename T> using BinaryStreamQueueAllocator = std::allocator<T>;
#else
template <typename T> using BinaryStreamQueueAllocator = tbb::cache_aligned_allocator<T>;
#endif

class BinaryStreamData
{
public:
    static constexpr uint32_t k_BufferSize = 512;

    struct Buffer
    {
        Buffer* m_pNext;
        std::atomic<int32_t> m_nRefCount;
        uint8_t m_Data[k_BufferSize];
    };

    BinaryStreamData() = default;
    BinaryStreamData(const void* bytes, uint32_t count);
    // Shares the other's blocks; both see the same unread bytes.
    BinaryStreamData(const BinaryStreamData& other);
    // Takes the other's chain; the other is left empty.
    BinaryStreamData(BinaryStreamData&& other) noexcept;
    // Copies the other's unread bytes into fresh blocks; the other is not changed.
    BinaryStreamData& operator=(const BinaryStreamData& other);
    BinaryStreamData& operator=(BinaryStreamData&& other) noexcept;
    ~BinaryStreamData();

    // Small appends that fit the tail block of this holder alone are copied inline.
    void Append(const void* bytes, uint32_t count)
    {
        if (m_pTail != nullptr && count != 0 && count <= k_BufferSize - m_nWriteOffset &&
            m_pTail->m_nRefCount.load(std::memory_order_acquire) == 1)
        {
            std::memcpy(m_pTail->m_Data + m_nWriteOffset, bytes, count);
            m_nWriteOffset += count;
            m_nSize += count;
            return;
        }
        AppendBlocks(bytes, count);
    }
    // Takes up to `count` bytes (a null destination skips them); returns the number taken.
    // Reads that leave bytes in the head block are copied inline.
    uint32_t Read(void* destination, uint32_t count)
    {
        if (m_pHead != nullptr && destination != nullptr &&
            count < (m_pHead == m_pTail ? m_nWriteOffset : k_BufferSize) - m_nReadOffset)
        {
            std::memcpy(destination, m_pHead->m_Data + m_nReadOffset, count);
            m_nReadOffset += count;
            m_nSize -= count;
            return count;
        }
        return ReadBlocks(destination, count);
    }
    uint32_t Skip(uint32_t count) { return Read(nullptr, count); }
    // The typed readers' fast path: takes `count` bytes when the head block holds at least that
    // many (one bound check); false, with nothing taken, when they span blocks or are not there.
    // `count` is at least 1.
    bool TakeFromHead(void* destination, uint32_t count)
    {
        // An empty queue has no head and a write offset of 0, so it never passes the check.
        const uint32_t left = (m_pHead == m_pTail ? m_nWriteOffset : k_BufferSize) - m_nReadOffset;
        if (left < count)
            return false;
        std::memcpy(destination, m_pHead->m_Data + m_nReadOffset, count);
        if (left == count)
        {
            ReadBlocks(nullptr, count); // drains the head block: release it
            return true;
        }
        m_nReadOffset += count;
        m_nSize -= count;
        return true;
    }
    // Copies up to `count` unread bytes without consuming them; returns the number copied.
    uint32_t Peek(void* destination, uint32_t count) const;
    // Moves up to `count` bytes to the end of `other`, 4096 at a time; returns the number moved.
    uint32_t TransferTo(BinaryStreamData& other, uint32_t count);
    uint32_t GetSize() const { return m_nSize; }
    // Drops every unread byte.
    void Clear();

    // The unread bytes in place, one (pointer, length) entry per block; true when all fit.
    bool GetSegments(struct iovec* segments, uint32_t capacity) const;
    // Unread bytes before the first match of `text` plus its length; 0 when there is no match,
    // nothing is unread or the text is empty.
    uint32_t Find(const std::string& text) const;

    // Forward walk over the unread bytes.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint8_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const uint8_t*;
        using reference = const uint8_t&;

        const_iterator() = default;
        const_iterator(const BinaryStreamData* data, const Buffer* buffer, uint32_t offset)
            : m_pData(data), m_pBuffer(buffer), m_nOffset(offset)
        {
        }
        reference operator*() const { return m_pBuffer->m_Data[m_nOffset]; }
        const_iterator& operator++();
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_pBuffer == other.m_pBuffer && m_nOffset == other.m_nOffset;
        }

    private:
        const BinaryStreamData* m_pData = nullptr;
        const Buffer* m_pBuffer = nullptr;
        uint32_t m_nOffset = 0;
    };

    // Forward walk over the blocks: each step gives the unread bytes of one block.
    class const_segment_iterator
    {
    public:
        const_segment_iterator() = default;
        const_segment_iterator(const BinaryStreamData* data, const Buffer* buffer);
        const uint8_t* GetData() const { return m_pBytes; }
        uint32_t GetLength() const { return m_nLength; }
        const_segment_iterator& operator++();
        bool operator==(const const_segment_iterator& other) const { return m_pBuffer == other.m_pBuffer; }

    private:
        const BinaryStreamData* m_pData = nullptr;
        const Buffer* m_pBuffer = nullptr;
        const uint8_t* m_pBytes = nullptr;
        uint32_t m_nLength = 0;
    };

    const_iterator begin() const { return const_iterator(this, m_pHead, m_pHead ? m_nReadOffset : 0); }
    // The position after the last unread byte: inside the tail while it has room, else past it.
    const_iterator end() const
    {
        if (m_pTail == nullptr || m_nWriteOffset >= k_BufferSize)
            return const_iterator(this, nullptr, 0);
        return const_iterator(this, m_pTail, m_nWriteOffset);
    }
    const_segment_iterator segments_begin() const { return const_segment_iterator(this, m_pHead); }
    const_segment_iterator segments_end() const { return const_segment_iterator(this, nullptr); }

    // A block with count 1 and no successor, from the free list or the pool; null only when the
    // pool is exhausted.
    static Buffer* AllocBuffer();
    static void FreeBuffer(Buffer* buffer);
    // Returns every cached block to the pool.
    static void ReleaseFreeBuffers();
    static int32_t GetFreeBufferCount();
    // Blocks currently taken from the pool (in chains or in the free list).
    static int32_t GetAllocatedBufferCount();

private:
    friend class const_segment_iterator;
    static void ReleaseChain(Buffer* head, const Buffer* tail);
    void AppendBlocks(const void* bytes, uint32_t count);
    uint32_t ReadBlocks(void* destination, uint32_t count);
    void CopyFrom(const BinaryStreamData& other);
    // Moves the unread bytes into blocks owned by this holder alone.
    void Unshare();

    Buffer* m_pHead = nullptr;
    Buffer* m_pTail = nullptr;
    uint32_t m_nReadOffset = 0;
    uint32_t m_nWriteOffset = 0;
    uint32_t m_nSize = 0;
};

// Whole messages from one thread to another. Push shares the message's blocks; TryPop hands the
// oldest message over by assignment, or answers false at once when the queue is empty.
class BinaryStreamDataQueue
{
public:
    // True when the queue was empty just before the push (two steps; only a hint).
    bool Push(const BinaryStreamData& message);
    bool TryPop(BinaryStreamData& message);
    bool IsEmpty() const { return m_Queue.empty(); }

private:
    tbb::concurrent_queue<BinaryStreamData, BinaryStreamQueueAllocator<BinaryStreamData>> m_Queue;
};
