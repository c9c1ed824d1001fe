// Any bytes as an old file and a delta: the decoder must stay inside both buffers, keep to its
// limits and never write more than it allows. The input is a 16-bit little-endian source length,
// that many source bytes (fewer when the input ends first), then the delta.

#include "EngineCode/CoreLibraries/Core/IO/IOBase.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/XDelta/XDelta.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
// Counts what is written without keeping it.
class CountingOutput final : public IOBase
{
public:
    uint64_t Read(void*, uint64_t) override { return 0; }
    uint64_t Write(const void* source, uint64_t count) override
    {
        if (source == nullptr || count == 0)
            std::abort(); // the decoder only hands over real bytes
        m_Written += count;
        return count;
    }
    uint64_t GetSize() override { return m_Written; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t Tell() override { return m_Written; }
    bool Seek(int64_t, int32_t) override { return false; }

    uint64_t m_Written = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t sourceSize = std::min<size_t>(size - 2, size_t(data[0]) | (size_t(data[1]) << 8));
    IOBuffer source;
    IOBuffer delta;
    if (sourceSize != 0)
        source.Write(data + 2, sourceSize);
    if (size - 2 - sourceSize != 0)
        delta.Write(data + 2 + sourceSize, size - 2 - sourceSize);

    XDelta::DecodeLimits limits;
    limits.m_MaxWindowSize = 1u << 20;
    limits.m_MaxOutputSize = 4u << 20;
    limits.m_MaxLzmaMemory = 16u << 20;
    CountingOutput output;
    XDelta::Decode(source, delta, output, limits);
    if (output.m_Written > limits.m_MaxOutputSize)
        std::abort();
    return 0;
}
