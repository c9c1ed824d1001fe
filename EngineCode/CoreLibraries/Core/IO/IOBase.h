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
#include <string>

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
    IOBase() = default;
    // Copies the flags word only.
    IOBase(const IOBase& other) = default;
    IOBase& operator=(const IOBase& other) = default;
    virtual ~IOBase() = default;

    // Moves up to `count` bytes from this stream's position into `destination`; returns the bytes
    // the destination accepted. This form hands the work to the destination's CopyFromStream, so
    // a memory buffer on the other side reads straight into its block.
    virtual uint64_t ReadToStream(IOBase& destination, uint64_t count)
    {
        return destination.CopyFromStream(*this, count);
    }
    // Moves up to `count` bytes of `source` into this stream; returns the bytes read from the
    // source. This form hands the work to the source's CopyToStream.
    virtual uint64_t WriteFromStream(IOBase& source, uint64_t count) { return source.CopyToStream(*this, count); }

    virtual uint64_t Read(void* destination, uint64_t count) = 0;
    virtual uint64_t Write(const void* source, uint64_t count) = 0;
    virtual uint64_t GetSize() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t Tell() = 0;
    // origin 0 start, 1 current position, 2 end
    virtual bool Seek(int64_t distance, int32_t origin) = 0;

    // Copies the rest of `source` (all of it with fromStart) through a 64 KiB block. On success
    // the source's position is restored; a short write returns false and leaves the source where
    // the copy stopped.
    virtual bool WriteStream(IOBase& source, bool fromStart);

    // ---- strings ----
    // Length-prefixed: a uint16 (shortLength) or uint32 length in the stream's byte order, then
    // the bytes, no terminator. Reading into an array needs length < destinationSize (asserts
    // "nLength < nDestSize" and fails otherwise, reading nothing more); the array is terminated.
    // Reading into a string fails without reading the body when fewer bytes than the length are
    // left. Writing fails when the length does not fit its field or a write falls short.
    virtual bool ReadString(char* destination, uint32_t destinationSize, bool shortLength);
    virtual bool ReadString(std::string& destination, bool shortLength);
    virtual bool WriteString(const char* text, bool shortLength);
    virtual bool WriteString(const std::string& text, bool shortLength);
    bool WriteString(const char* text, uint32_t length, bool shortLength);
    // Marked length (the string form of BinaryStream): up to 0x7FFF bytes a uint16 length, longer
    // ones 0xFFFF, 0x01FF, a uint32 length; then the bytes. Reading also takes a plain uint16 of
    // 0x8000 to 0xFFFE as a length; lengths beyond the bytes left fail before any allocation.
    virtual bool ReadMarkedString(std::string& destination);
    virtual bool WriteMarkedString(const std::string& text);
    // Bytes up to a zero byte (or the end of the stream); always true.
    virtual bool ReadCString(std::string& destination);
    // The bytes and one zero byte; false when a write fell short.
    virtual bool WriteCString(const std::string& text);
    // One text line (wholeText false: the line end, LF, CR LF or a lone CR, is consumed but not
    // stored) or all text with every line end stored as LF, into at most destinationSize - 1
    // characters plus a terminating zero; what does not fit stays in the stream. False when no
    // bytes remain, on a read error or for a destination of 0 bytes. Reads in chunks of up to
    // 8 KiB and seeks back over what it did not consume.
    virtual bool ReadText(char* destination, uint32_t destinationSize, bool wholeText);
    // Writes the text's characters, and its NUL when asked; null or empty writes nothing and succeeds.
    virtual bool WriteStringRaw(const char* text, bool withTerminator);
    virtual bool WriteStringRaw(const std::string& text, bool withTerminator)
    {
        return WriteStringRaw(text.c_str(), withTerminator);
    }
    // Exactly `width` bytes: the text cut at width, or padded with zero bytes.
    virtual bool WriteFixedString(const char* text, uint32_t width);

    // False when the stream cannot take the byte.
    bool WriteByte(uint8_t value);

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

    // Generic copies through a temporary block of at most the bytes the source has left. Counts
    // of 4 GiB or more assert ("byteCount < uint32( ~0 )", "byteCount < 0xffffffff") and copy
    // nothing. CopyFromStream returns the bytes read from `source` (all of them written here);
    // CopyToStream returns the bytes `destination` accepted.
    virtual uint64_t CopyFromStream(IOBase& source, uint64_t count);
    virtual uint64_t CopyToStream(IOBase& destination, uint64_t count);

    // A block of the memory manager holding `count` bytes read from here; the caller frees it
    // with CoreMemoryManager::Free. Null for a count of 0. On a short read: with bytesRead the
    // partial block (bytesRead tells how much), without it null.
    void* ReadAlloc(uint32_t count, uint32_t* bytesRead);
    // ReadToStream of this stream's remaining bytes; WriteFromStream of the source's.
    uint64_t CopyRestTo(IOBase& destination) { return ReadToStream(destination, GetRemaining()); }
    uint64_t WriteRestOf(IOBase& source) { return WriteFromStream(source, source.GetRemaining()); }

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
