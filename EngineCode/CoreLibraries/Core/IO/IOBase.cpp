#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr const char* k_IOBaseFile = "EngineCode/CoreLibraries/Core/IO/IOBase";
constexpr uint64_t k_CopyChunk = 0x10000;
constexpr uint32_t k_TextChunk = 8192;

struct FreeWithMemoryManager
{
    void operator()(void* block) const { CoreMemoryManager::Free(block); }
};
using ManagedBlock = std::unique_ptr<uint8_t, FreeWithMemoryManager>;

ManagedBlock AllocateManaged(uint64_t bytes)
{
    return ManagedBlock(
        static_cast<uint8_t*>(CoreMemoryManager::Allocate(size_t(bytes), 16, MEMORYMANAGER_AllowFailure)));
}

// The copy-count checks shared by the generic copies; true when the count may be copied.
bool CopyCountAllowed(uint64_t byteCount)
{
    if (byteCount >= 0xffffffffull)
    {
        HandleAssert("byteCount < uint32( ~0 )", k_IOBaseFile, __LINE__, e_AssertSilent);
        HandleAssert("byteCount < 0xffffffff", k_IOBaseFile, __LINE__, e_AssertSilent);
        return false;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Stream-to-stream copies

bool IOBase::WriteStream(IOBase& source, bool fromStart)
{
    const uint64_t remembered = source.Tell();
    if (fromStart)
        source.Seek(0, 0);
    ManagedBlock block = AllocateManaged(k_CopyChunk);
    if (!block)
        return false;
    uint64_t left = source.GetRemaining();
    while (left != 0)
    {
        const uint64_t want = std::min(left, k_CopyChunk);
        const uint64_t got = source.Read(block.get(), want);
        if (got == 0)
            break; // the source ended earlier than its size said
        if (Write(block.get(), got) != got)
            return false;
        left -= std::min(left, got);
    }
    source.Seek(int64_t(remembered), 0);
    return true;
}

uint64_t IOBase::CopyFromStream(IOBase& source, uint64_t count)
{
    if (!CopyCountAllowed(count) || count == 0)
        return 0;
    // Never more than the source holds, so a wild count cannot force a huge block.
    const uint64_t n = std::min(count, source.GetRemaining());
    if (n == 0)
        return 0;
    ManagedBlock block = AllocateManaged(n);
    if (!block)
        return 0;
    const uint64_t got = source.Read(block.get(), n);
    if (got != 0)
        Write(block.get(), got);
    return got;
}

uint64_t IOBase::CopyToStream(IOBase& destination, uint64_t count)
{
    if (!CopyCountAllowed(count) || count == 0)
        return 0;
    const uint64_t n = std::min(count, GetRemaining());
    if (n == 0)
        return 0;
    ManagedBlock block = AllocateManaged(n);
    if (!block)
        return 0;
    const uint64_t got = Read(block.get(), n);
    return got == 0 ? 0 : destination.Write(block.get(), got);
}

void* IOBase::ReadAlloc(uint32_t count, uint32_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (count == 0)
        return nullptr;
    ManagedBlock block = AllocateManaged(count);
    if (!block)
        return nullptr;
    const uint64_t got = Read(block.get(), count);
    if (got != count && bytesRead == nullptr)
        return nullptr;
    if (bytesRead != nullptr)
        *bytesRead = uint32_t(got);
    return block.release();
}

// ---------------------------------------------------------------------------------------------
// Strings

bool IOBase::ReadString(char* destination, uint32_t destinationSize, bool shortLength)
{
    if (destination == nullptr || destinationSize == 0)
        return false;
    destination[0] = '\0';
    const uint64_t before = Tell();
    const uint32_t nLength = shortLength ? ReadUInt16() : ReadUInt32();
    if (Tell() - before != (shortLength ? 2u : 4u))
        return false;
    if (!(nLength < destinationSize))
    {
        // Reading on would run past the array.
        HandleAssert("nLength < nDestSize", k_IOBaseFile, __LINE__, e_AssertSilent);
        return false;
    }
    if (nLength != 0 && Read(destination, nLength) != nLength)
    {
        destination[0] = '\0';
        return false;
    }
    destination[nLength] = '\0';
    return true;
}

bool IOBase::ReadString(std::string& destination, bool shortLength)
{
    const uint64_t before = Tell();
    const uint32_t length = shortLength ? ReadUInt16() : ReadUInt32();
    if (Tell() - before != (shortLength ? 2u : 4u))
        return false;
    if (length == 0)
    {
        destination.clear();
        return true;
    }
    if (uint64_t(length) > GetRemaining())
        return false;
    std::string bytes(size_t(length), '\0');
    if (Read(bytes.data(), length) != length)
        return false;
    destination = std::move(bytes);
    return true;
}

bool IOBase::WriteString(const char* text, uint32_t length, bool shortLength)
{
    if (shortLength && length > 0xFFFFu)
        return false; // the length would not survive its 16-bit field
    const bool lengthWritten = shortLength ? WriteUInt16(uint16_t(length)) : WriteUInt32(length);
    if (!lengthWritten)
        return false;
    return length == 0 || Write(text, length) == length;
}

bool IOBase::WriteString(const char* text, bool shortLength)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length > 0xFFFFFFFFu)
        return false;
    return WriteString(text, uint32_t(length), shortLength);
}

bool IOBase::WriteString(const std::string& text, bool shortLength)
{
    if (text.size() > 0xFFFFFFFFu)
        return false;
    return WriteString(text.data(), uint32_t(text.size()), shortLength);
}

bool IOBase::WriteMarkedString(const std::string& text)
{
    if (text.size() > 0xFFFFFFFFu)
        return false;
    bool written = true;
    if (text.size() <= 0x7FFF)
        written = WriteUInt16(uint16_t(text.size()));
    else
        written = WriteUInt16(0xFFFF) && WriteUInt16(0x01FF) && WriteUInt32(uint32_t(text.size()));
    return written && (text.empty() || Write(text.data(), text.size()) == text.size());
}

bool IOBase::ReadMarkedString(std::string& destination)
{
    destination.clear();
    const uint64_t before = Tell();
    const uint16_t marker = ReadUInt16();
    if (Tell() - before != 2)
        return false;
    if (marker == 0)
        return true;
    uint64_t length = marker;
    if (marker == 0xFFFF)
    {
        if (ReadUInt16() != 0x01FF)
            return false;
        const uint64_t lengthAt = Tell();
        length = ReadUInt32();
        if (Tell() - lengthAt != 4)
            return false;
    }
    if (length > GetRemaining())
        return false;
    std::string bytes(size_t(length), '\0');
    if (length != 0 && Read(bytes.data(), length) != length)
        return false;
    destination = std::move(bytes);
    return true;
}

bool IOBase::ReadCString(std::string& destination)
{
    destination.clear();
    for (uint8_t c = ReadUInt8(); c != 0; c = ReadUInt8())
        destination.push_back(char(c));
    return true;
}

bool IOBase::WriteCString(const std::string& text)
{
    return Write(text.c_str(), text.size() + 1) == text.size() + 1;
}

bool IOBase::WriteFixedString(const char* text, uint32_t width)
{
    if (width == 0)
        return true;
    ManagedBlock block = AllocateManaged(uint64_t(width) + 1);
    if (!block)
        return false;
    std::memset(block.get(), 0, size_t(width) + 1);
    if (text != nullptr)
        std::memcpy(block.get(), text, strnlen(text, width));
    return Write(block.get(), width) == width;
}

bool IOBase::ReadText(char* destination, uint32_t destinationSize, bool wholeText)
{
    if (destination == nullptr || destinationSize == 0)
        return false;
    destination[0] = '\0';
    if (Tell() >= GetSize())
        return false;

    // One byte past the chunk is read as a look-ahead so that a CR at the chunk's edge can be
    // told apart from CR LF without stalling on it.
    uint8_t chunk[k_TextChunk + 1];
    uint32_t stored = 0;
    bool lineEnded = false;
    while (!lineEnded)
    {
        const uint32_t room = destinationSize - stored;
        uint64_t want = room <= k_TextChunk + 1 ? room - 1 : k_TextChunk;
        const uint64_t left = GetRemaining();
        want = std::min(want, left);
        if (want == 0)
            break;
        const uint64_t start = Tell();
        const uint64_t fetch = std::min<uint64_t>(want + 1, left);
        const uint64_t got = Read(chunk, fetch);
        if (HasError() || got == 0)
            return false;
        const uint64_t scan = std::min(want, got);
        uint64_t consumed = 0;
        while (consumed < scan && !lineEnded)
        {
            const uint8_t c = chunk[consumed];
            uint32_t lineEndLength = 0;
            if (c == '\n')
                lineEndLength = 1;
            else if (c == '\r')
                lineEndLength = (consumed + 1 < got && chunk[consumed + 1] == '\n') ? 2 : 1;
            if (lineEndLength == 0)
            {
                destination[stored++] = char(c);
                ++consumed;
                continue;
            }
            consumed += lineEndLength;
            if (wholeText)
                destination[stored++] = '\n';
            else
                lineEnded = true;
        }
        Seek(int64_t(start + consumed), 0);
        if (consumed >= left)
            break;
    }
    destination[stored] = '\0';
    return true;
}

bool IOBase::WriteByte(uint8_t value)
{
    return Write(&value, 1) == 1;
}

bool IOBase::WriteStringRaw(const char* text, bool withTerminator)
{
    if (text == nullptr || text[0] == '\0')
        return true;
    const uint64_t count = std::strlen(text) + (withTerminator ? 1 : 0);
    return Write(text, count) == count;
}

namespace
{
template <typename U> bool ReadRaw(IOBase& stream, uint8_t (&bytes)[sizeof(U)])
{
    return stream.Read(bytes, sizeof(U)) == sizeof(U);
}
} // namespace

uint64_t IOBase::GetRemaining()
{
    const uint64_t size = GetSize();
    const uint64_t position = Tell();
    return position < size ? size - position : 0;
}

uint8_t IOBase::ReadUInt8()
{
    uint8_t value = 0;
    return Read(&value, 1) == 1 ? value : 0;
}

uint16_t IOBase::ReadUInt16()
{
    uint8_t bytes[2];
    return ReadRaw<uint16_t>(*this, bytes) ? DecodeValue<uint16_t>(bytes) : 0;
}

uint32_t IOBase::ReadUInt32()
{
    uint8_t bytes[4];
    return ReadRaw<uint32_t>(*this, bytes) ? DecodeValue<uint32_t>(bytes) : 0;
}

uint64_t IOBase::ReadUInt64()
{
    uint8_t bytes[8];
    return ReadRaw<uint64_t>(*this, bytes) ? DecodeValue<uint64_t>(bytes) : 0;
}

float IOBase::ReadFloat()
{
    uint8_t bytes[4];
    return ReadRaw<uint32_t>(*this, bytes) ? std::bit_cast<float>(DecodeValue<uint32_t>(bytes)) : 0.0f;
}

double IOBase::ReadDouble()
{
    uint8_t bytes[8];
    return ReadRaw<uint64_t>(*this, bytes) ? std::bit_cast<double>(DecodeValue<uint64_t>(bytes)) : 0.0;
}

bool IOBase::WriteUInt8(uint8_t value)
{
    return Write(&value, 1) == 1;
}

bool IOBase::WriteUInt16(uint16_t value)
{
    uint8_t bytes[2];
    EncodeValue(value, bytes);
    return Write(bytes, sizeof(bytes)) == sizeof(bytes);
}

bool IOBase::WriteUInt32(uint32_t value)
{
    uint8_t bytes[4];
    EncodeValue(value, bytes);
    return Write(bytes, sizeof(bytes)) == sizeof(bytes);
}

bool IOBase::WriteUInt64(uint64_t value)
{
    uint8_t bytes[8];
    EncodeValue(value, bytes);
    return Write(bytes, sizeof(bytes)) == sizeof(bytes);
}

bool IOBase::WriteFloat(float value)
{
    return WriteUInt32(std::bit_cast<uint32_t>(value));
}

bool IOBase::WriteDouble(double value)
{
    return WriteUInt64(std::bit_cast<uint64_t>(value));
}

uint16_t SwapBytes16(uint16_t value)
{
    return static_cast<uint16_t>((value >> 8) | (value << 8));
}

uint32_t SwapBytes32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint64_t SwapBytes64(uint64_t value)
{
    return (uint64_t(SwapBytes32(uint32_t(value))) << 32) | SwapBytes32(uint32_t(value >> 32));
}

float SwapFloat(float value)
{
    return std::bit_cast<float>(SwapBytes32(std::bit_cast<uint32_t>(value)));
}

double SwapDouble(double value)
{
    return std::bit_cast<double>(SwapBytes64(std::bit_cast<uint64_t>(value)));
}
