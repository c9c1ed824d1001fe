#include "EngineCode/CoreLibraries/Core/Containers/BinaryStream.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/DbPrintFormat.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace
{
constexpr const char* k_BinaryStreamFile = "EngineCode/CoreLibraries/Core/Containers/BinaryStream";
constexpr uint16_t k_LongStringPrefix = 0xFFFF;
constexpr uint16_t k_LongStringMarker = 0x01FF;
constexpr uint32_t k_LongStringThreshold = 0x8000;
constexpr uint32_t k_NestedChunk = 4096;
// Messages up to this size are serialised and parsed through a stack buffer.
constexpr size_t k_ProtoStackBuffer = 1024;

// A temporary block of `size` bytes: on the stack when it is small, else on the heap.
class ScratchBuffer
{
public:
    explicit ScratchBuffer(size_t size)
    {
        if (size > sizeof(m_Local))
            m_Heap = std::make_unique<uint8_t[]>(size);
    }
    uint8_t* Get() { return m_Heap ? m_Heap.get() : m_Local; }

private:
    uint8_t m_Local[k_ProtoStackBuffer];
    std::unique_ptr<uint8_t[]> m_Heap;
};
} // namespace

BinaryStream::BinaryStream(const void* bytes, uint32_t count) : m_Data(bytes, count)
{
}

BinaryStream::BinaryStream(const BinaryStreamData& data)
{
    m_Data = data;
}

BinaryStream::BinaryStream(const BinaryStream& other)
    : m_nByteOrder(other.m_nByteOrder), m_bEnd(other.m_bEnd), m_bError(other.m_bError), m_bSwap(other.m_bSwap)
{
    m_Data = other.m_Data;
}

BinaryStream& BinaryStream::operator=(const BinaryStream& other)
{
    if (this == &other)
        return *this;
    m_Data = other.m_Data;
    m_nByteOrder = other.m_nByteOrder;
    m_bSwap = other.m_bSwap;
    m_bError = other.m_bError;
    m_bEnd = other.m_bEnd;
    return *this;
}

bool BinaryStream::WriteU32Pair(uint32_t first, uint32_t second)
{
    WriteU32(first);
    return WriteU32(second);
}

void BinaryStream::ReadU32Pair(uint32_t& first, uint32_t& second)
{
    first = ReadU32();
    second = ReadU32();
}

bool BinaryStream::WriteU32x4(const uint32_t (&words)[4])
{
    for (uint32_t word : words)
        WriteU32(word);
    return !m_bError;
}

void BinaryStream::ReadU32x4(uint32_t (&words)[4])
{
    for (uint32_t& word : words)
        word = ReadU32();
}

// ---------------------------------------------------------------------------------------------
// Strings

bool BinaryStream::WriteString(std::string_view text, int32_t mode)
{
    const size_t nStringSize = text.size();
    if (nStringSize > UINT32_MAX)
        return false; // no length form can describe it
    const uint32_t length = static_cast<uint32_t>(nStringSize);
    if (mode == e_String16Bit || (mode != e_String32Bit && length < k_LongStringThreshold))
    {
        if (length > 0xFFFF)
        {
            // A cut 16-bit length followed by every byte would misalign every later field.
            HandleAssert("nStringSize <= 0xffff", k_BinaryStreamFile, 331, e_AssertSilent);
            return false;
        }
        WriteU16(static_cast<uint16_t>(length));
    }
    else if (mode == e_String32Bit)
    {
        WriteU32(length);
    }
    else
    {
        const uint8_t prefix[2] = {0xFF, 0xFF};
        WriteBytes(prefix, 2);
        WriteU16(k_LongStringMarker);
        WriteU32(length);
    }
    WriteBytes(text.data(), length);
    return !m_bError;
}

std::string BinaryStream::ReadString(int32_t mode)
{
    uint32_t length = 0;
    if (mode == e_String16Bit)
    {
        length = ReadU16();
    }
    else if (mode == e_String32Bit)
    {
        length = ReadU32();
    }
    else
    {
        const uint16_t first = ReadU16();
        if (m_bError)
            return std::string();
        if (first < k_LongStringThreshold)
        {
            length = first;
        }
        else
        {
            const uint16_t marker = ReadU16();
            length = ReadU32();
            if (!m_bError && (marker != k_LongStringMarker || first != k_LongStringPrefix || length < k_LongStringThreshold))
                m_bError = true;
        }
    }
    if (m_bError)
        return std::string();
    if (length >= k_MaxStringLength)
    {
        PAVO_DB_PRINT_FORMAT(dbCODEERROR, CodeName::BinaryStream, "string size is too long: %ul\n", length);
        m_bError = true;
        return std::string();
    }
    if (length == 0)
        return std::string();
    // Only bytes that are there decide the allocation.
    if (length > m_Data.GetSize())
    {
        m_bError = true;
        return std::string();
    }
    std::string text(length, '\0');
    if (!ReadBytes(text.data(), length))
        return std::string();
    return text;
}

// ---------------------------------------------------------------------------------------------
// Protobuf messages

bool BinaryStream::WriteProtoMessage(const google::protobuf::MessageLite& message)
{
    if (m_bError)
        return false;
    const size_t size = message.ByteSizeLong();
    if (size > static_cast<size_t>(INT_MAX))
        return false; // neither the length word nor the serialiser can carry it
    ScratchBuffer buffer(size);
    if (!message.SerializePartialToArray(buffer.Get(), static_cast<int>(size)))
        return false;
    WriteU32(static_cast<uint32_t>(size));
    WriteBytes(buffer.Get(), static_cast<uint32_t>(size));
    return !m_bError;
}

bool BinaryStream::ReadProtoMessage(google::protobuf::MessageLite& message)
{
    const uint32_t size = ReadU32();
    if (m_bError)
        return false;
    if (size > m_Data.GetSize() || size > static_cast<uint32_t>(INT_MAX))
    {
        m_bError = true;
        return false;
    }
    ScratchBuffer buffer(size);
    if (!ReadBytes(buffer.Get(), size))
        return false;
    // A payload of the right length that is not a message of this type is a broken record.
    if (!message.ParsePartialFromArray(buffer.Get(), static_cast<int>(size)))
        m_bError = true;
    return !m_bError;
}

// ---------------------------------------------------------------------------------------------
// Nested streams

bool BinaryStream::WriteStream(const BinaryStream& cOther)
{
    if (this == &cOther)
    {
        HandleAssert("this != &cOther", k_BinaryStreamFile, 198, e_AssertSilent);
        return false;
    }
    WriteU32(cOther.GetSize());
    if (!m_bError)
        AppendStream(cOther);
    return !m_bError;
}

bool BinaryStream::ReadStream(BinaryStream& cOther)
{
    if (this == &cOther)
    {
        HandleAssert("this != &cOther", k_BinaryStreamFile, 212, e_AssertSilent);
        return false;
    }
    cOther.m_nByteOrder = m_nByteOrder;
    cOther.m_bSwap = m_bSwap;
    cOther.m_bError = false;
    cOther.m_bEnd = false;
    cOther.m_Data.Clear();

    uint32_t left = ReadU32();
    if (m_bError)
        return false;
    // A length the stream cannot hold fails before any byte is handed over.
    if (left > m_Data.GetSize())
    {
        m_bError = true;
        return false;
    }
    uint8_t chunk[k_NestedChunk];
    while (left != 0 && !m_bError)
    {
        const uint32_t count = std::min(left, k_NestedChunk);
        if (!ReadBytes(chunk, count))
            break;
        if (!cOther.m_bError)
            cOther.m_Data.Append(chunk, count);
        left -= count;
    }
    return !m_bError;
}

bool BinaryStream::AppendStream(const BinaryStream& other)
{
    if (m_bError)
        return false;
    if (this == &other)
    {
        BinaryStreamData copy;
        copy = m_Data;
        return AppendStream(BinaryStream(copy));
    }
    const BinaryStreamData& data = other.m_Data;
    for (auto it = data.segments_begin(); it != data.segments_end(); ++it)
        m_Data.Append(it.GetData(), it.GetLength());
    return true;
}

// ---------------------------------------------------------------------------------------------
// IOBuffer

bool BinaryStream::WriteIOBuffer(const IOBuffer& cIOBuffer)
{
    const uint64_t size = cIOBuffer.GetUsedSize();
    if (size >= 0xFFFFFFFFull)
    {
        // The 32-bit size cannot describe it; writing a cut size would misalign the stream.
        HandleAssert("cIOBuffer.GetSize() < 0xffffffff", k_BinaryStreamFile, 237, e_AssertSilent);
        return false;
    }
    WriteU32(static_cast<uint32_t>(size));
    WriteBytes(cIOBuffer.GetData(), static_cast<uint32_t>(size));
    return !m_bError;
}

bool BinaryStream::ReadIOBuffer(IOBuffer& buffer)
{
    const uint32_t size = ReadU32();
    if (m_bError)
        return false;
    if (size > m_Data.GetSize() || !buffer.SetSize(size))
    {
        m_bError = true;
        return false;
    }
    return ReadBytes(buffer.GetData(), size);
}

// ---------------------------------------------------------------------------------------------
// Copies of the unread bytes

void BinaryStream::CopyTo(std::string* pcString) const
{
    if (pcString == nullptr)
    {
        HandleAssert("pcString != 0", k_BinaryStreamFile, 139, e_AssertSilent);
        return;
    }
    pcString->resize(m_Data.GetSize());
    m_Data.Peek(pcString->data(), m_Data.GetSize());
}

void BinaryStream::CopyTo(std::vector<uint8_t>* pcVector) const
{
    if (pcVector == nullptr)
    {
        HandleAssert("pcVector != 0", k_BinaryStreamFile, 119, e_AssertSilent);
        return;
    }
    pcVector->resize(m_Data.GetSize());
    m_Data.Peek(pcVector->data(), m_Data.GetSize());
}

void BinaryStream::CopyTo(std::vector<char>* pcVector) const
{
    if (pcVector == nullptr)
    {
        HandleAssert("pcVector != 0", k_BinaryStreamFile, 129, e_AssertSilent);
        return;
    }
    pcVector->resize(m_Data.GetSize());
    m_Data.Peek(pcVector->data(), m_Data.GetSize());
}

// ---------------------------------------------------------------------------------------------
// Containers

bool BinaryStream::ReadCount(int64_t limit, int64_t& count)
{
    const uint32_t word = ReadU32();
    if (m_bError)
        return false;
    count = static_cast<int64_t>(word / k_CountFactor) - 1;
    // Every element takes at least one byte, so a count beyond the bytes left is a lie.
    if (word % k_CountFactor != 0 || count < 0 || count > limit || count > static_cast<int64_t>(m_Data.GetSize()))
    {
        m_bError = true;
        return false;
    }
    return true;
}
