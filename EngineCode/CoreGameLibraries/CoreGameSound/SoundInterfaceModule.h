#pragma once
// The game side of sound.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class SoundInterfaceModule
{
public:
    // The game's sound module, created on first use.
    static SoundInterfaceModule& Get();
    // The sound systems' update over the frame time in seconds.
    void UpdateSoundSystems(float frameTime);
};
