#pragma once
// One UTF-8 sequence at a time, without validation: the engine stores whatever bytes it is given
// and reads them back by these rules, so invalid UTF-8 is never an error. Pure functions, any
// thread, no allocation.

#include <cstddef>
#include <cstdint>

// Byte length of the sequence that starts with `lead`: 1 below 0xC0 (a stray continuation byte
// is a character of its own), 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xFF.
constexpr uint32_t Utf8SequenceLength(uint8_t lead)
{
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

// False only for continuation bytes (0x80-0xBF).
constexpr bool Utf8IsLeadByte(uint8_t b)
{
    return b < 0x80 || b > 0xBF;
}

// Code point of the sequence at `p`, which must be zero-terminated: a sequence cut short by the
// terminating zero decodes with zero for every missing byte and nothing past the zero is read.
// A lead byte below 0xC0 gives its low seven bits; continuation bits are not checked and
// overlong forms decode to their value. A null pointer gives 0.
uint32_t Utf8Decode(const char* p);

// As above for a text that need not be terminated: only the first `available` bytes are read,
// every byte beyond them counts as zero.
uint32_t Utf8Decode(const char* p, size_t available);

// Writes the UTF-8 form of `codePoint` to `out` (room for 4 bytes) and returns its length.
// Surrogates and values above U+10FFFF are encoded as they come; code point 0 is one zero byte.
uint32_t Utf8Encode(char* out, uint32_t codePoint);

// Length Utf8Encode would write.
constexpr uint32_t Utf8EncodedLength(uint32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}
