#pragma once
// Hexadecimal text of byte data, as digests and cipher texts travel. Pure functions: any thread,
// no allocation, linear in the input.

#include <cstddef>
#include <cstdint>

// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); -1 for any other character.
inline int32_t HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes 2 * count characters to `out` (no terminating zero): per byte the high nibble, then the
// low nibble, in lower or upper case.
inline void WriteHexText(const unsigned char* bytes, size_t count, char* out, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
}
