// Feeds arbitrary bytes to the container decoders, in place and into a separate buffer, with an
// expected size taken from the input. A success must have produced exactly the size asked for
// (the smaller of expected and declared), and a failure must leave the buffer as it was; any
// read or write outside a block is caught by the address checker.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/IOCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Keep a fuzzed size field from asking for more than a fuzzer's memory budget.
    IOCompression::SetSizeCeiling(uint64_t(1) << 20);
    if (size < 2)
        return 0;
    // The first two bytes choose the tag and the expected size; the rest is the container body.
    static const char* const k_Tags[] = {"IOz1", "IOz2", "IOg1", "raw!"};
    const char* tag = k_Tags[data[0] & 3];
    const uint64_t expected = data[1] < 128 ? 0 : uint64_t(data[1]) * 37;
    std::vector<uint8_t> bytes(tag, tag + 4);
    bytes.insert(bytes.end(), data + 2, data + size);

    IOBuffer buffer;
    buffer.Write(bytes.data(), bytes.size());
    buffer.Seek(0, 0);
    uint32_t declared = 0;
    if (bytes.size() >= 8)
        std::memcpy(&declared, bytes.data() + 4, 4);

    IOBuffer target;
    if (buffer.DecompressTo(target, expected) && (data[0] & 3) < 2)
    {
        const uint64_t limit = expected == 0 ? UINT64_MAX : expected;
        Check(target.GetSize() == (declared < limit ? declared : limit));
    }

    buffer.Seek(0, 0);
    if (!buffer.Decompress(expected))
    {
        Check(buffer.GetSize() == bytes.size());
        Check(std::memcmp(buffer.GetData(), bytes.data(), bytes.size()) == 0);
    }
    return 0;
}
