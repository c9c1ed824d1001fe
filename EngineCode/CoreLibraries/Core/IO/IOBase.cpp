#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include <cstring>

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
