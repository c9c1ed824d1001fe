#pragma once
// A growable in-memory stream over one block.
//
// Growth: a request beyond the capacity is rounded up to a multiple of 64 KiB (unless exact
// capacity was asked for); a block of exactly 64 KiB comes from the shared "IOBufferBlock" pool,
// every other size from the memory manager aligned to 128 bytes, and with the virtual-memory
// request from whole pages. A fixed buffer never grows. The size and content survive growth.
//
// Errors: typed reads wider than a byte that run past the end, and typed writes that cannot
// grow the buffer, set e_IOError (cleared by Clear); Read, Write, Skip and Extend report by
// their results only. The position may lie beyond the size after a Seek.
//
// Not locked: one thread uses a buffer at a time; the pool and the memory manager are
// thread-safe, so buffers on different threads may grow at the same time.
//
// Every live buffer is listed with the object instance tracker (while tracking is on), with the
// scope path and frame of its creation.

#include "EngineCode/CoreLibraries/Core/IO/ByteOrder.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/Ptr/ObjectInstanceTracker.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class ResourceBuffer;

namespace iobuffer_detail
{
// The block holds the host's little-endian image; big-endian streams reverse it.
static_assert(std::endian::native == std::endian::little, "the in-place typed access assumes a little-endian host");
// Values the array forms take: the widths the single typed calls swap.
template <typename T>
constexpr bool k_IsArrayValue = std::is_arithmetic_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
} // namespace iobuffer_detail

// Bits of the flags word that belong to memory buffers.
enum IOBufferFlags : uint32_t
{
    e_IOBufferFixed = 0x100,          // never reallocate
    e_IOBufferNotOwned = 0x200,       // block of somebody else (memory kind)
    e_IOBufferVirtualMemory = 0x400,  // whole pages (request and memory kind)
    e_IOBufferPooledBlock = 0x800,    // one block of the "IOBufferBlock" pool (memory kind)
    e_IOBufferExactCapacity = 0x1000, // no rounding up to 64 KiB
    e_IOBufferKindMask = 0xE00,
};

class IOBuffer : public IOBase, public ObjectInstanceTracker::Node
{
public:
    static constexpr uint64_t k_BlockSize = 0x10000;
    static constexpr uint32_t k_BlockAlignment = 128;

    // Keeps only e_IOBufferVirtualMemory and e_IOBufferExactCapacity of `flags` and makes the
    // buffer readable and writable. A non-zero initial size is reserved and becomes the size
    // (content not initialised); when that fails the buffer stays empty.
    explicit IOBuffer(uint64_t initialSize = 0, uint32_t flags = 0);
    // The copy owns a block of its own (fixed, pooled and borrowed kinds are not carried over),
    // with the other's content, position and remaining flags.
    IOBuffer(const IOBuffer& other);
    // Takes the other's block; the other is left without one.
    IOBuffer(IOBuffer&& other) noexcept;
    // Clear(false), then the other's content from its start and its position.
    IOBuffer& operator=(const IOBuffer& other);
    ~IOBuffer() override;

    // Straight from the block into the destination's Write; returns what the destination took.
    uint64_t ReadToStream(IOBase& destination, uint64_t count) override;
    // Straight from the source's Read into the block; 0 when the block cannot grow.
    uint64_t WriteFromStream(IOBase& source, uint64_t count) override;
    uint64_t CopyFromStream(IOBase& source, uint64_t count) override { return WriteFromStream(source, count); }
    uint64_t CopyToStream(IOBase& destination, uint64_t count) override { return ReadToStream(destination, count); }
    // Reserves this size plus the source's size first (false when that fails).
    bool WriteStream(IOBase& source, bool fromStart) override;

    uint64_t Read(void* destination, uint64_t count) override;
    // 0 (error flag untouched) for a null source, a count of 0 or a block that cannot grow.
    uint64_t Write(const void* source, uint64_t count) override;
    uint64_t GetSize() override { return m_Size; }
    // Grows the block when needed (false when it cannot); the position stays.
    bool SetSize(uint64_t size) override;
    uint64_t Tell() override { return m_Position; }
    uint64_t GetPosition() const { return m_Position; }
    // A negative result becomes 0; there is no upper limit; an unknown origin changes nothing.
    bool Seek(int64_t distance, int32_t origin) override;

    // Typed values in place, inline and final, so that code holding an IOBuffer (or a class made
    // from it) makes no call on the common path. Reads wider than a byte that run past the size
    // set e_IOError and give 0; a byte read at the end gives 0 and no error. Writes that cannot
    // grow the block set e_IOError and return false.
    uint8_t ReadUInt8() final
    {
        if (m_Position >= m_Size)
            return 0;
        return m_pData[m_Position++];
    }
    uint16_t ReadUInt16() final { return ReadInPlace<uint16_t>(); }
    uint32_t ReadUInt32() final { return ReadInPlace<uint32_t>(); }
    uint64_t ReadUInt64() final { return ReadInPlace<uint64_t>(); }
    float ReadFloat() final { return std::bit_cast<float>(ReadInPlace<uint32_t>()); }
    double ReadDouble() final { return std::bit_cast<double>(ReadInPlace<uint64_t>()); }
    bool WriteUInt8(uint8_t value) final { return WriteInPlace(value); }
    bool WriteUInt16(uint16_t value) final { return WriteInPlace(value); }
    bool WriteUInt32(uint32_t value) final { return WriteInPlace(value); }
    bool WriteUInt64(uint64_t value) final { return WriteInPlace(value); }
    bool WriteFloat(float value) final { return WriteInPlace(std::bit_cast<uint32_t>(value)); }
    bool WriteDouble(double value) final { return WriteInPlace(std::bit_cast<uint64_t>(value)); }

    // `count` values of 2, 4 or 8 bytes with one bound check and one copy; the result is that of
    // `count` single typed calls: values past the size read as 0 and set e_IOError, and a write
    // that cannot grow the block writes the values that fit and sets e_IOError. True when every
    // value was read or written.
    template <typename T>
        requires iobuffer_detail::k_IsArrayValue<T>
    bool ReadArray(T* values, uint64_t count);
    template <typename T>
        requires iobuffer_detail::k_IsArrayValue<T>
    bool WriteArray(const T* values, uint64_t count);

    // Advances by at most the bytes left; returns the clamped count (negative when the position
    // already lies beyond the size, which then stays).
    virtual int32_t Skip(uint32_t count);
    // Grows by `count` bytes without writing them (the position is unchanged when the block
    // cannot grow); returns `count` either way.
    virtual uint32_t Extend(uint32_t count);
    // Clears the error flag and zeroes position and size; keeps the block unless freeMemory.
    virtual void Clear(bool freeMemory);

    uint64_t GetCapacity() const { return m_Allocated; }
    uint64_t GetUsedSize() const { return m_Size; }
    uint8_t* GetData() { return m_pData; }
    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetMemoryKind() const { return m_Flags & e_IOBufferKindMask; }

    bool Reserve(uint64_t bytes);
    // Frees the block; keeps the virtual-memory request and the position.
    void FreeData();
    // Clear(false), then exchanges block, position, size, capacity and flags with `other`.
    void Swap(IOBuffer& other);
    void ZeroFill();

    // Makes this buffer a view of the other's block (kind e_IOBufferNotOwned, the other's size);
    // false when the other has no block. With take, the other's block is detached and owned here.
    bool Assign(IOBuffer& other, bool take = false);
    // Takes `data` as the block: owned (allocFlags 0, a block of CoreMemoryManager::Allocate) or
    // borrowed (e_IOBufferNotOwned). False for null or 0 bytes.
    bool SetData(void* data, uint64_t size, bool assumeOwnership, uint32_t allocFlags);
    // Hands the block, its size, capacity and memory kind to the caller (each out pointer may be
    // null); the buffer keeps its position but no block.
    void* DetachData(uint64_t* size, uint64_t* capacity, uint32_t* kind);
    // Drops the first `count` bytes (all of them when fewer are held). A borrowed view moves
    // forward; an owned block moves its rest to the front and zero-fills the vacated tail. The
    // position moves back by count, not below 0.
    void RemoveFront(uint64_t count);
    // With a 12-byte header {type, instance, version} whose type matches: removes the header and
    // returns the version. Otherwise 0 and the buffer is unchanged.
    uint32_t CheckResourceHeader(uint32_t type, uint32_t instance);
    // A new pooled buffer (reference count 0; the caller takes a reference) with a copy of up to
    // `count` bytes from `start`.
    ResourceBuffer* SubBuffer(uint32_t start, uint32_t count);
    // Read-only (Protect) or read-write again (Unprotect) pages; false unless the block is made
    // of virtual-memory pages.
    bool Protect();
    bool Unprotect();

    // The whole file (or min(file size - offset, maxSize) bytes from `offset`) as the content,
    // position 0. openFlags contributes only e_IOLiteralPath. False when the file does not open,
    // the block cannot grow or a read falls short. Blocks on the file system.
    bool LoadFile(const char* path, uint32_t openFlags);
    bool LoadFile(const char* path, uint32_t openFlags, uint64_t offset, uint64_t maxSize);
    // Writes the whole content to a truncated file; false when it does not open or a write fails.
    bool SaveFile(const char* path, uint32_t openFlags);

    // Compressed containers (IOCompression.h). Decompress unpacks a container at the position in
    // place (plain content, position 0) and returns true for raw data, leaving it unchanged; on
    // failure the error flag is set and the content kept. An expected size of 0 means no limit.
    bool Decompress(uint64_t expectedSize = 0);
    bool DecompressTo(IOBuffer& destination, uint64_t expectedSize = 0);
    // The whole content becomes an "IOz1" container (position 8, just after its header).
    bool Compress();
    bool IsCompressed();
    bool IsCodecCompressed();

    // For the instance tracker's report: creation stamps, and the memory held and wasted
    // (DescribeIOBufferUse of the capacity and the size).
    uint32_t GetCreationFrame() const { return m_CreationFrame; }
    const char* GetCreationPath() const { return m_CreationPath; }
    std::string GetInstanceDescription() const;

    // The shared pool of 64 KiB blocks.
    static void TrimBlockPool();
    static void* AllocateBlock();
    static void FreeBlock(void* block);

private:
    void Track();
    void ReleaseBlock();
    template <typename U> U ReadInPlace()
    {
        static constexpr uint8_t k_Zeros[sizeof(U)] = {};
        const uint64_t position = m_Position;
        uint64_t end;
        const bool fits = !__builtin_add_overflow(position, sizeof(U), &end) && end <= m_Size;
        // A read that does not fit loads zeros from a constant and stays where it is.
        const uint8_t* source = fits ? m_pData + position : k_Zeros;
        end = fits ? end : position;
        uint32_t error = fits ? 0u : uint32_t(e_IOError);
        // Hack: hides the values from the optimiser so that both members are stored on both
        // outcomes. Without it the compiler drops the stores on the failing path, and with them
        // its licence to keep the position in a register across a caller's loop of reads: every
        // value would then wait for the store and reload of the previous position.
        asm("" : "+r"(end), "+r"(error));
        U bits;
        std::memcpy(&bits, source, sizeof(U)); // the host's little-endian image
        m_Position = end;
        m_Flags |= error;
        return IsBigEndian() ? byteorder::ReverseBytes(bits) : bits;
    }
    template <typename U> bool WriteInPlace(U bits)
    {
        const uint64_t end = m_Position + sizeof(U);
        // The second test catches a position so far out that the sum wrapped.
        if ((end > m_Allocated || end < m_Position) && !GrowForWrite(end))
            return false;
        if (IsBigEndian())
            bits = byteorder::ReverseBytes(bits);
        std::memcpy(m_pData + m_Position, &bits, sizeof(U));
        m_Position = end;
        m_Size = std::max(m_Size, end);
        return true;
    }
    // The slow half of a typed write: reserves up to `end` (false and e_IOError when the block
    // cannot grow, or the end wrapped around).
    bool GrowForWrite(uint64_t end);

    uint8_t* m_pData = nullptr;
    uint64_t m_Position = 0;
    uint64_t m_Size = 0;
    uint64_t m_Allocated = 0;
    const char* m_CreationPath = "";
    uint32_t m_CreationFrame = 0;
    // Set by Track on the constructing thread. The list links themselves are not read without the
    // tracker's lock: other threads rewrite them while they add and remove neighbours.
    bool m_Tracked = false;
};

// ---------------------------------------------------------------------------------------------
// Templates

template <typename T>
    requires iobuffer_detail::k_IsArrayValue<T>
bool IOBuffer::ReadArray(T* values, uint64_t count)
{
    using U = typename byteorder::UnsignedOfSize<sizeof(T)>::Type;
    const uint64_t fit = m_Position > m_Size ? 0 : (m_Size - m_Position) / sizeof(T);
    const uint64_t taken = std::min(count, fit);
    if (taken != 0)
    {
        std::memcpy(values, m_pData + m_Position, taken * sizeof(T));
        m_Position += taken * sizeof(T);
        if (IsBigEndian())
        {
            for (uint64_t i = 0; i < taken; ++i)
                values[i] = std::bit_cast<T>(byteorder::ReverseBytes(std::bit_cast<U>(values[i])));
        }
    }
    if (taken == count)
        return true;
    std::fill(values + taken, values + count, T{});
    m_Flags |= e_IOError;
    return false;
}

template <typename T>
    requires iobuffer_detail::k_IsArrayValue<T>
bool IOBuffer::WriteArray(const T* values, uint64_t count)
{
    using U = typename byteorder::UnsignedOfSize<sizeof(T)>::Type;
    if (count == 0)
        return true;
    const uint64_t bytes = count * sizeof(T);
    const uint64_t end = m_Position + bytes;
    if (bytes / sizeof(T) != count || end < m_Position || (end > m_Allocated && !Reserve(end)))
    {
        // Not all of it fits: value by value, so exactly the values that fit are written.
        bool all = true;
        for (uint64_t i = 0; i < count; ++i)
            all = WriteInPlace(std::bit_cast<U>(values[i])) && all;
        return all;
    }
    uint8_t* target = m_pData + m_Position;
    if (IsBigEndian())
    {
        for (uint64_t i = 0; i < count; ++i)
        {
            const U bits = byteorder::ReverseBytes(std::bit_cast<U>(values[i]));
            std::memcpy(target + i * sizeof(T), &bits, sizeof(T));
        }
    }
    else
    {
        std::memcpy(target, values, bytes);
    }
    m_Position = end;
    if (m_Size < end)
        m_Size = end;
    return true;
}
