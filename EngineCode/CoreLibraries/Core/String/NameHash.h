#pragma once
// The 32-bit name hash that keys data by name (string hash keys, tuning values and their server
// overrides, localised text entries, effect packages). It is the ELF (PJW) hash, so values agree
// with those other programs compute from the same names. Pure function, any thread.

#include <cstdint>

// Hash of the bytes of `text` (as unsigned values, so UTF-8 bytes for non-ASCII characters) up to
// its zero byte; case-sensitive; the top four bits of the result are always 0. A null text hashes
// like the empty text, to 0.
uint32_t ElfHash(const char* text);

namespace CoreCrypt
{
// The same hash under the name the tuning-value and localisation tables use.
inline uint32_t ElfHash(const char* text)
{
    return ::ElfHash(text);
}
} // namespace CoreCrypt
