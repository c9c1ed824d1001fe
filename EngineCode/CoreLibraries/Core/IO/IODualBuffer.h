#pragma once
// A memory stream that builds the same data in both byte orders at once: typed multi-byte values
// go in host order into one block and byte-reversed into a second; raw bytes go unchanged into
// both. Reads use the host-order block. The big-endian flag plays no part in writing.
//
// Blocks grow to the requested size plus 64 KiB from the memory manager. Every write sets the
// size to the new position. A buffer without e_IOStateWrite refuses writes. One thread at a time.

#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"

#include <cstdint>

class IODualBuffer : public IOBase
{
public:
    static constexpr uint64_t k_GrowthSlack = 65536;

    IODualBuffer();
    ~IODualBuffer() override;
    IODualBuffer(const IODualBuffer&) = delete;
    IODualBuffer& operator=(const IODualBuffer&) = delete;

    uint64_t ReadToStream(IOBase& destination, uint64_t count) override;
    uint64_t Read(void* destination, uint64_t count) override;
    uint64_t WriteFromStream(IOBase& source, uint64_t count) override;
    uint64_t Write(const void* source, uint64_t count) override;
    uint64_t GetSize() override { return m_Size; }
    bool SetSize(uint64_t size) override;
    uint64_t Tell() override { return m_Position; }
    bool Seek(int64_t distance, int32_t origin) override;

    bool WriteUInt16(uint16_t value) override;
    bool WriteUInt32(uint32_t value) override;
    bool WriteUInt64(uint64_t value) override;
    bool WriteFloat(float value) override;
    bool WriteDouble(double value) override;

    // Zeroes position and size; with freeMemory also frees both blocks.
    void Clear(bool freeMemory);
    void SetWritable(bool writable);

    uint64_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetHostData() const { return m_pHost; }
    const uint8_t* GetSwappedData() const { return m_pSwapped; }

private:
    bool Reserve(uint64_t bytes);
    bool CanWrite() const { return (m_Flags & e_IOStateWrite) != 0; }
    bool CanRead() const { return (m_Flags & e_IOStateRead) != 0; }
    template <typename U> bool WriteBoth(U bits);

    uint8_t* m_pHost = nullptr;
    uint8_t* m_pSwapped = nullptr;
    uint64_t m_Position = 0;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
};
