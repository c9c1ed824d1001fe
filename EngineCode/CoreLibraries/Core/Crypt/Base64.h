#pragma once
// Base64 text of byte data (RFC 4648, standard alphabet "A-Za-z0-9+/", '=' padding), used for
// byte data inside text such as XML documents and shader data. Plain functions, no shared state.

#include <cstddef>
#include <string>

class IOBase;

// Appends the encoding of `count` bytes to `output` (which is not cleared first), padded with
// '=' to a multiple of four characters. An empty input appends nothing.
void Base64Encode(const void* bytes, size_t count, std::string& output);

// Decodes at most `count` characters of `text` and writes the bytes at the stream's current
// position, then seeks the stream to its start and returns the result of that seek.
// ASCII whitespace (space, tab, line breaks, vertical tab, form feed) is skipped anywhere, so
// wrapped text decodes whole; the final group may be padded with '=' or not. The text is refused
// (false, nothing written, the stream left where it was) for a character outside the alphabet,
// for data after '=', for padding that does not complete its group, and for a lone character
// in the final group, which cannot carry a byte. False as well when the stream does not take
// all the bytes. The text is read twice (checked, then decoded); nothing is allocated.
bool Base64Decode(const char* text, size_t count, IOBase& output);
