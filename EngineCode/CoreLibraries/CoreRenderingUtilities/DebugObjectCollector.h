#pragma once
// The debug-drawing collector.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class DebugObjectCollector
{
public:
    // The debug-drawing collector's frame.
    static void FrameProcess();
};
