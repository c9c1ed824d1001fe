#pragma once
// Allocator objects over the front door. An AlignedAllocator is what the kits are handed; a
// HeapAllocator is a named, optionally budgeted view of the front door that counts the usable
// bytes it has handed out. An allocator enters the registry (read by the heap reports) only
// through Initialize and leaves it in its destructor. No lock: the front door is thread-safe and
// the count changes atomically, so Allocate and Free may run on any thread at once.

#include <atomic>
#include <cstdint>

class AlignedAllocator
{
public:
    virtual void Initialize(uint32_t sizeHint, uint32_t maxSize) = 0;
    virtual void* Allocate(uint32_t size, uint32_t alignment) = 0;
    virtual void* Reallocate(void* p, uint32_t size, uint32_t alignment) = 0;
    virtual uint32_t GetSize(void* p) = 0;
    virtual void Free(void* p) = 0;

protected:
    ~AlignedAllocator() = default;
};

class HeapAllocator : public AlignedAllocator
{
public:
    // `name` is not copied: pass a literal. Budget 0 (unlimited), nothing in use, unregistered.
    HeapAllocator(const char* name, int32_t codeName);
    // Unregisters the allocator (first matching registry entry).
    virtual ~HeapAllocator();
    HeapAllocator(const HeapAllocator&) = delete;
    HeapAllocator& operator=(const HeapAllocator&) = delete;

    // Resets the count, sets the budget (0 = none) and registers the allocator; twice registers twice.
    void Initialize(uint32_t sizeHint, uint32_t maxSize) override;
    // Null when the bytes in use before the request already exceed the budget, or when the front
    // door fails; both reported (flags 1).
    void* Allocate(uint32_t size, uint32_t alignment) override;
    // Size 0 frees and returns null. When the new allocation fails the old block is kept and null
    // is returned.
    void* Reallocate(void* p, uint32_t size, uint32_t alignment) override;
    uint32_t GetSize(void* p) override;
    void Free(void* p) override;

    const char* GetName() const { return m_Name; }
    int32_t GetCodeName() const { return m_CodeName; }
    uint32_t GetMaxSize() const { return m_MaxSize; }
    uint32_t GetUsedSize() const { return m_Used.load(); }
    // Not implemented: reported, 0.
    uint32_t GetTotalSize() const;

private:
    const char* m_Name;
    int32_t m_CodeName;
    uint32_t m_MaxSize;
    std::atomic<uint32_t> m_Used;
};

namespace mempool
{
// The sound engine's heap: a HeapAllocator with a type of its own.
class SoundHeapAllocator : public HeapAllocator
{
public:
    using HeapAllocator::HeapAllocator;
};
} // namespace mempool
