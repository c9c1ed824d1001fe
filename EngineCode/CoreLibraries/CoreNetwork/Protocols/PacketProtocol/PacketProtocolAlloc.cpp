#include "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol/PacketProtocolAlloc.h"

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"
#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/MemoryManager/MemoryManager.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace
{
// The size sits in front of the block; the header is as wide as the alignment zlib's users
// may rely on, so the address handed out stays 16-byte aligned.
constexpr size_t k_HeaderSize = 16;
constexpr uint32_t k_Alignment = 16;

std::atomic<int32_t> s_nZlibAllocations{0};
std::atomic<int32_t> s_nZlibBytes{0};
// Only the log line reads it; racing writers may both log or keep the lower peak.
std::atomic<int32_t> s_nZlibPeakBytes{1048576};
} // namespace

void* PacketProtocolAlloc(void* /*opaque*/, unsigned int items, unsigned int size)
{
    const uint64_t total = uint64_t(items) * uint64_t(size);
    // Refused before counting: the counters are 32-bit and zlib never asks for this much.
    if (total > uint64_t(std::numeric_limits<int32_t>::max()) - k_HeaderSize)
        return nullptr;
    const int32_t bytes = static_cast<int32_t>(total);

    const int32_t blocks = s_nZlibAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    const int32_t live = s_nZlibBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (live > s_nZlibPeakBytes.load(std::memory_order_relaxed))
    {
        s_nZlibPeakBytes.store(live, std::memory_order_relaxed);
        if (dbShouldOutput(dbIMPORTANT, CodeName::Network_HandlerBase))
            dbPrintf(dbIMPORTANT, CodeName::Network_HandlerBase, "Peak memory used by zlib (%d): %d KB", blocks,
                     live / 1024);
    }

    void* buffer = CoreMemoryManager::Allocate(size_t(total) + k_HeaderSize, k_Alignment);
    if (buffer == nullptr)
    {
        HandleAssert("buffer != 0", "EngineCode/CoreLibraries/CoreNetwork/Protocols/PacketProtocol", 46,
                     e_AssertSilent);
        // Nothing was handed out.
        s_nZlibAllocations.fetch_sub(1, std::memory_order_relaxed);
        s_nZlibBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return nullptr;
    }
    std::memset(buffer, 0, size_t(total) + k_HeaderSize);
    const uint32_t stored = static_cast<uint32_t>(total);
    std::memcpy(buffer, &stored, sizeof(stored));
    return static_cast<uint8_t*>(buffer) + k_HeaderSize;
}

void PacketProtocolFree(void* /*opaque*/, void* address)
{
    if (address == nullptr)
        return;
    uint8_t* block = static_cast<uint8_t*>(address) - k_HeaderSize;
    uint32_t stored = 0;
    std::memcpy(&stored, block, sizeof(stored));
    s_nZlibAllocations.fetch_sub(1, std::memory_order_relaxed);
    s_nZlibBytes.fetch_sub(static_cast<int32_t>(stored), std::memory_order_relaxed);
    CoreMemoryManager::Free(block);
}

namespace packetprotocol
{
int32_t GetZlibAllocations()
{
    return s_nZlibAllocations.load(std::memory_order_relaxed);
}

int32_t GetZlibBytes()
{
    return s_nZlibBytes.load(std::memory_order_relaxed);
}

int32_t GetZlibPeakBytes()
{
    return s_nZlibPeakBytes.load(std::memory_order_relaxed);
}
} // namespace packetprotocol
