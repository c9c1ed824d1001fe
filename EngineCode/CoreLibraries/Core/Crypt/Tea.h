#pragma once
// The Tiny Encryption Algorithm (Wheeler and Needham, 1994): 64-bit blocks, 128-bit keys, 32
// cycles of the delta 0x9E3779B9. The localised texts decipher with it and the login cipher
// reuses it. Pure functions over caller-owned memory: any thread, no allocation.

#include <cstddef>
#include <cstdint>

struct TeaKey
{
    uint32_t m_Words[4] = {0, 0, 0, 0};
};

// One block in place; `block` holds the two 32-bit halves (v0, v1).
void TeaEncryptBlock(uint32_t block[2], const TeaKey& key);
void TeaDecryptBlock(uint32_t block[2], const TeaKey& key);

// Every whole 8-byte block of `bytes[0..count)` in place, each half read and written
// little-endian. A tail shorter than one block is left as it is: nothing beyond `count` is read
// or written. Returns the number of bytes processed (count rounded down to a multiple of 8).
size_t TeaEncryptBytes(void* bytes, size_t count, const TeaKey& key);
size_t TeaDecryptBytes(void* bytes, size_t count, const TeaKey& key);
