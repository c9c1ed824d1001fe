#pragma once
// A locked bump allocator over one pool taken from the front door; blocks are given back only
// as a whole, by the destructor.

#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdint>

class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual void Initialize(uint32_t size) = 0;
    virtual void* Allocate(uint32_t numBytes) = 0;
    virtual void Free(void* p) = 0;
};

class LinearAllocator : public Allocator
{
public:
    LinearAllocator() = default;
    ~LinearAllocator() override;
    LinearAllocator(const LinearAllocator&) = delete;
    LinearAllocator& operator=(const LinearAllocator&) = delete;

    // A second call is reported and replaces nothing.
    void Initialize(uint32_t size) override;
    // The next `numBytes` of the pool, unaligned. A request that would end past the pool (or
    // any request before Initialize) is reported and refused (null); one that ends exactly at
    // the end is served.
    void* Allocate(uint32_t numBytes) override;
    // Does nothing.
    void Free(void* p) override;

    uint8_t* GetPool() const { return m_Pool; }
    uint32_t GetPoolSize() const { return m_Size; }

private:
    Mutex m_Mutex;
    uint8_t* m_Pool = nullptr;
    uint8_t* m_CurrentPos = nullptr;
    uint32_t m_Size = 0;
};
