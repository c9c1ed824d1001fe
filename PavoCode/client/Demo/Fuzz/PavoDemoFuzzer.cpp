// Feeds arbitrary bytes to the client's demo playback as a recorded file: the loader reads it
// whole with the client's event types, then every loaded event is applied (the null engine has
// no character and knows no dynel; played login states go to the demo's own signal).
#include "PavoCode/client/Demo/PavoDemoMode.h"

#include "EngineCode/CoreLibraries/Core/Utils/DemoFuzzReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return demofuzz::ReplayDemoBytes<PavoDemoMode>("PavoDemoFuzzer", data, size);
}
