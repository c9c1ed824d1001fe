#pragma once
// The engine's abstract byte stream. Implementations supply the primitive operations; the
// typed readers and writers sit on top of them (generic forms here, through Read and Write;
// memory buffers override them with in-place access).
//
// Byte order: values are in the host's little-endian order unless e_IOBigEndian is set; then
// 16-, 32- and 64-bit integers, floats and doubles are byte-reversed (8-bit values and raw bytes
// never are). Every value is written byte by byte, never as a memory image.

#include <bit>
#include <cstdint>

enum IOFlags : uint32_t
{
    e_IOStateRead = 0x1,
    e_IOStateWrite = 0x2,
    e_IOError = 0x4,
    e_IOBigEndian = 0x8,
    e_IORead = 0x100,
    e_IOWrite = 0x200,
    e_IOCreate = 0x400,
    e_IORandomAccess = 0x800,
    e_IOLiteralPath = 0x2000,
    e_IOSecureSave = 0x4000,
    e_IOWriteThrough = 0x8000,
    e_IOAppendOnly = 0x10000,
    e_IOExclusive = 0x20000,
    e_IOKeepBackup = 0x40000,
};

// Last-error status after a failed operation.
enum IOStatus : uint32_t
{
    e_IOStatusNone = 0,
    e_IOStatusDiskFull = 3,
    e_IOStatusEndOfFile = 4,
    e_IOStatusOther = 5,
};

class IOBase
{
public:
    virtual ~IOBase() = default;

    virtual uint64_t Read(void* destination, uint64_t count) = 0;
    virtual uint64_t Write(const void* source, uint64_t count) = 0;
    virtual uint64_t GetSize() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t Tell() = 0;
    // origin 0 start, 1 current position, 2 end
    virtual bool Seek(int64_t distance, int32_t origin) = 0;

    // False when the stream cannot take the byte.
    bool WriteByte(uint8_t value);
    // Writes the text's characters, and its NUL when asked; null or empty writes nothing and succeeds.
    bool WriteStringRaw(const char* text, bool withTerminator);

    // Typed values. A short read gives 0 (0.0); these generic forms leave the error flag alone.
    virtual bool ReadBool() { return ReadUInt8() != 0; }
    virtual uint8_t ReadUInt8();
    virtual uint16_t ReadUInt16();
    virtual uint32_t ReadUInt32();
    virtual uint64_t ReadUInt64();
    virtual float ReadFloat();
    virtual double ReadDouble();
    // True when every byte of the value was written.
    virtual bool WriteBool(bool value) { return WriteUInt8(value ? 1 : 0); }
    virtual bool WriteUInt8(uint8_t value);
    virtual bool WriteUInt16(uint16_t value);
    virtual bool WriteUInt32(uint32_t value);
    virtual bool WriteUInt64(uint64_t value);
    virtual bool WriteFloat(float value);
    virtual bool WriteDouble(double value);

    void SetBigEndian() { m_Flags |= e_IOBigEndian; }
    bool IsBigEndian() const { return (m_Flags & e_IOBigEndian) != 0; }
    // Size minus position; 0 when the position lies beyond the end.
    uint64_t GetRemaining();

    uint32_t GetFlags() const { return m_Flags; }
    void AddFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags() { m_Flags = 0; }
    bool HasError() const { return (m_Flags & e_IOError) != 0; }
    void SetError() { m_Flags |= e_IOError; }
    void ClearError() { m_Flags &= ~uint32_t(e_IOError); }
    uint32_t GetLastStatus() const { return m_Status; }
    void SetLastStatus(uint32_t status) { m_Status = status; }

protected:
    // The value's bytes in stream order (little-endian, or reversed when big-endian).
    template <typename U> void EncodeValue(U bits, uint8_t* bytes) const
    {
        for (unsigned i = 0; i < sizeof(U); ++i)
            bytes[i] = static_cast<uint8_t>(bits >> (8 * (IsBigEndian() ? sizeof(U) - 1 - i : i)));
    }
    template <typename U> U DecodeValue(const uint8_t* bytes) const
    {
        U bits = 0;
        for (unsigned i = 0; i < sizeof(U); ++i)
            bits = static_cast<U>(bits | static_cast<U>(U(bytes[i]) << (8 * (IsBigEndian() ? sizeof(U) - 1 - i : i))));
        return bits;
    }

    uint32_t m_Flags = 0;
    uint32_t m_Status = e_IOStatusNone;
};

// The argument with its bytes reversed (the float and double forms reverse the raw bits).
uint16_t SwapBytes16(uint16_t value);
uint32_t SwapBytes32(uint32_t value);
uint64_t SwapBytes64(uint64_t value);
float SwapFloat(float value);
double SwapDouble(double value);
