#include "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/Sync/TsanAnnotations.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace
{
constexpr const char* k_BinaryStreamDataFile = "EngineCode/CoreLibraries/Core/Containers/BinaryStreamData";
constexpr uint32_t k_BuffersPerBucket = 1024;
constexpr int32_t k_MaxFreeBuffers = 512;
constexpr uint32_t k_TransferChunk = 4096;

using FreeList =
    tbb::concurrent_queue<BinaryStreamData::Buffer*, BinaryStreamQueueAllocator<BinaryStreamData::Buffer*>>;

// Pool and free list live for the whole process: chains that die during exit still return
// their blocks. Both are built on first use (thread-safe function-local statics).
StaticPtr<MemPool> g_BufferPool;
StaticPtr<FreeList> g_FreeList;
std::atomic<int32_t> g_FreeBufferCount{0};
std::atomic<int32_t> g_AllocatedBufferCount{0};

MemPool& BufferPool()
{
    static MemPool* s_Pool = g_BufferPool.Construct("BinaryStreamData::Buffer");
    return *s_Pool;
}

// At exit the cached blocks go back to the pool and the list's pages are freed; blocks released
// later than that bypass the list.
struct FreeListLifetime
{
    ~FreeListLifetime()
    {
        BinaryStreamData::ReleaseFreeBuffers();
        g_FreeList.Destroy();
    }
};

// Null once the list has been torn down at exit.
FreeList* FreeBuffers()
{
    static FreeList* s_List = [] {
        FreeList* list = g_FreeList.Construct();
        static FreeListLifetime s_Lifetime;
        return list;
    }();
    return g_FreeList.m_Initialized ? s_List : nullptr;
}

void ReturnToPool(BinaryStreamData::Buffer* buffer)
{
    buffer->~Buffer();
    BufferPool().Free(buffer);
    g_AllocatedBufferCount.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseBuffer(BinaryStreamData::Buffer* buffer)
{
    if (buffer->m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        BinaryStreamData::FreeBuffer(buffer);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Blocks

BinaryStreamData::Buffer* BinaryStreamData::AllocBuffer()
{
    Buffer* buffer = nullptr;
    FreeList* list = FreeBuffers();
    if (list != nullptr && list->try_pop(buffer))
    {
        g_FreeBufferCount.fetch_sub(1, std::memory_order_relaxed);
        if (buffer == nullptr)
            HandleAssert("buffer != 0", k_BinaryStreamDataFile, 45, e_AssertSilent);
        else
            PAVO_TSAN_ACQUIRE(buffer);
    }
    if (buffer == nullptr)
    {
        const uint32_t size = static_cast<uint32_t>(sizeof(Buffer));
        void* memory = BufferPool().Allocate(size, size, k_BuffersPerBucket, 0);
        if (memory == nullptr)
            return nullptr;
        std::memset(memory, 0, sizeof(Buffer));
        buffer = ::new (memory) Buffer;
        g_AllocatedBufferCount.fetch_add(1, std::memory_order_relaxed);
    }
    buffer->m_pNext = nullptr;
    buffer->m_nRefCount.store(1, std::memory_order_relaxed);
    return buffer;
}

void BinaryStreamData::FreeBuffer(Buffer* buffer)
{
    FreeList* list = FreeBuffers();
    if (list == nullptr || g_FreeBufferCount.load(std::memory_order_relaxed) >= k_MaxFreeBuffers)
    {
        ReturnToPool(buffer);
        return;
    }
    PAVO_TSAN_RELEASE(buffer);
    list->push(buffer);
    g_FreeBufferCount.fetch_add(1, std::memory_order_relaxed);
}

void BinaryStreamData::ReleaseFreeBuffers()
{
    FreeList* list = FreeBuffers();
    if (list == nullptr)
        return;
    Buffer* buffer = nullptr;
    while (list->try_pop(buffer))
    {
        g_FreeBufferCount.fetch_sub(1, std::memory_order_relaxed);
        if (buffer == nullptr)
        {
            HandleAssert("buffer != 0", k_BinaryStreamDataFile, 91, e_AssertSilent);
            continue;
        }
        PAVO_TSAN_ACQUIRE(buffer);
        ReturnToPool(buffer);
    }
}

int32_t BinaryStreamData::GetFreeBufferCount()
{
    return std::max(0, g_FreeBufferCount.load(std::memory_order_relaxed));
}

int32_t BinaryStreamData::GetAllocatedBufferCount()
{
    return g_AllocatedBufferCount.load(std::memory_order_relaxed);
}

void BinaryStreamData::ReleaseChain(Buffer* head, const Buffer* tail)
{
    // The walk stops at the tail: its link is not ours to follow.
    while (head != nullptr)
    {
        Buffer* next = head == tail ? nullptr : head->m_pNext;
        ReleaseBuffer(head);
        head = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and copies

BinaryStreamData::BinaryStreamData(const void* bytes, uint32_t count)
{
    Append(bytes, count);
}

BinaryStreamData::BinaryStreamData(const BinaryStreamData& other)
    : m_pHead(other.m_pHead), m_pTail(other.m_pTail), m_nReadOffset(other.m_nReadOffset),
      m_nWriteOffset(other.m_nWriteOffset), m_nSize(other.m_nSize)
{
    for (Buffer* buffer = m_pHead; buffer != nullptr; buffer = buffer == m_pTail ? nullptr : buffer->m_pNext)
        buffer->m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

BinaryStreamData::BinaryStreamData(BinaryStreamData&& other) noexcept
    : m_pHead(std::exchange(other.m_pHead, nullptr)), m_pTail(std::exchange(other.m_pTail, nullptr)),
      m_nReadOffset(std::exchange(other.m_nReadOffset, 0)), m_nWriteOffset(std::exchange(other.m_nWriteOffset, 0)),
      m_nSize(std::exchange(other.m_nSize, 0))
{
}

BinaryStreamData& BinaryStreamData::operator=(const BinaryStreamData& other)
{
    if (this == &other)
        return *this;
    Clear();
    CopyFrom(other);
    return *this;
}

BinaryStreamData& BinaryStreamData::operator=(BinaryStreamData&& other) noexcept
{
    if (this == &other)
        return *this;
    Clear();
    m_pHead = std::exchange(other.m_pHead, nullptr);
    m_pTail = std::exchange(other.m_pTail, nullptr);
    m_nReadOffset = std::exchange(other.m_nReadOffset, 0);
    m_nWriteOffset = std::exchange(other.m_nWriteOffset, 0);
    m_nSize = std::exchange(other.m_nSize, 0);
    return *this;
}

BinaryStreamData::~BinaryStreamData()
{
    ReleaseChain(m_pHead, m_pTail);
}

void BinaryStreamData::Clear()
{
    ReleaseChain(m_pHead, m_pTail);
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_nReadOffset = 0;
    m_nWriteOffset = 0;
    m_nSize = 0;
}

void BinaryStreamData::CopyFrom(const BinaryStreamData& other)
{
    for (const_segment_iterator it = other.segments_begin(); it != other.segments_end(); ++it)
        Append(it.GetData(), it.GetLength());
}

void BinaryStreamData::Unshare()
{
    BinaryStreamData own;
    own.CopyFrom(*this);
    *this = std::move(own);
}

// ---------------------------------------------------------------------------------------------
// Queue operations

void BinaryStreamData::AppendBlocks(const void* bytes, uint32_t count)
{
    if (count == 0)
        return;
    // Another holder sees the tail block: writing into it or linking after it would change
    // that holder's bytes.
    if (m_pTail != nullptr && m_pTail->m_nRefCount.load(std::memory_order_acquire) > 1)
        Unshare();

    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t left = count;
    while (left != 0)
    {
        if (m_pTail != nullptr && m_nWriteOffset < k_BufferSize)
        {
            const uint32_t chunk = std::min(left, k_BufferSize - m_nWriteOffset);
            std::memcpy(m_pTail->m_Data + m_nWriteOffset, source, chunk);
            m_nWriteOffset += chunk;
            m_nSize += chunk;
            source += chunk;
            left -= chunk;
            continue;
        }
        Buffer* buffer = AllocBuffer();
        if (buffer == nullptr)
            return; // the pool is exhausted; it has reported that itself
        if (m_pTail != nullptr)
            m_pTail->m_pNext = buffer;
        else
            m_pHead = buffer;
        m_pTail = buffer;
        m_nWriteOffset = 0;
    }
}

uint32_t BinaryStreamData::ReadBlocks(void* destination, uint32_t count)
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t taken = 0;
    while (taken < count && m_pHead != nullptr)
    {
        const bool isTail = m_pHead == m_pTail;
        const uint32_t end = isTail ? m_nWriteOffset : k_BufferSize;
        const uint32_t chunk = std::min(end - m_nReadOffset, count - taken);
        if (target != nullptr)
            std::memcpy(target + taken, m_pHead->m_Data + m_nReadOffset, chunk);
        m_nReadOffset += chunk;
        taken += chunk;
        if (m_nReadOffset == end)
        {
            Buffer* drained = m_pHead;
            m_pHead = isTail ? nullptr : drained->m_pNext;
            if (isTail)
            {
                m_pTail = nullptr;
                m_nWriteOffset = 0;
            }
            m_nReadOffset = 0;
            ReleaseBuffer(drained);
        }
    }
    m_nSize -= taken;
    return taken;
}

uint32_t BinaryStreamData::Peek(void* destination, uint32_t count) const
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    uint32_t copied = 0;
    for (const_segment_iterator it = segments_begin(); it != segments_end() && copied < count; ++it)
    {
        const uint32_t chunk = std::min(it.GetLength(), count - copied);
        std::memcpy(target + copied, it.GetData(), chunk);
        copied += chunk;
    }
    return copied;
}

uint32_t BinaryStreamData::TransferTo(BinaryStreamData& other, uint32_t count)
{
    uint8_t chunk[k_TransferChunk];
    uint32_t moved = 0;
    while (moved < count)
    {
        const uint32_t wanted = std::min(k_TransferChunk, count - moved);
        const uint32_t got = Read(chunk, wanted);
        if (got == 0)
            break;
        other.Append(chunk, got);
        moved += got;
        if (got < wanted)
            break;
    }
    return moved;
}

bool BinaryStreamData::GetSegments(struct iovec* segments, uint32_t capacity) const
{
    uint32_t used = 0;
    for (const_segment_iterator it = segments_begin(); it != segments_end(); ++it)
    {
        if (used == capacity)
            return false;
        segments[used].iov_base = const_cast<uint8_t*>(it.GetData());
        segments[used].iov_len = it.GetLength();
        ++used;
    }
    return true;
}

uint32_t BinaryStreamData::Find(const std::string& text) const
{
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX));
    if (length == 0 || m_nSize == 0 || length != text.size())
        return 0;
    uint32_t index = 0;
    for (const_iterator start = begin(); start != end(); ++start, ++index)
    {
        if (m_nSize - index < length)
            return 0;
        const_iterator it = start;
        uint32_t matched = 0;
        while (matched < length && *it == static_cast<uint8_t>(text[matched]))
        {
            ++it;
            ++matched;
        }
        if (matched == length)
            return index + length;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Iterators

BinaryStreamData::const_iterator& BinaryStreamData::const_iterator::operator++()
{
    if (++m_nOffset == k_BufferSize)
    {
        m_pBuffer = m_pBuffer == m_pData->m_pTail ? nullptr : m_pBuffer->m_pNext;
        m_nOffset = 0;
    }
    return *this;
}

BinaryStreamData::const_segment_iterator::const_segment_iterator(const BinaryStreamData* data, const Buffer* buffer)
    : m_pData(data), m_pBuffer(buffer)
{
    if (m_pBuffer == nullptr)
        return;
    const uint32_t first = m_pBuffer == data->m_pHead ? data->m_nReadOffset : 0;
    const uint32_t last = m_pBuffer == data->m_pTail ? data->m_nWriteOffset : k_BufferSize;
    m_pBytes = m_pBuffer->m_Data + first;
    m_nLength = last - first;
}

BinaryStreamData::const_segment_iterator& BinaryStreamData::const_segment_iterator::operator++()
{
    const Buffer* next = m_pBuffer == m_pData->m_pTail ? nullptr : m_pBuffer->m_pNext;
    *this = const_segment_iterator(m_pData, next);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Message queue

bool BinaryStreamDataQueue::Push(const BinaryStreamData& message)
{
    const bool wasEmpty = m_Queue.empty();
    PAVO_TSAN_RELEASE(&m_Queue);
    m_Queue.push(message);
    return wasEmpty;
}

bool BinaryStreamDataQueue::TryPop(BinaryStreamData& message)
{
    BinaryStreamData taken;
    if (!m_Queue.try_pop(taken))
        return false;
    PAVO_TSAN_ACQUIRE(&m_Queue);
    message = taken;
    return true;
}
