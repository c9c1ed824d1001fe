#pragma once
// The engine's one process-wide source of small pseudo-random integers, with the range of the C
// run-time generator (0 to 32767). Everything that wants "a rand() draw" calls EngineRand, so that
// seeding once with EngineSRand makes every such consumer reproducible in tests and replays, and
// nothing depends on which C library the program links.
//
// Thread: callable from any thread; each draw is one atomic update of the shared state, so
// concurrent callers never see the same draw twice but the interleaving decides who gets which.
// Cost: a few instructions, no allocation.

#include <cstdint>

// The maximum value EngineRand returns.
inline constexpr int32_t k_EngineRandMax = 32767;

// Next value in 0..32767. The sequence is the linear congruential one
// state = state·214013 + 2531011 (mod 2^32), value = bits 16 to 30 of the new state.
int32_t EngineRand();

// Restarts the sequence from `seed`. The process starts as if seeded with 1.
void EngineSRand(uint32_t seed);
