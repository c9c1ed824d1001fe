#pragma once
// One UTF-8 sequence at a time. The engine stores whatever bytes it is given and reads them back
// by these rules; invalid UTF-8 is never an error, it decodes to U+FFFD byte by byte. Pure
// functions, any thread, no allocation.

#include <cstddef>
#include <cstdint>

// Byte length that the lead byte `lead` announces: 1 below 0xC0 (a stray continuation byte is a
// character of its own), 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xFF. Whether the
// sequence really is that long is for Utf8DecodeChar to say.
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

// Code point that stands for every byte that does not begin a well-formed sequence.
constexpr uint32_t k_Utf8Replacement = 0xFFFD;

// Decodes the character at `p`, of which only the first `available` bytes are read, and stores
// its byte length in `outLength` (may be null). A well-formed sequence gives its code point and
// length. Anything else (a stray continuation byte, a lead byte without its continuation bytes,
// an overlong form, a surrogate, a value above U+10FFFF, a lead byte 0xF5-0xFF) gives U+FFFD for
// its first byte alone, so each bad byte is one U+FFFD and the byte after it starts the next
// character: invalid input never turns into an ASCII character or a terminator. A null pointer
// or no bytes give 0 with length 1.
uint32_t Utf8DecodeChar(const char* p, size_t available, uint32_t* outLength);

// Code point of the character at `p`, which must be zero-terminated (the terminator ends any
// sequence, and nothing past it is read).
uint32_t Utf8Decode(const char* p);

// As above for a text that need not be terminated: only the first `available` bytes are read.
uint32_t Utf8Decode(const char* p, size_t available);

// True for the values UTF-8 can carry: up to U+10FFFF, surrogates excluded.
constexpr bool Utf8IsScalarValue(uint32_t codePoint)
{
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

// Writes the UTF-8 form of `codePoint` to `out` (room for 4 bytes) and returns its length.
// Surrogates and values above U+10FFFF have no UTF-8 form and are written as U+FFFD; code point
// 0 is one zero byte.
uint32_t Utf8Encode(char* out, uint32_t codePoint);

// Length Utf8Encode would write.
constexpr uint32_t Utf8EncodedLength(uint32_t codePoint)
{
    if (!Utf8IsScalarValue(codePoint))
        return 3;
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}
