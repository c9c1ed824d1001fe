#pragma once
// zlib's allocation hooks for the packet protocol's deflate and inflate streams. Install them
// as a z_stream's zalloc and zfree (opaque unused) so that the working memory comes from the
// engine's memory manager and is counted process-wide; each new peak above 1 MiB logs, level
// IMPORTANT, category "Network.HandlerBase", "Peak memory used by zlib (<blocks>): <KiB> KB".
//
// Each block is zero-filled and 16-byte aligned; the requested size lives in a header in front
// of it. A request whose item count times item size overflows (or does not fit a signed 32-bit
// count) is refused with null, as is a request the memory manager cannot meet (that one asserts
// "buffer != 0"); zlib then reports Z_MEM_ERROR.
//
// Threads: any; the counters are atomics, the peak test is best effort (two threads may both log).

#include <cstdint>

extern "C"
{
    // zlib's alloc_func / free_func signatures (voidpf, uInt), spelled without zlib.h.
    void* PacketProtocolAlloc(void* opaque, unsigned int items, unsigned int size);
    void PacketProtocolFree(void* opaque, void* address);
}

// The same hooks under the names of the accounting itself.
inline void* ZlibAllocate(void* opaque, unsigned int items, unsigned int size)
{
    return PacketProtocolAlloc(opaque, items, size);
}
inline void ZlibFree(void* opaque, void* address)
{
    PacketProtocolFree(opaque, address);
}

namespace packetprotocol
{
// Blocks handed out and not taken back.
int32_t GetZlibAllocations();
// Bytes handed out (the sizes zlib asked for, headers not counted).
int32_t GetZlibBytes();
// Highest byte count seen, at least 1048576.
int32_t GetZlibPeakBytes();
} // namespace packetprotocol
