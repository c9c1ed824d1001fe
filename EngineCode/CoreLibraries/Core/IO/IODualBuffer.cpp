#include "EngineCode/CoreLibraries/Core/IO/IODualBuffer.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
constexpr const char* k_IODualBufferFile = "EngineCode/CoreLibraries/Core/IO/IODualBuffer";
}

IODualBuffer::IODualBuffer()
{
    m_Flags = e_IOStateRead | e_IOStateWrite;
}

IODualBuffer::~IODualBuffer()
{
    CoreMemoryManager::Free(m_pHost);
    CoreMemoryManager::Free(m_pSwapped);
}

void IODualBuffer::SetWritable(bool writable)
{
    if (writable)
        m_Flags |= e_IOStateWrite;
    else
        m_Flags &= ~uint32_t(e_IOStateWrite);
}

bool IODualBuffer::Reserve(uint64_t bytes)
{
    if (bytes <= m_Capacity)
        return true;
    if (bytes > UINT64_MAX - k_GrowthSlack)
        return false;
    const uint64_t capacity = bytes + k_GrowthSlack;
    auto* host = static_cast<uint8_t*>(CoreMemoryManager::Allocate(size_t(capacity), 16, MEMORYMANAGER_AllowFailure));
    auto* swapped =
        static_cast<uint8_t*>(CoreMemoryManager::Allocate(size_t(capacity), 16, MEMORYMANAGER_AllowFailure));
    if (host == nullptr || swapped == nullptr)
    {
        CoreMemoryManager::Free(host);
        CoreMemoryManager::Free(swapped);
        return false;
    }
    if (m_Size != 0)
    {
        std::memcpy(host, m_pHost, size_t(std::min(m_Size, m_Capacity)));
        std::memcpy(swapped, m_pSwapped, size_t(std::min(m_Size, m_Capacity)));
    }
    CoreMemoryManager::Free(m_pHost);
    CoreMemoryManager::Free(m_pSwapped);
    m_pHost = host;
    m_pSwapped = swapped;
    m_Capacity = capacity;
    return true;
}

uint64_t IODualBuffer::ReadToStream(IOBase& destination, uint64_t count)
{
    if (!CanRead())
        HandleAssert("CanRead()", k_IODualBufferFile, __LINE__, e_AssertSilent);
    if (m_Position >= m_Size)
        return 0;
    count = std::min(count, m_Size - m_Position);
    if (count == 0)
        return 0;
    if (count > 0xffffffffull)
        HandleAssert("byteCount <= 0xffffffff", k_IODualBufferFile, __LINE__, e_AssertSilent);
    const uint64_t accepted = std::min(destination.Write(m_pHost + m_Position, count), count);
    m_Position += accepted;
    return accepted;
}

uint64_t IODualBuffer::Read(void* destination, uint64_t count)
{
    if (destination == nullptr)
    {
        HandleAssert("pDest", k_IODualBufferFile, __LINE__, e_AssertSilent);
        return 0;
    }
    if (!CanRead())
        HandleAssert("CanRead()", k_IODualBufferFile, __LINE__, e_AssertSilent);
    if (m_Position >= m_Size || count == 0)
        return 0;
    const uint64_t n = std::min(count, m_Size - m_Position);
    std::memcpy(destination, m_pHost + m_Position, size_t(n));
    m_Position += n;
    return n;
}

uint64_t IODualBuffer::WriteFromStream(IOBase& source, uint64_t count)
{
    if (count == 0 || !CanWrite() || m_Position > UINT64_MAX - count || !Reserve(m_Position + count))
        return 0;
    if (count > 0xffffffffull)
        HandleAssert("byteCount <= 0xffffffff", k_IODualBufferFile, __LINE__, e_AssertSilent);
    const uint64_t got = std::min(source.Read(m_pHost + m_Position, count), count);
    std::memcpy(m_pSwapped + m_Position, m_pHost + m_Position, size_t(got));
    m_Position += got;
    m_Size = m_Position;
    return got;
}

uint64_t IODualBuffer::Write(const void* source, uint64_t count)
{
    if (source == nullptr)
    {
        HandleAssert("pSrc", k_IODualBufferFile, __LINE__, e_AssertSilent);
        return 0;
    }
    if (count == 0 || !CanWrite() || m_Position > UINT64_MAX - count || !Reserve(m_Position + count))
        return 0;
    std::memcpy(m_pHost + m_Position, source, size_t(count));
    std::memcpy(m_pSwapped + m_Position, source, size_t(count));
    m_Position += count;
    m_Size = m_Position;
    return count;
}

bool IODualBuffer::SetSize(uint64_t size)
{
    if (!(size < 0xFFFFFFFFull))
    {
        HandleAssert("nSize < 0xFFFFFFFF", k_IODualBufferFile, __LINE__, e_AssertSilent);
        return false;
    }
    if (size >= m_Capacity && !Reserve(size))
        return false;
    m_Size = size;
    return true;
}

bool IODualBuffer::Seek(int64_t distance, int32_t origin)
{
    uint64_t base = 0;
    switch (origin)
    {
    case 0:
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
        const uint64_t back = uint64_t(-(distance + 1)) + 1;
        m_Position = back > base ? 0 : base - back;
    }
    else
    {
        const uint64_t forward = uint64_t(distance);
        m_Position = base > UINT64_MAX - forward ? UINT64_MAX : base + forward;
    }
    return true;
}

template <typename U> bool IODualBuffer::WriteBoth(U bits)
{
    if (!CanWrite() || m_Position > UINT64_MAX - sizeof(U) || !Reserve(m_Position + sizeof(U)))
        return false;
    for (unsigned i = 0; i < sizeof(U); ++i)
    {
        const uint8_t byte = uint8_t(bits >> (8 * i));
        m_pHost[m_Position + i] = byte;
        m_pSwapped[m_Position + sizeof(U) - 1 - i] = byte;
    }
    m_Position += sizeof(U);
    m_Size = m_Position;
    return true;
}

bool IODualBuffer::WriteUInt16(uint16_t value)
{
    return WriteBoth(value);
}

bool IODualBuffer::WriteUInt32(uint32_t value)
{
    return WriteBoth(value);
}

bool IODualBuffer::WriteUInt64(uint64_t value)
{
    return WriteBoth(value);
}

bool IODualBuffer::WriteFloat(float value)
{
    return WriteBoth(std::bit_cast<uint32_t>(value));
}

bool IODualBuffer::WriteDouble(double value)
{
    return WriteBoth(std::bit_cast<uint64_t>(value));
}

void IODualBuffer::Clear(bool freeMemory)
{
    if (freeMemory)
    {
        CoreMemoryManager::Free(m_pHost);
        CoreMemoryManager::Free(m_pSwapped);
        m_pHost = nullptr;
        m_pSwapped = nullptr;
        m_Capacity = 0;
    }
    m_Position = 0;
    m_Size = 0;
}
