#pragma once
// Text functions for engine paths: separator normalisation, the UTF-8 / UTF-16 conversions and
// a splitter that walks up a path's folders. Pure functions over caller-owned buffers: any
// thread, no allocation (PathSplitter keeps std::string copies).
//
// Engine paths use "/" as their separator; a backslash coming from data is a separator too and
// becomes "/".

#include <cstdint>
#include <string>

// In place: every backslash becomes "/" and runs of separators collapse to one, except that a
// path starting with two separators keeps both (a network-style root). Null gives 0.
// Returns the new length.
uint32_t NormalizePath(char* path);
// The same on a std::string copy.
std::string NormalizedPath(const char* path);

// UTF-8 to UTF-16 into `destination` of `capacity` units; always terminates when capacity > 0
// and never splits a character (a surrogate pair is written whole or not at all). Bytes that are
// not well-formed UTF-8 (stray continuation bytes, overlong forms, surrogates, values above
// U+10FFFF, cut sequences) become U+FFFD, one byte at a time. Returns the units written, not
// counting the terminator.
uint32_t Utf8ToUtf16(char16_t* destination, uint32_t capacity, const char* text);
// UTF-16 to UTF-8 into `destination` of `capacity` bytes; a surrogate pair becomes one four-byte
// sequence, a lone surrogate U+FFFD. Stops when fewer than 5 bytes of room remain (so a whole
// character and the terminator always fit); always terminates when capacity > 0. Returns the
// bytes written, not counting the terminator.
uint32_t Utf16ToUtf8(char* destination, uint32_t capacity, const char16_t* text);
// UTF-16 units, terminator included, that Utf8ToUtf16 needs for the whole text (a four-byte
// sequence counts 2). Null counts as the empty text: 1.
uint32_t Utf16LengthOfUtf8(const char* text);

// Splits a path into drive (always empty here: this platform has no drive letters), folder (up
// to and including the last separator), file name and extension (from the last dot of the name),
// then walks up the folder one component at a time.
class PathSplitter
{
public:
    explicit PathSplitter(const char* path);

    // Removes the folder's last component and gives it (separators trimmed) through `removed`
    // when given. False when the folder has no separator before its last component or is one
    // character or shorter; the folder is then unchanged.
    bool PopDirectory(std::string* removed = nullptr);

    std::string m_drive;
    std::string m_directory;
    std::string m_fileName;
    std::string m_extension;
};
