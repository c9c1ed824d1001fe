#include "EngineCode/CoreLibraries/Core/IO/ResourceBuffer.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"
#include "EngineCode/CoreLibraries/Core/Sync/Mutex.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr const char* k_ResourceBufferFile = "EngineCode/CoreLibraries/Core/IO/ResourceBuffer";

struct Cache
{
    Mutex lock;
    std::vector<ResourceBuffer*> freeList;
    uint32_t cachedTotal = 0;
};

// Lives for the whole process, so buffers released during exit still find it.
StaticPtr<Cache> g_Cache;

Cache& TheCache()
{
    static Cache* s_Cache = g_Cache.Construct();
    return *s_Cache;
}
} // namespace

ResourceBuffer::ResourceBuffer() : IOBuffer(0, 0) {}

ResourceBuffer::ResourceBuffer(const ResourceBuffer& other) : IOBuffer(other), m_nRefCount(other.GetRefCount()) {}

ResourceBuffer::~ResourceBuffer() = default;

ResourceBuffer* ResourceBuffer::Acquire()
{
    Cache& cache = TheCache();
    ResourceBuffer* buffer = nullptr;
    {
        ScopedLock guard(cache.lock);
        if (!cache.freeList.empty())
        {
            buffer = cache.freeList.back();
            cache.freeList.pop_back();
            cache.cachedTotal -= uint32_t(buffer->GetCapacity());
        }
    }
    if (buffer == nullptr)
        buffer = new ResourceBuffer();
    buffer->m_nRefCount.fetch_add(1, std::memory_order_acq_rel);
    return buffer;
}

void ResourceBuffer::AddRef()
{
    m_nRefCount.fetch_add(1, std::memory_order_acq_rel);
}

void ResourceBuffer::Release()
{
    // A compare loop, so that a release at 0 neither goes negative nor caches the buffer twice.
    int32_t count = m_nRefCount.load(std::memory_order_acquire);
    do
    {
        if (count <= 0)
        {
            HandleAssert("zrAtomicRead( &m_nRefCount )", k_ResourceBufferFile, __LINE__, e_AssertSilent);
            return;
        }
    } while (!m_nRefCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    if (count == 1)
        CacheResourceBuffer(this);
}

void ResourceBuffer::CacheResourceBuffer(ResourceBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ScopeStackGuard scope(0, "ResourceBuffer::CacheResourceBuffer", __FILE__, __LINE__);
    const uint64_t capacity = buffer->GetCapacity();
    if ((buffer->GetFlags() & (e_IOBufferFixed | e_IOBufferNotOwned)) != 0 || capacity >= 0x100000000ull ||
        capacity > k_MaxCachedBufferSize)
    {
        delete buffer;
        return;
    }
    Cache& cache = TheCache();
    ScopedLock guard(cache.lock);
    if (uint64_t(cache.cachedTotal) + capacity > k_MaxCachedTotal)
    {
        delete buffer;
        return;
    }
    buffer->Clear(false);
    cache.freeList.push_back(buffer);
    cache.cachedTotal += uint32_t(capacity);
}

void ResourceBuffer::FlushCache()
{
    Cache& cache = TheCache();
    ScopedLock guard(cache.lock);
    for (ResourceBuffer* buffer : cache.freeList)
        delete buffer;
    cache.freeList.clear();
    cache.cachedTotal = 0;
}

void ResourceBuffer::WriteCacheReport()
{
    const std::string name = MakeDatedFileName("ResourceBufferCache");
    IOFile file;
    if (!file.Open(name.c_str(), e_IOWrite | e_IOCreate | e_IOLiteralPath))
        return;
    {
        Cache& cache = TheCache();
        ScopedLock guard(cache.lock);
        file.WriteStringRaw("BUFFERSIZE BUFFERSPACE\r\n", false);
        for (ResourceBuffer* buffer : cache.freeList)
        {
            char line[48];
            std::snprintf(line, sizeof(line), "%d %d\r\n", int32_t(buffer->GetSize()),
                          int32_t(uint32_t(buffer->GetCapacity())));
            file.WriteStringRaw(line, false);
        }
    }
    file.Close();
}

uint32_t ResourceBuffer::GetCachedTotal()
{
    Cache& cache = TheCache();
    ScopedLock guard(cache.lock);
    return cache.cachedTotal;
}

uint32_t ResourceBuffer::GetCachedCount()
{
    Cache& cache = TheCache();
    ScopedLock guard(cache.lock);
    return uint32_t(cache.freeList.size());
}
