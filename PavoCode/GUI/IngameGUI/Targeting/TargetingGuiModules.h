#pragma once
// The targeting GUI modules.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class TargetingGuiModules
{
public:
    // The targeting GUI modules' frame over the frame time in seconds.
    static void FrameProcess(float frameTime);
};
