#pragma once
// Compressed stream containers. A container starts with a four-character tag read as one uint32
// in the stream's byte order:
//   "IOz1"  uint32 uncompressed size, then a zlib stream (RFC 1950) to the end of the data;
//   "IOz2"  uint32 uncompressed size, 5 LZMA property bytes, then raw LZMA data to the end of
//           the data (an end marker after the last byte is accepted, not required);
//   "IOg1"  uint32 codec id, then the codec's bytes; only registered codecs unpack it.
// Anything else is raw data, the tag's bytes included.
//
// Decoding reads straight from the source buffer's block into the destination's block, sized
// once before decoding. It succeeds only when exactly min(expected size, declared size) bytes
// came out; a declared size above the ceiling (and, for zlib, above what deflate can reach from
// the input: 1032 x input + 64) is refused before anything is allocated. Failures are logged in
// category IOCompression and reported by the result; nothing throws.
//
// Thread: the functions keep no state besides the codec table and the ceiling, both set at
// start-up; buffers are used by one thread at a time.

#include <cstdint>

class IOBase;
class IOBuffer;

namespace IOCompression
{
constexpr uint32_t k_TagZlib = 0x317A4F49;  // "IOz1"
constexpr uint32_t k_TagLzma = 0x327A4F49;  // "IOz2"
constexpr uint32_t k_TagCodec = 0x31674F49; // "IOg1"
constexpr uint64_t k_DefaultSizeCeiling = uint64_t(1) << 30;

using DecompressFunction = bool (*)(IOBase& source, IOBuffer& destination, uint64_t expectedSize, void* callerValue);
using CompressFunction = bool (*)(IOBuffer& source, IOBuffer& destination, void* callerValue);

// Unpacks one container from the source's position into `destination`. An expected size of 0
// means no limit. Raw data is copied (up to the expected size) and the source's position kept;
// raw data needs a memory-buffer source (false otherwise).
bool Decompress(IOBase& source, IOBuffer& destination, uint64_t expectedSize, void* callerValue);
// Compresses the whole source (from its block's start) into `destination` at its position.
// Only "IOz1" and registered codecs can be written.
bool Compress(IOBuffer& source, IOBuffer& destination, uint32_t method, void* callerValue);
// True when the stream at its position starts with a known tag ("IOg1" also needs its codec id);
// the position is restored.
bool IsCompressed(IOBase& stream);
bool IsCodecCompressed(IOBase& stream);
// Reads the tag (and for "IOg1" the codec id) without restoring the position.
bool ReadHeader(IOBase& stream, uint32_t* tag, uint32_t* codecId);

bool DecompressZlib(IOBase& source, IOBuffer& destination, uint64_t expectedSize);
bool DecompressLzma(IOBase& source, IOBuffer& destination, uint64_t expectedSize);
bool CompressZlib(IOBuffer& source, IOBuffer& destination);

// Up to four codecs; false when the table is full. Set at start-up, before any decoding.
bool SetCompressor(uint32_t id, CompressFunction function);
bool SetDecompressor(uint32_t id, DecompressFunction function);
// Forgets every codec (for tests).
void ClearCodecs();

// The largest declared size that is decoded (default 1 GiB).
void SetSizeCeiling(uint64_t bytes);
uint64_t GetSizeCeiling();
// zlib level of CompressZlib, 9 (best) by default.
void SetCompressionLevel(int32_t level);
} // namespace IOCompression
