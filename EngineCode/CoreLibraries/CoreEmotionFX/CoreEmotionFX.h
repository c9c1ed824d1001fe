#pragma once
// The character-animation service.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class CoreEmotionFX
{
public:
    // The animation service, created on first use; lives until the process ends.
    static CoreEmotionFX& GetInstance();
    // One animation frame over the frame time in seconds.
    void Run(float frameTime);
    // Swaps the pending lists on the service's home thread (at shutdown).
    void SwapPendingLists();
};
