#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include "EngineCode/CoreLibraries/Core/Containers/StaticPtr.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemPool.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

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

IOBuffer::IOBuffer(uint64_t initialSize, uint32_t flags)
{
    m_Flags = (flags & (e_IOBufferVirtualMemory | e_IOBufferExactCapacity)) | e_IOStateRead | e_IOStateWrite;
    if (initialSize != 0 && Reserve(initialSize))
        m_Size = initialSize;
}

IOBuffer::IOBuffer(const IOBuffer& other) : IOBase(other)
{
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

template <typename U> U IOBuffer::ReadInPlace()
{
    if (m_Position > m_Size || m_Size - m_Position < sizeof(U))
    {
        m_Flags |= e_IOError;
        return 0;
    }
    const U bits = DecodeValue<U>(m_pData + m_Position);
    m_Position += sizeof(U);
    return bits;
}

template <typename U> bool IOBuffer::WriteInPlace(U bits)
{
    uint64_t end = 0;
    if (!EndOf(m_Position, sizeof(U), end) || !Reserve(end))
    {
        m_Flags |= e_IOError;
        return false;
    }
    EncodeValue(bits, m_pData + m_Position);
    m_Position = end;
    m_Size = std::max(m_Size, end);
    return true;
}

uint8_t IOBuffer::ReadUInt8()
{
    if (m_Position >= m_Size)
        return 0;
    return m_pData[m_Position++];
}

uint16_t IOBuffer::ReadUInt16()
{
    return ReadInPlace<uint16_t>();
}

uint32_t IOBuffer::ReadUInt32()
{
    return ReadInPlace<uint32_t>();
}

uint64_t IOBuffer::ReadUInt64()
{
    return ReadInPlace<uint64_t>();
}

float IOBuffer::ReadFloat()
{
    return std::bit_cast<float>(ReadInPlace<uint32_t>());
}

double IOBuffer::ReadDouble()
{
    return std::bit_cast<double>(ReadInPlace<uint64_t>());
}

bool IOBuffer::WriteUInt8(uint8_t value)
{
    return WriteInPlace(value);
}

bool IOBuffer::WriteUInt16(uint16_t value)
{
    return WriteInPlace(value);
}

bool IOBuffer::WriteUInt32(uint32_t value)
{
    return WriteInPlace(value);
}

bool IOBuffer::WriteUInt64(uint64_t value)
{
    return WriteInPlace(value);
}

bool IOBuffer::WriteFloat(float value)
{
    return WriteInPlace(std::bit_cast<uint32_t>(value));
}

bool IOBuffer::WriteDouble(double value)
{
    return WriteInPlace(std::bit_cast<uint64_t>(value));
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
