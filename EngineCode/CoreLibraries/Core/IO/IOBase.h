#pragma once
// The engine's abstract byte stream. Implementations supply the primitive operations; the
// typed readers and writers of later work sit on top of them.

#include <cstdint>

enum IOFlags : uint32_t
{
    e_IOStateRead = 0x1,
    e_IOStateWrite = 0x2,
    e_IOError = 0x4,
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

    uint32_t GetFlags() const { return m_Flags; }
    void AddFlags(uint32_t flags) { m_Flags |= flags; }
    void ClearFlags() { m_Flags = 0; }
    bool HasError() const { return (m_Flags & e_IOError) != 0; }
    void SetError() { m_Flags |= e_IOError; }
    void ClearError() { m_Flags &= ~uint32_t(e_IOError); }
    uint32_t GetLastStatus() const { return m_Status; }
    void SetLastStatus(uint32_t status) { m_Status = status; }

protected:
    uint32_t m_Flags = 0;
    uint32_t m_Status = e_IOStatusNone;
};
