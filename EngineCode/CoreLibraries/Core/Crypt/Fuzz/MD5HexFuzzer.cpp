// Any text handed to the hex reader: it must stay inside the text, and a text that a digest
// wrote must come back as the same digest.

#include "EngineCode/CoreLibraries/Core/Crypt/MD5Hash.h"
#include "EngineCode/TestSupport/FuzzAsserts.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testsupport::SilenceAssertsForFuzzing();

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const MD5Digest digest = MD5Digest::FromHexString(text);
    for (bool upper : {false, true})
    {
        if (MD5Digest::FromHexString(digest.ToHexString(upper)) != digest)
            std::abort();
    }
    return 0;
}
