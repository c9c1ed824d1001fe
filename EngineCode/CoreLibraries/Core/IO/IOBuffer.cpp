#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBufferTracking.h"
#include "EngineCode/CoreLibraries/Core/IO/IOFile.h"
#include "EngineCode/CoreLibraries/Core/IO/ResourceBuffer.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"
#include "EngineCode/CoreLibraries/Core/Ptr/CreationTag.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ScopeStack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace
{
constexpr const char* k_IOBufferFile = "EngineCode/CoreLibraries/Core/IO/IOBuffer";
constexpr uint32_t k_BlocksPerBucket = 16;
constexpr uint32_t k_OwnershipBits = e_IOBufferFixed | e_IOBufferNotOwned | e_IOBufferPooledBlock;

// Lives for the whole process: buffers that die during exit still return their blocks.
StaticPtr<MemPool> g_BlockPool;

MemPool& BlockPool()
{
    static MemPool* s_Pool = g_BlockPool.Construct("IOBufferBlock");
    return *s_Pool;
}

bool IsValidKind(uint32_t allocFlags)
{
    return allocFlags == e_IOBufferPooledBlock || allocFlags == e_IOBufferVirtualMemory ||
           allocFlags == e_IOBufferNotOwned || allocFlags == 0;
}

void FreeByKind(uint8_t* data, uint64_t m_Allocated, uint32_t kind)
{
    if (data == nullptr)
        return;
    switch (kind)
    {
    case 0:
        CoreMemoryManager::Free(data);
        break;
    case e_IOBufferNotOwned:
        break;
    case e_IOBufferVirtualMemory:
        CoreMemoryManager::FreeVirtual(data);
        break;
    case e_IOBufferPooledBlock:
        if (m_Allocated != 65536)
            HandleAssert("m_Allocated == 65536", k_IOBufferFile, __LINE__, e_AssertSilent);
        IOBuffer::FreeBlock(data);
        break;
    default:
        HandleAssert("false", k_IOBufferFile, __LINE__, e_AssertSilent);
        break;
    }
}

// position + count, or false when it does not fit 64 bits.
bool EndOf(uint64_t position, uint64_t count, uint64_t& end)
{
    end = position + count;
    return end >= position;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime

void IOBuffer::Track()
{
    if (!ObjectInstanceTracker::IsEnabled())
        return;
    m_CreationPath = ScopeStackEntry::GetCurrentPath();
    m_CreationFrame = GetCreationTag();
    ObjectInstanceTracker::TypeInformation<IOBuffer>::Get().Add(this);
    m_Tracked = true;
}

std::string IOBuffer::GetInstanceDescription() const
{
    return DescribeIOBufferUse(m_Allocated, m_Size);
}

IOBuffer::IOBuffer(uint64_t initialSize, uint32_t flags)
{
    Track();
    m_Flags = (flags & (e_IOBufferVirtualMemory | e_IOBufferExactCapacity)) | e_IOStateRead | e_IOStateWrite;
    if (initialSize != 0 && Reserve(initialSize))
        m_Size = initialSize;
}

IOBuffer::IOBuffer(const IOBuffer& other) : IOBase(other), ObjectInstanceTracker::Node()
{
    Track();
    // The copy owns what it holds, so no borrowed, pooled or fixed marking survives.
    m_Flags = other.m_Flags & ~uint32_t(k_OwnershipBits);
    if (other.m_Size != 0 && Reserve(other.m_Size))
    {
        std::memcpy(m_pData, other.m_pData, other.m_Size);
        m_Size = other.m_Size;
    }
    m_Position = other.m_Position;
}

IOBuffer::IOBuffer(IOBuffer&& other) noexcept
    : IOBase(other), m_pData(std::exchange(other.m_pData, nullptr)), m_Position(std::exchange(other.m_Position, 0)),
      m_Size(std::exchange(other.m_Size, 0)), m_Allocated(std::exchange(other.m_Allocated, 0))
{
    Track();
    other.m_Flags &= ~uint32_t(k_OwnershipBits);
}

IOBuffer& IOBuffer::operator=(const IOBuffer& other)
{
    if (this == &other)
        return *this;
    Clear(false);
    if (other.m_Size != 0)
        Write(other.m_pData, other.m_Size);
    m_Position = other.m_Position;
    return *this;
}

IOBuffer::~IOBuffer()
{
    ReleaseBlock();
    // A buffer made while tracking was off was never listed and costs no lock here.
    if (m_Tracked)
        ObjectInstanceTracker::TypeInformation<IOBuffer>::Get().Remove(this);
}

void IOBuffer::ReleaseBlock()
{
    FreeByKind(m_pData, m_Allocated, GetMemoryKind());
    m_pData = nullptr;
    m_Allocated = 0;
    m_Flags &= ~uint32_t(e_IOError);
    m_Position = 0;
    m_Size = 0;
}

// ---------------------------------------------------------------------------------------------
// Growth

bool IOBuffer::Reserve(uint64_t bytes)
{
    const uint32_t allocFlags = GetMemoryKind();
    if (!IsValidKind(allocFlags))
        HandleAssert("allocFlags == (( uint32 )1 << ( 11 )) || allocFlags == (( uint32 )1 << ( 10 )) || allocFlags == "
                     "(( uint32 )1 << ( 9 )) || allocFlags == 0",
                     k_IOBufferFile, __LINE__, e_AssertSilent);
    if (bytes <= m_Allocated)
        return true;
    if (m_Flags & e_IOBufferFixed)
        return false;
    if (!(m_Flags & e_IOBufferExactCapacity))
    {
        if (bytes > UINT64_MAX - (k_BlockSize - 1))
            return false;
        bytes = (bytes + k_BlockSize - 1) / k_BlockSize * k_BlockSize;
    }
    if (bytes > 0xffffffffull)
    {
        HandleAssert("bytes <= 0xffffffff", k_IOBufferFile, __LINE__, e_AssertSilent);
        return false; // a block's size is a 32-bit quantity everywhere below
    }

    uint8_t* block = nullptr;
    uint32_t kind = 0;
    if (m_Flags & e_IOBufferVirtualMemory)
    {
        block = static_cast<uint8_t*>(CoreMemoryManager::AllocateVirtual(bytes, MEMORYMANAGER_AllowFailure));
        kind = e_IOBufferVirtualMemory;
    }
    else if (bytes == k_BlockSize)
    {
        block = static_cast<uint8_t*>(AllocateBlock());
        kind = e_IOBufferPooledBlock;
    }
    else
    {
        block = static_cast<uint8_t*>(CoreMemoryManager::Allocate(bytes, k_BlockAlignment, MEMORYMANAGER_AllowFailure));
    }
    if (block == nullptr)
        return false;

    if (m_pData != nullptr)
    {
        std::memcpy(block, m_pData, std::min(m_Size, m_Allocated));
        FreeByKind(m_pData, m_Allocated, allocFlags);
    }
    m_Flags = (m_Flags & ~uint32_t(e_IOBufferKindMask)) | kind;
    m_pData = block;
    m_Allocated = bytes;
    return true;
}

bool IOBuffer::SetSize(uint64_t size)
{
    if (size >= m_Allocated && !Reserve(size))
        return false;
    m_Size = size;
    return true;
}

void IOBuffer::FreeData()
{
    FreeByKind(m_pData, m_Allocated, GetMemoryKind());
    m_Flags &= ~uint32_t(e_IOBufferFixed | e_IOBufferNotOwned | e_IOBufferPooledBlock);
    m_pData = nullptr;
    m_Size = 0;
    m_Allocated = 0;
}

void IOBuffer::Clear(bool freeMemory)
{
    if (freeMemory)
        FreeData();
    m_Flags &= ~uint32_t(e_IOError);
    m_Position = 0;
    m_Size = 0;
}

void IOBuffer::Swap(IOBuffer& other)
{
    Clear(false);
    std::swap(m_pData, other.m_pData);
    std::swap(m_Position, other.m_Position);
    std::swap(m_Size, other.m_Size);
    std::swap(m_Allocated, other.m_Allocated);
    std::swap(m_Flags, other.m_Flags);
}

void IOBuffer::ZeroFill()
{
    if (m_pData != nullptr && m_Size != 0)
        std::memset(m_pData, 0, std::min<uint64_t>(m_Size, 0xffffffffull));
}

// ---------------------------------------------------------------------------------------------
// Primitive operations

uint64_t IOBuffer::Read(void* destination, uint64_t count)
{
    if (m_Position >= m_Size || destination == nullptr || count == 0)
        return 0;
    const uint64_t n = std::min(count, m_Size - m_Position);
    std::memcpy(destination, m_pData + m_Position, n);
    m_Position += n;
    return n;
}

uint64_t IOBuffer::Write(const void* source, uint64_t count)
{
    uint64_t end = 0;
    if (source == nullptr || count == 0 || !EndOf(m_Position, count, end) || !Reserve(end))
        return 0;
    std::memcpy(m_pData + m_Position, source, count);
    m_Position = end;
    m_Size = std::max(m_Size, end);
    return count;
}

bool IOBuffer::Seek(int64_t distance, int32_t origin)
{
    uint64_t base = 0;
    switch (origin)
    {
    case 0:
        base = 0;
        break;
    case 1:
        base = m_Position;
        break;
    case 2:
        base = m_Size;
        break;
    default:
        return true;
    }
    if (distance < 0)
    {
        const uint64_t back = uint64_t(-(distance + 1)) + 1; // no overflow for INT64_MIN
        m_Position = back > base ? 0 : base - back;
    }
    else
    {
        const uint64_t forward = uint64_t(distance);
        m_Position = base > UINT64_MAX - forward ? UINT64_MAX : base + forward;
    }
    return true;
}

int32_t IOBuffer::Skip(uint32_t count)
{
    if (count == 0)
        return 0;
    if (m_Position > m_Size)
    {
        const uint64_t beyond = m_Position - m_Size;
        return beyond > uint64_t(INT32_MAX) ? INT32_MIN : -static_cast<int32_t>(beyond);
    }
    const uint64_t n = std::min<uint64_t>(count, m_Size - m_Position);
    m_Position += n;
    return static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX));
}

uint32_t IOBuffer::Extend(uint32_t count)
{
    uint64_t end = 0;
    if (EndOf(m_Position, count, end) && Reserve(end))
    {
        m_Position = end;
        m_Size = std::max(m_Size, end);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Typed values in place

bool IOBuffer::GrowForWrite(uint64_t end)
{
    if (end < m_Position || !Reserve(end))
    {
        m_Flags |= e_IOError;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Block pool

void IOBuffer::TrimBlockPool()
{
    BlockPool().Trim();
}

void* IOBuffer::AllocateBlock()
{
    return BlockPool().Allocate(uint32_t(k_BlockSize), uint32_t(k_BlockSize), k_BlocksPerBucket, k_BlockAlignment);
}

void IOBuffer::FreeBlock(void* block)
{
    if (block != nullptr)
        BlockPool().Free(block);
}

// ---------------------------------------------------------------------------------------------
// Stream-to-stream copies straight into and out of the block

uint64_t IOBuffer::ReadToStream(IOBase& destination, uint64_t count)
{
    if (count == 0)
        return 0;
    uint64_t end = 0;
    if (!EndOf(m_Position, count, end) || end >= 0xffffffffull)
        HandleAssert("m_Position + byteCount < uint64( 0xffffffff )", k_IOBufferFile, __LINE__, e_AssertSilent);
    if (m_Position >= m_Size)
        return 0;
    const uint64_t n = std::min(count, m_Size - m_Position);
    const uint64_t accepted = destination.Write(m_pData + m_Position, n);
    m_Position += std::min(accepted, n);
    return accepted;
}

uint64_t IOBuffer::WriteFromStream(IOBase& source, uint64_t count)
{
    uint64_t end = 0;
    if (count == 0 || !EndOf(m_Position, count, end) || !Reserve(end))
        return 0;
    const uint64_t got = std::min(source.Read(m_pData + m_Position, count), count);
    m_Position += got;
    m_Size = std::max(m_Size, m_Position);
    return got;
}

bool IOBuffer::WriteStream(IOBase& source, bool fromStart)
{
    const uint64_t sourceSize = source.GetSize();
    if (m_Size > UINT64_MAX - sourceSize || !Reserve(m_Size + sourceSize))
        return false;
    return IOBase::WriteStream(source, fromStart);
}

// ---------------------------------------------------------------------------------------------
// Taking, lending and trimming blocks

bool IOBuffer::Assign(IOBuffer& other, bool take)
{
    if (&other == this)
        return false;
    if (take)
    {
        uint64_t size = 0;
        uint64_t capacity = 0;
        uint32_t kind = 0;
        void* block = other.DetachData(&size, &capacity, &kind);
        if (block == nullptr || capacity == 0)
        {
            FreeByKind(static_cast<uint8_t*>(block), capacity, kind);
            return false;
        }
        Clear(true);
        m_Flags = (m_Flags & ~uint32_t(e_IOBufferKindMask | e_IOBufferVirtualMemory)) | kind |
                  (kind & e_IOBufferVirtualMemory);
        m_pData = static_cast<uint8_t*>(block);
        m_Size = size;
        m_Allocated = capacity;
        return true;
    }
    Clear(true);
    m_Flags &= ~uint32_t(e_IOBufferVirtualMemory);
    if (other.m_pData == nullptr || other.m_Allocated == 0)
        return false;
    m_Flags = (m_Flags & ~uint32_t(e_IOBufferKindMask)) | e_IOBufferNotOwned;
    m_pData = other.m_pData;
    m_Allocated = other.m_Allocated;
    m_Size = other.m_Size;
    return true;
}

bool IOBuffer::SetData(void* data, uint64_t size, bool assumeOwnership, uint32_t allocFlags)
{
    Clear(true);
    m_Flags &= ~uint32_t(e_IOBufferVirtualMemory);
    if (data == nullptr || size == 0)
        return false;
    if ((allocFlags & ~uint32_t(e_IOBufferPooledBlock | e_IOBufferVirtualMemory | e_IOBufferNotOwned)) != 0)
        HandleAssert(
            "(allocFlags & ~uint32(((( uint32 )1 << ( 11 )) | (( uint32 )1 << ( 10 )) | (( uint32 )1 << ( 9 )) "
            "| 0))) == 0",
            k_IOBufferFile, __LINE__, e_AssertSilent);
    if (!(allocFlags == e_IOBufferNotOwned || allocFlags == 0))
    {
        // Only heap blocks and borrowed memory can be handed over here; anything else would be
        // freed the wrong way later, so the buffer stays empty.
        HandleAssert("allocFlags == (( uint32 )1 << ( 9 )) || allocFlags == 0", k_IOBufferFile, __LINE__,
                     e_AssertSilent);
        return false;
    }
    if (assumeOwnership != (allocFlags != e_IOBufferNotOwned))
    {
        HandleAssert("assumeOwnership == (allocFlags != (( uint32 )1 << ( 9 )))", k_IOBufferFile, __LINE__,
                     e_AssertSilent);
        return false;
    }
    m_Flags = (m_Flags & ~uint32_t(e_IOBufferKindMask)) | allocFlags;
    m_pData = static_cast<uint8_t*>(data);
    m_Size = size;
    m_Allocated = size;
    return true;
}

void* IOBuffer::DetachData(uint64_t* size, uint64_t* capacity, uint32_t* kind)
{
    if (size != nullptr)
        *size = m_Size;
    if (capacity != nullptr)
        *capacity = m_Allocated;
    if (kind != nullptr)
        *kind = GetMemoryKind();
    void* block = m_pData;
    m_pData = nullptr;
    m_Size = 0;
    m_Allocated = 0;
    m_Flags &= ~uint32_t(e_IOBufferFixed | e_IOBufferNotOwned | e_IOBufferPooledBlock);
    return block;
}

void IOBuffer::RemoveFront(uint64_t count)
{
    count = std::min(count, m_Size);
    if (count == 0)
        return;
    const uint64_t position = m_Position;
    if (GetMemoryKind() == e_IOBufferNotOwned)
    {
        const uint64_t rest = m_Size - count;
        uint8_t* view = m_pData + count;
        if (rest == 0)
            Clear(true); // an empty view holds no block
        else
            SetData(view, rest, false, e_IOBufferNotOwned);
    }
    else
    {
        std::memmove(m_pData, m_pData + count, m_Size - count);
        m_Size -= count;
        std::memset(m_pData + m_Size, 0, count);
    }
    m_Position = position > count ? position - count : 0;
}

uint32_t IOBuffer::CheckResourceHeader(uint32_t type, uint32_t /*instance*/)
{
    if (m_Size < 12)
        return 0;
    uint32_t fields[3];
    std::memcpy(fields, m_pData, sizeof(fields));
    if (fields[0] != type)
        return 0;
    RemoveFront(12);
    return fields[2];
}

ResourceBuffer* IOBuffer::SubBuffer(uint32_t start, uint32_t count)
{
    ResourceBuffer* sub = new ResourceBuffer();
    if (start < m_Size)
    {
        const uint64_t n = std::min<uint64_t>(count, m_Size - start);
        sub->Write(m_pData + start, n);
    }
    sub->Seek(0, 0);
    return sub;
}

namespace
{
bool ChangeProtection(uint8_t* data, uint64_t bytes, int protection)
{
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t length = (bytes + page - 1) / page * page;
    return mprotect(data, size_t(length), protection) == 0;
}
} // namespace

bool IOBuffer::Protect()
{
    if (GetMemoryKind() != e_IOBufferVirtualMemory || m_pData == nullptr)
        return false;
    return ChangeProtection(m_pData, m_Allocated, PROT_READ);
}

bool IOBuffer::Unprotect()
{
    if (GetMemoryKind() != e_IOBufferVirtualMemory || m_pData == nullptr)
        return false;
    return ChangeProtection(m_pData, m_Allocated, PROT_READ | PROT_WRITE);
}

// ---------------------------------------------------------------------------------------------
// Files

bool IOBuffer::LoadFile(const char* path, uint32_t openFlags)
{
    ScopeStackGuard scope(0, "IOBuffer::LoadFile", __FILE__, __LINE__);
    IOFile file;
    if (!file.Open(path, e_IORead | (openFlags & e_IOLiteralPath)))
        return false;
    const uint64_t size = file.GetSize();
    Clear(false);
    if (!Reserve(size))
        return false;
    if (size != 0 && file.Read(m_pData, size) != size)
        return false;
    m_Size = size;
    m_Position = 0;
    return true;
}

bool IOBuffer::LoadFile(const char* path, uint32_t openFlags, uint64_t offset, uint64_t maxSize)
{
    ScopeStackGuard scope(0, "IOBuffer::LoadFile", __FILE__, __LINE__);
    IOFile file;
    if (!file.Open(path, e_IORead | (openFlags & e_IOLiteralPath)))
        return false;
    const uint64_t fileSize = file.GetSize();
    // A range that starts past the end reads nothing rather than underflowing the count.
    const uint64_t n = offset >= fileSize ? 0 : std::min(fileSize - offset, maxSize);
    Clear(false);
    if (!Reserve(n))
        return false;
    if (n != 0 && file.ReadAt(m_pData, offset, n) != n)
        return false;
    m_Size = n;
    m_Position = 0;
    return true;
}

bool IOBuffer::SaveFile(const char* path, uint32_t openFlags)
{
    IOFile file;
    if (!file.Open(path, e_IOWrite | e_IOCreate | (openFlags & e_IOLiteralPath)))
        return false;
    if (!(m_Size < 0x00000000FFFFFFFFull))
        HandleAssert("size < 0x00000000FFFFFFFF", k_IOBufferFile, __LINE__, e_AssertSilent);
    const bool written = m_Size == 0 || file.Write(m_pData, m_Size) == m_Size;
    return file.Close() && written;
}
