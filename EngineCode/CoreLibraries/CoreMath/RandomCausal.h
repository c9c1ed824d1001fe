#pragma once
// The math library's own reproducible pseudo-random source: a generalised feedback shift register
// (each output is the XOR of two earlier outputs 147 places apart in a ring of 250 words). Its
// sequence depends only on the seed and on a fixed initial ring compiled into the program, never
// on the C run-time generator or on other instances, so results that must agree between runs and
// machines draw from it.
//
// Plain value (about 1 KB): copying an instance copies its future. Not synchronised: each user
// owns its instance. No allocation; each step is a few instructions.

#include <cstdint>

class RandomCausal
{
public:
    static constexpr int32_t k_RingSize = 250;

    explicit RandomCausal(uint32_t seed);

    // Restarts from the fixed initial ring. The seed's low byte (249 when it is 250 or more)
    // selects the start index, and the whole seed is added (modulo 2^32) to the word there.
    void Seed(uint32_t seed);

    // One step: the word at the index is XORed with the word 147 places behind it, becomes the
    // result, and the index moves on (wrapping after 249).
    uint32_t Next();

    // One step converted to [0, 1]: the word as a float (nearest) times 2^-32. Words near 2^32
    // round to 1.0, so both ends of the range occur.
    float NextUnitFloat();

    // Position of the next word to update, 0 to 249.
    int32_t GetIndex() const { return m_Index; }

private:
    uint32_t m_State[k_RingSize];
    int32_t m_Index = 0;
};
