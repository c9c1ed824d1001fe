#pragma once
// The client game project.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet; the frame still runs the engine layer's frame
// (EngineInterface::FrameProcess), so a requested close reaches flow control.
//
// Thread: the frame thread.

#include <cstdint>

class Q7EngineClientProject
{
public:
    // The client game project's frame over the frame time in seconds: runs the engine or hands
    // a pending state to flow control. Today: EngineInterface::Get().FrameProcess().
    static void FrameProcessor(float frameTime);
};
