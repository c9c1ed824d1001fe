// Arbitrary bytes as a login-cache record: the reader must refuse or accept without reading past
// the end, and whatever it accepts must encode back to the same bytes.
#include "EngineCode/CoreGameLibraries/CoreGameUtils/GameClient/LoginCache.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto record = KorvoNet_n::LoginCache::Decode(bytes);
    if (record && KorvoNet_n::LoginCache::Encode(*record) != bytes)
        std::abort();
    return 0;
}
