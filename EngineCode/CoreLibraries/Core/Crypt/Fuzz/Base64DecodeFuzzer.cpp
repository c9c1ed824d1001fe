// Any text handed to the base64 decoder: it must stay inside the text and the stream, and what it
// accepts must survive a round trip through the encoder. The input's own bytes, encoded, must
// decode back to themselves.

#include "EngineCode/CoreLibraries/Core/Crypt/Base64.h"
#include "EngineCode/CoreLibraries/Core/IO/IOBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
bool Decode(const char* text, size_t count, std::string& bytes)
{
    IOBuffer stream;
    const bool ok = Base64Decode(text, count, stream);
    if (stream.Tell() != 0 && ok)
        std::abort(); // an accepted text leaves the stream at its start
    bytes.clear();
    if (stream.GetSize() != 0)
        bytes.assign(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetSize()));
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Straight from the fuzzer's buffer, which ends exactly at `size`, so a read past the count
    // is caught.
    std::string decoded;
    if (Decode(reinterpret_cast<const char*>(data), size, decoded))
    {
        if (decoded.size() > size)
            std::abort();
        std::string encoded;
        Base64Encode(decoded.data(), decoded.size(), encoded);
        std::string again;
        if (!Decode(encoded.data(), encoded.size(), again) || again != decoded)
            std::abort();
    }
    else if (!decoded.empty())
    {
        std::abort(); // a refused text writes nothing
    }

    std::string encoded;
    Base64Encode(data, size, encoded);
    std::string back;
    if (!Decode(encoded.data(), encoded.size(), back) || back != input)
        std::abort();
    return 0;
}
