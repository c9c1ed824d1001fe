// Loads outside bytes as a string table and looks keys up in whatever loaded: no input may make
// a lookup read outside the table.

#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"
#include "EngineCode/CoreLibraries/Core/IO/Patricia.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the byte order and how many trailing bytes become lookup keys.
    const bool bigEndian = (data[0] & 1) != 0;
    const size_t keyBytes = data[0] >> 1;
    ++data;
    --size;
    const size_t blobSize = keyBytes < size ? size - keyBytes : 0;

    IOBuffer blob;
    if (bigEndian)
        blob.SetBigEndian();
    if (blobSize != 0)
        blob.Write(data, blobSize);
    blob.Seek(0, 0);
    Patricia table;
    table.Load(blob);

    const std::string keys(reinterpret_cast<const char*>(data + blobSize), size - blobSize);
    size_t start = 0;
    while (start <= keys.size())
    {
        size_t end = keys.find('\0', start);
        if (end == std::string::npos)
            end = keys.size();
        const std::string key = keys.substr(start, end - start);
        table.Find(key.c_str());
        table.Set(key.c_str(), 1);
        start = end + 1;
    }
    IOBuffer saved;
    table.Save(saved);
    return 0;
}
