// Outside bytes as a digest table: every lookup must stay inside the buffer.

#include "EngineCode/CoreLibraries/Core/IO/TypeInstanceMd5Buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 8 bytes (when present) are the type and instance asked for.
    uint32_t query[2] = {0, 0};
    const size_t queryBytes = size < sizeof(query) ? size : sizeof(query);
    std::memcpy(query, data, queryBytes);
    data += queryBytes;
    size -= queryBytes;

    TypeInstanceMd5Buffer table;
    if (size != 0)
        table.Write(data, size);
    table.Seek(0, 0);

    MD5Digest digest;
    table.GetDigest(query[0], query[1], digest);
    table.SetDigest(query[0], query[1], digest);
    const uint32_t count = table.GetTypeCount();
    IOBuffer out;
    table.GetInstances(query[0], out);
    for (uint32_t i = 0; i < count && i < 64; ++i)
    {
        uint32_t type = 0;
        if (!table.GetTypeAt(i, &type))
            break;
        table.GetInstances(type, out);
        table.GetDigest(type, query[1], digest);
    }
    return 0;
}
