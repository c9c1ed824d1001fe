#pragma once
// Movement of the client character from the game-pad sticks.
//
// Narrow interface: the subsystem behind it is not there yet. Each operation logs once per
// process, at first use, that it is not there yet, and otherwise does nothing.
//
// Thread: the frame thread.

#include <cstdint>

class Character_t;

class BccUtils_c
{
public:
    // Moves `character` (null when there is no engine) from the game-pad sticks over the frame
    // time in seconds.
    static void UpdateMovement(Character_t* character, float frameTime);
};
