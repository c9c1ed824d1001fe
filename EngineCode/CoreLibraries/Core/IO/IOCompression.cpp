#include "EngineCode/CoreLibraries/Core/IO/IOCompression.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>

namespace IOCompression
{
namespace
{
constexpr int32_t k_Category = CodeName::IOCompression;
constexpr uint32_t k_MaxCodecs = 4;
// Deflate never expands better than about 1032:1; anything claiming more is not a zlib stream
// of this input.
constexpr uint64_t k_ZlibMaxRatio = 1032;
constexpr uint64_t k_ZlibRatioSlack = 64;
constexpr uint64_t k_LzmaPropertyBytes = 5;

struct Codec
{
    uint32_t id;
    CompressFunction compress;
    DecompressFunction decompress;
};

struct CodecTable
{
    Codec entries[k_MaxCodecs];
    uint32_t count = 0;
};

CodecTable& Codecs()
{
    static CodecTable s_Table;
    return s_Table;
}

std::atomic<uint64_t> g_SizeCeiling{k_DefaultSizeCeiling};
std::atomic<int32_t> g_CompressionLevel{Z_BEST_COMPRESSION};

// True when `stream` advanced by exactly `bytes` since `before` and raised no error: a typed
// read that fell short is not a value.
bool ReadWhole(IOBase& stream, uint64_t before, uint64_t bytes)
{
    return !stream.HasError() && stream.Tell() - before == bytes;
}

bool ReadUInt32Checked(IOBase& stream, uint32_t& value)
{
    const uint64_t before = stream.Tell();
    value = stream.ReadUInt32();
    return ReadWhole(stream, before, 4);
}

// The source's remaining bytes as one block: in place for a memory buffer, else copied into
// `holder`. Null with `length` 0 when nothing remains.
const uint8_t* RemainingBytes(IOBase& source, IOBuffer& holder, uint64_t& length)
{
    length = source.GetRemaining();
    if (auto* buffer = dynamic_cast<IOBuffer*>(&source))
        return length == 0 ? nullptr : buffer->GetData() + buffer->GetPosition();
    holder.Clear(false);
    const uint64_t position = source.Tell();
    if (length != 0 && holder.WriteFromStream(source, length) != length)
    {
        source.Seek(int64_t(position), 0);
        length = 0;
        return nullptr;
    }
    source.Seek(int64_t(position), 0);
    return holder.GetData();
}

void* LzmaAlloc(void*, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return CoreMemoryManager::Allocate(std::max<size_t>(count * size, 1), 16, MEMORYMANAGER_AllowFailure);
}

void LzmaFree(void*, void* block)
{
    CoreMemoryManager::Free(block);
}

const lzma_allocator k_LzmaAllocator = {&LzmaAlloc, &LzmaFree, nullptr};

void* ZlibAlloc(void*, uInt items, uInt size)
{
    return CoreMemoryManager::Allocate(std::max<size_t>(size_t(items) * size, 1), 16, MEMORYMANAGER_AllowFailure);
}

void ZlibFree(void*, void* block)
{
    CoreMemoryManager::Free(block);
}

bool DeclaredSizeAllowed(const char* who, uint64_t declared, uint64_t limit)
{
    if (declared <= limit)
        return true;
    dbPrintf(dbCODEERROR, k_Category, "%s: Declared size %" PRIu64 " is above the limit %" PRIu64 "\n", who, declared,
             limit);
    return false;
}
} // namespace

void SetSizeCeiling(uint64_t bytes)
{
    g_SizeCeiling.store(bytes);
}

uint64_t GetSizeCeiling()
{
    return g_SizeCeiling.load();
}

void SetCompressionLevel(int32_t level)
{
    g_CompressionLevel.store(level);
}

bool SetCompressor(uint32_t id, CompressFunction function)
{
    CodecTable& table = Codecs();
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.entries[i].id == id)
        {
            table.entries[i].compress = function;
            return true;
        }
    if (table.count >= k_MaxCodecs)
        return false;
    table.entries[table.count++] = Codec{id, function, nullptr};
    return true;
}

bool SetDecompressor(uint32_t id, DecompressFunction function)
{
    CodecTable& table = Codecs();
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.entries[i].id == id)
        {
            table.entries[i].decompress = function;
            return true;
        }
    if (table.count >= k_MaxCodecs)
        return false;
    table.entries[table.count++] = Codec{id, nullptr, function};
    return true;
}

void ClearCodecs()
{
    Codecs().count = 0;
}

bool ReadHeader(IOBase& stream, uint32_t* tag, uint32_t* codecId)
{
    const uint64_t before = stream.Tell();
    const uint32_t value = stream.ReadUInt32();
    if (tag != nullptr)
        *tag = value;
    if (!ReadWhole(stream, before, 4))
        return false;
    if (value == k_TagZlib || value == k_TagLzma)
        return true;
    if (value == k_TagCodec)
    {
        uint32_t id = 0;
        const bool read = ReadUInt32Checked(stream, id);
        if (codecId != nullptr)
            *codecId = id;
        return read;
    }
    return true;
}

namespace
{
// Which container the stream holds at its position: 0 for none. Position restored; the error
// flag a short probe may set on a memory buffer is not left behind.
uint32_t ProbeTag(IOBase& stream)
{
    const uint64_t position = stream.Tell();
    const bool hadError = stream.HasError();
    uint32_t tag = 0;
    uint32_t found = 0;
    const uint64_t before = stream.Tell();
    tag = stream.ReadUInt32();
    if (ReadWhole(stream, before, 4))
    {
        if (tag == k_TagZlib || tag == k_TagLzma)
            found = tag;
        else if (tag == k_TagCodec && stream.GetRemaining() >= 4)
            found = tag;
    }
    if (!hadError)
        stream.ClearError();
    stream.Seek(int64_t(position), 0);
    return found;
}
} // namespace

bool IsCompressed(IOBase& stream)
{
    return ProbeTag(stream) != 0;
}

bool IsCodecCompressed(IOBase& stream)
{
    return ProbeTag(stream) == k_TagCodec;
}

bool Decompress(IOBase& source, IOBuffer& destination, uint64_t expectedSize, void* callerValue)
{
    const uint64_t position = source.Tell();
    uint32_t tag = 0;
    if (!ReadUInt32Checked(source, tag))
        return false;
    uint32_t codecId = 0;
    if (tag == k_TagCodec && !ReadUInt32Checked(source, codecId))
        return false;
    if (expectedSize == 0)
        expectedSize = UINT64_MAX;

    switch (tag)
    {
    case k_TagZlib:
        return DecompressZlib(source, destination, expectedSize);
    case k_TagLzma:
        return DecompressLzma(source, destination, expectedSize);
    case k_TagCodec:
    {
        const CodecTable& table = Codecs();
        for (uint32_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == codecId && table.entries[i].decompress != nullptr)
                return table.entries[i].decompress(source, destination, expectedSize, callerValue);
        return false;
    }
    default:
        break;
    }

    // Raw data: a copy of what is there, the source's position unchanged.
    source.Seek(int64_t(position), 0);
    const uint64_t n = std::min(source.GetRemaining(), expectedSize);
    if (!destination.SetSize(n))
        return false;
    if (n != 0)
    {
        uint8_t* target = destination.GetData();
        if (auto* buffer = dynamic_cast<IOBuffer*>(&source))
            std::copy_n(buffer->GetData() + position, n, target);
        else if (source.Read(target, n) != n)
        {
            source.Seek(int64_t(position), 0);
            return false;
        }
        source.Seek(int64_t(position), 0);
    }
    destination.Seek(int64_t(n), 0);
    return true;
}

namespace
{
// The part both decoders share: the declared size word, the output size (the smaller of the
// expected and the declared size) and the compressed bytes that follow, at most 4 GiB of them.
struct CompressedInput
{
    uint32_t declared = 0;
    uint64_t outputSize = 0;
    const uint8_t* input = nullptr;
    uint64_t remaining = 0;
};

bool ReadCompressedInput(const char* decoder, IOBase& source, IOBuffer& holder, uint64_t expectedSize,
                         CompressedInput& out)
{
    if (!ReadUInt32Checked(source, out.declared))
        return false;
    out.outputSize = std::min<uint64_t>(expectedSize, out.declared);
    out.input = RemainingBytes(source, holder, out.remaining);
    if (out.remaining >= 0x100000000ull)
    {
        dbPrintf(dbCODEERROR, k_Category, "%s: Input buffer is too long (%" PRIu64 ")", decoder, out.remaining);
        return false;
    }
    return true;
}
} // namespace

bool DecompressZlib(IOBase& source, IOBuffer& destination, uint64_t expectedSize)
{
    IOBuffer holder;
    CompressedInput in;
    if (!ReadCompressedInput("DecompressZlib", source, holder, expectedSize, in))
        return false;
    const uint32_t declared = in.declared;
    const uint64_t outputSize = in.outputSize;
    const uint8_t* input = in.input;
    const uint64_t remaining = in.remaining;
    if (!DeclaredSizeAllowed("DecompressZlib", declared, GetSizeCeiling()) ||
        !DeclaredSizeAllowed("DecompressZlib", declared, remaining * k_ZlibMaxRatio + k_ZlibRatioSlack))
        return false;

    z_stream stream{};
    stream.zalloc = &ZlibAlloc;
    stream.zfree = &ZlibFree;
    if (inflateInit(&stream) != Z_OK)
        return false;
    if (!destination.SetSize(outputSize))
    {
        inflateEnd(&stream);
        return false;
    }
    uint8_t spare = 0; // zlib refuses a null output pointer even for zero bytes
    stream.next_in = const_cast<Bytef*>(input != nullptr ? input : &spare);
    stream.avail_in = uInt(remaining);
    stream.next_out = outputSize != 0 ? destination.GetData() : &spare;
    stream.avail_out = uInt(outputSize);
    source.Seek(0, 2);

    const int result = inflate(&stream, Z_FINISH);
    const uint64_t produced = outputSize - stream.avail_out;
    inflateEnd(&stream);
    // Output that stopped at the caller's smaller limit is a valid partial decode; anything else
    // must be the whole stream, exactly as long as declared.
    const bool complete = result == Z_STREAM_END && produced == outputSize && outputSize == declared;
    const bool partial = (result == Z_BUF_ERROR || result == Z_OK || result == Z_STREAM_END) && outputSize < declared &&
                         produced == outputSize;
    if (complete || partial)
        return true;
    dbPrintf(dbCODEWARNING, k_Category,
             "DecompressZlib(): Could not decompress stream. src-size:%u out-buffer-size:%u zlib-error:%d\n",
             uint32_t(remaining), uint32_t(outputSize), result == Z_STREAM_END ? Z_DATA_ERROR : result);
    destination.SetSize(0);
    return false;
}

bool DecompressLzma(IOBase& source, IOBuffer& destination, uint64_t expectedSize)
{
    IOBuffer holder;
    CompressedInput in;
    if (!ReadCompressedInput("DecompressLzma", source, holder, expectedSize, in))
        return false;
    const uint32_t declared = in.declared;
    const uint64_t outputSize = in.outputSize;
    const uint8_t* input = in.input;
    const uint64_t remaining = in.remaining;
    if (remaining < k_LzmaPropertyBytes)
    {
        dbPrintf(dbCODEERROR, k_Category, "DecompressLzma: Input buffer too short (%" PRIu64 ")", remaining);
        return false;
    }
    if (!DeclaredSizeAllowed("DecompressLzma", declared, GetSizeCeiling()))
        return false;

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret result = lzma_properties_decode(&filters[0], &k_LzmaAllocator, input, k_LzmaPropertyBytes);
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    if (result == LZMA_OK && options != nullptr && options->lc + options->lp > 4)
        result = LZMA_OPTIONS_ERROR;
    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &k_LzmaAllocator;
    if (result == LZMA_OK)
    {
        // No match reaches further back than the output, so the dictionary never needs to be
        // larger; a header cannot make the decoder allocate gigabytes for a few bytes of output.
        options->dict_size =
            uint32_t(std::max<uint64_t>(std::min<uint64_t>(options->dict_size, outputSize), LZMA_DICT_SIZE_MIN));
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, uint64_t(declared));
        result = lzma_raw_decoder(&stream, filters);
    }
    LzmaFree(nullptr, options); // the decoder keeps its own copy
    if (result != LZMA_OK)
    {
        dbPrintf(dbCODEERROR, k_Category,
                 "DecompressLzma: Error, result=%d, status=%d, outBufferSize=%u, decompressedSize=%u\n", int(result), 0,
                 uint32_t(outputSize), declared);
        lzma_end(&stream);
        return false;
    }
    if (!destination.SetSize(outputSize))
    {
        lzma_end(&stream);
        return false;
    }

    stream.next_in = input + k_LzmaPropertyBytes;
    stream.avail_in = size_t(remaining - k_LzmaPropertyBytes);
    stream.next_out = destination.GetData();
    stream.avail_out = size_t(outputSize);
    bool partial = false;
    for (;;)
    {
        result = lzma_code(&stream, LZMA_FINISH);
        if (result == LZMA_STREAM_END)
            break;
        if (result != LZMA_OK)
            break;
        if (stream.avail_out == 0 && outputSize < declared)
        {
            partial = true; // the caller asked for less than the whole
            break;
        }
    }
    const uint64_t produced = outputSize - stream.avail_out;
    lzma_end(&stream);
    if (result != LZMA_STREAM_END && !partial)
    {
        dbPrintf(dbCODEERROR, k_Category,
                 "DecompressLzma: Error, result=%d, status=%d, outBufferSize=%u, decompressedSize=%u\n", int(result),
                 int(stream.avail_in == 0), uint32_t(outputSize), declared);
        destination.SetSize(0);
        return false;
    }
    if (produced != outputSize)
    {
        dbPrintf(dbCODEERROR, k_Category, "DecompressLzma: Decompressed size mitchmatch (%d != %d)\n",
                 int32_t(produced), int32_t(declared));
        destination.SetSize(0);
        return false;
    }
    return true;
}

bool CompressZlib(IOBuffer& source, IOBuffer& destination)
{
    const uint64_t start = destination.GetPosition();
    const uint64_t sourceSize = source.GetSize();
    if (sourceSize > 0xFFFFFFFFull)
        return false; // the container's size field is 32 bits
    const uint64_t bound = compressBound(uLong(sourceSize));
    if (!destination.Reserve(std::max(sourceSize + destination.GetSize(), start + 8 + bound) + 8))
        return false;

    z_stream stream{};
    stream.zalloc = &ZlibAlloc;
    stream.zfree = &ZlibFree;
    if (deflateInit(&stream, g_CompressionLevel.load()) != Z_OK)
        return false;
    if (!destination.WriteUInt32(k_TagZlib) || !destination.WriteUInt32(uint32_t(sourceSize)))
    {
        deflateEnd(&stream);
        return false;
    }
    uint8_t spare = 0;
    const uint64_t outputAt = start + 8;
    stream.next_in = sourceSize != 0 ? source.GetData() : &spare;
    stream.avail_in = uInt(sourceSize);
    stream.next_out = destination.GetData() + outputAt;
    stream.avail_out = uInt(std::min<uint64_t>(destination.GetCapacity() - outputAt, 0xFFFFFFFFull));
    const int result = deflate(&stream, Z_FINISH);
    const uint64_t written = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return false;
    destination.SetSize(outputAt + written);
    destination.Seek(int64_t(outputAt), 0);
    return true;
}

bool Compress(IOBuffer& source, IOBuffer& destination, uint32_t method, void* callerValue)
{
    source.Seek(0, 0);
    if (method == k_TagZlib)
        return CompressZlib(source, destination);
    if (method == k_TagLzma)
        return false;
    const CodecTable& table = Codecs();
    for (uint32_t i = 0; i < table.count; ++i)
        if (table.entries[i].id == method && table.entries[i].compress != nullptr)
        {
            if (!destination.WriteUInt32(k_TagCodec) || !destination.WriteUInt32(method))
                return false;
            return table.entries[i].compress(source, destination, callerValue);
        }
    return false;
}
} // namespace IOCompression

// ---------------------------------------------------------------------------------------------
// The memory buffer's in-place forms

bool IOBuffer::Decompress(uint64_t expectedSize)
{
    if (!IsCompressed())
        return true;
    const uint64_t position = m_Position;
    IOBuffer unpacked;
    if (!IOCompression::Decompress(*this, unpacked, expectedSize, nullptr))
    {
        m_Position = position;
        m_Flags |= e_IOError;
        return false;
    }
    const uint32_t flags = m_Flags & (uint32_t(e_IOBigEndian) | uint32_t(e_IOBufferExactCapacity));
    if (unpacked.GetCapacity() == 0)
    {
        Clear(true); // the plain data is empty
        return true;
    }
    Assign(unpacked, true);
    m_Flags |= flags;
    m_Position = 0;
    return true;
}

bool IOBuffer::DecompressTo(IOBuffer& destination, uint64_t expectedSize)
{
    destination.Clear(false);
    return IOCompression::Decompress(*this, destination, expectedSize, nullptr);
}

bool IOBuffer::Compress()
{
    Seek(0, 0);
    IOBuffer packed;
    if (!IOCompression::CompressZlib(*this, packed))
    {
        m_Flags |= e_IOError;
        return false;
    }
    const uint64_t position = packed.GetPosition();
    Assign(packed, true);
    m_Position = position;
    return true;
}

bool IOBuffer::IsCompressed()
{
    return IOCompression::IsCompressed(*this);
}

bool IOBuffer::IsCodecCompressed()
{
    return IOCompression::IsCodecCompressed(*this);
}
