// Feeds arbitrary bytes to demo playback as a recorded file: the loader reads it whole, then
// every loaded event is applied (no connections are registered, so stream events only change
// flags; a checkpoint may pause playback, which ends the run).
#include "EngineCode/CoreLibraries/Core/Utils/DemoFuzzReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return demofuzz::ReplayDemoBytes<DemoMode>("DemoModeFuzzer", data, size);
}
