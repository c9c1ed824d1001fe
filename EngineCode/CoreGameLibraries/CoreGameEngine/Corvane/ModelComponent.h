#pragma once
// The game-object component engine: deferred release of model components.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class ModelComponent
{
public:
    // Releases the model components queued for release during the frame (at the hand-over).
    static void ReleaseDeferred();
};
