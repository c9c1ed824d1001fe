#pragma once
// FNV-1 hashes (multiply by the prime first, then exclusive-or the byte) in 32 and 64 bits, for
// keying hash tables and caches. Not FNV-1a, and not for anything that must resist an attacker.
// Pure functions: any thread, no allocation, linear in the input.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t k_FnvOffsetBasis32 = 0x811C9DC5u;
inline constexpr uint32_t k_FnvPrime32 = 0x01000193u;
inline constexpr uint64_t k_FnvOffsetBasis64 = 0xCBF29CE484222325ull;
inline constexpr uint64_t k_FnvPrime64 = 0x100000001B3ull;

// `length` bytes from `data` (null is fine when `length` is 0).
uint32_t FnvHash32(const void* data, size_t length);
// Continues `hash` with more bytes, so pieces hash as the whole would.
uint32_t FnvHash32Continue(const void* data, size_t length, uint32_t hash);
// The bytes of a zero-terminated text, without the terminating zero.
uint32_t FnvHashString32(const char* text);
uint32_t FnvHashString32Continue(const char* text, uint32_t hash);
// Each byte passes through tolower (the character-type locale) first, so names that differ only
// in letter case hash alike.
uint32_t FnvHashStringNoCase32(const char* text);

uint64_t FnvHash64(const void* data, size_t length);
uint64_t FnvHash64Continue(const void* data, size_t length, uint64_t hash);
uint64_t FnvHashString64(const char* text);
