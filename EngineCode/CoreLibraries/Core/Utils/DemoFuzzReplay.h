#pragma once
// The body shared by the demo-file fuzz targets: the input becomes a demo file that a player of
// type `Demo` (DemoMode or a class derived from it) plays to its end at once.

#include "EngineCode/CoreLibraries/Core/Timers/TimeValue.h"
#include "EngineCode/CoreLibraries/Core/Utils/DemoMode.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace demofuzz
{
inline TimeValue FarFuture()
{
    return TimeValue::Max();
}

// `tag` names the per-process scratch file in /tmp.
template <class Demo> int ReplayDemoBytes(const char* tag, const uint8_t* data, size_t size)
{
    static const std::string s_Name = std::string("/tmp/") + tag + "." + std::to_string(::getpid()) + ".demo";
    FILE* file = std::fopen(s_Name.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written)
        return 0;

    Demo demo;
    demo.SetTimeSource(&FarFuture);
    demo.Start(DemoMode::e_ModePlaying, String(s_Name.c_str()));
    demo.Begin();
    while (demo.IsRunning() && !demo.IsPaused())
        demo.Update();
    return 0;
}
} // namespace demofuzz
