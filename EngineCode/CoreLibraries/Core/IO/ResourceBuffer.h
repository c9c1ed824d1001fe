#pragma once
// A memory buffer with a reference count, handed out by a process-wide cache so that loaded data
// can pass between threads and the blocks of buffers nobody references any more are reused.
//
// Acquire returns a buffer with a count of 1: the most recently cached one (size and position
// 0, its block kept) or a new one. When Release drops the count to 0 the buffer goes back to
// the cache, unless it is fixed, borrows its block, holds more than 512 KiB or would push the
// cached total over 5 MiB; then it is deleted. Reuse is last in, first out.
//
// Threads: any thread acquires, references and releases; the count changes atomically and the
// cache is guarded by one mutex. A buffer's content is not locked: its holders agree on use.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <atomic>
#include <cstdint>

class ResourceBuffer : public IOBuffer
{
public:
    static constexpr uint64_t k_MaxCachedBufferSize = 524288;
    static constexpr uint64_t k_MaxCachedTotal = 5242880;

    // Empty, count 0. Prefer Acquire, which reuses cached blocks.
    ResourceBuffer();
    // Copies the content as IOBuffer does, and the count.
    ResourceBuffer(const ResourceBuffer& other);
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;
    ~ResourceBuffer() override;

    static ResourceBuffer* Acquire();
    void AddRef();
    // The last reference hands the buffer to CacheResourceBuffer; releasing at a count of 0
    // asserts and does nothing else.
    void Release();
    int32_t GetRefCount() const { return m_nRefCount.load(std::memory_order_acquire); }

    // Keeps (emptied, block kept) or deletes a buffer whose count reached 0.
    static void CacheResourceBuffer(ResourceBuffer* buffer);
    // Deletes every cached buffer; buffers still held stay valid.
    static void FlushCache();
    // Writes "ResourceBufferCache <date>.txt" in the current folder: a header line and one
    // "size capacity" line per cached buffer. Nothing when the file does not open.
    static void WriteCacheReport();

    // Observers of the cache, for reports and tests.
    static uint32_t GetCachedTotal();
    static uint32_t GetCachedCount();

private:
    std::atomic<int32_t> m_nRefCount{0};
};

// Holds one acquired buffer for its lifetime.
class ResourceBufferRef
{
public:
    ResourceBufferRef() : m_Buffer(ResourceBuffer::Acquire()) {}
    ~ResourceBufferRef()
    {
        if (m_Buffer != nullptr)
            m_Buffer->Release();
    }
    ResourceBufferRef(const ResourceBufferRef&) = delete;
    ResourceBufferRef& operator=(const ResourceBufferRef&) = delete;

    ResourceBuffer* Get() const { return m_Buffer; }
    ResourceBuffer* operator->() const { return m_Buffer; }
    ResourceBuffer& operator*() const { return *m_Buffer; }

private:
    ResourceBuffer* m_Buffer;
};
