#pragma once
// The world effects.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class EffectManager
{
public:
    // The effect manager's frame.
    static void FrameProcess();

    // The shortest time in seconds between two renders of a tracer effect (0.01 until set). The
    // value is kept for the tracer effects; any thread may read it.
    static void SetTracerMinimumRenderDeltaTime(float seconds);
    static float GetTracerMinimumRenderDeltaTime();
};
