// Feeds arbitrary bytes to demo playback as a recorded file: the loader reads it whole, then
// every loaded event is applied (no connections are registered, so stream events only change
// flags; a checkpoint may pause playback, which ends the run).
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
TimeValue FarFuture()
{
    return TimeValue::Max();
}

const std::string& FuzzFileName()
{
    static const std::string s_Name = "/tmp/DemoModeFuzzer." + std::to_string(::getpid()) + ".demo";
    return s_Name;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(FuzzFileName().c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;

    DemoMode demo;
    demo.SetTimeSource(&FarFuture);
    demo.Start(DemoMode::e_ModePlaying, String(FuzzFileName().c_str()));
    demo.Begin();
    while (demo.IsRunning() && !demo.IsPaused())
        demo.Update();
    return 0;
}
