#pragma once
// Conversions between text and numbers, times and file paths. Pure functions (apart from
// ParseDateTime, which reads the local time zone), any thread, locale-free number text. Parsers
// report failure through their result and never throw; byte ranges [begin, end) also end at a
// zero byte.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <vector>

// ---- Integers ---------------------------------------------------------------------------------
// Strict base-10 parse as a 32-bit strtol does: leading white space and one sign allowed, every
// byte must be consumed, out-of-range values saturate to the int32 range ("4294967296" reads as
// 2147483647). `out` is written on success only.
bool IsInteger(const String& text);
bool TryParseInt(const String& text, int32_t& out);
// The same with 64-bit saturation.
bool TryParseInt64(const String& text, int64_t& out);
// Comma-separated strict integers; runs of commas count as one and leading or trailing commas
// are ignored. `out` is cleared first; on failure it keeps the values parsed before the bad token.
bool TryParseIntList(const String& text, std::vector<int32_t>& out);
bool TryParseIntList(const String& text, std::vector<uint32_t>& out);
bool IsIntList(const String& text);
// A decimal number (every byte a digit, the first may be '-'; saturating), or else a text of
// exactly four bytes as a four-character code (bytes taken as signed 8-bit values). "" gives 0.
bool ParseIntOrFourCC(const String& text, int32_t& out);

// Spaces and tabs around one optionally signed decimal number. `out` is 0 unless the result is
// true; a number outside the int32 range is a failure.
bool ParseIntLenient(const char* begin, const char* end, int32_t& out);
// Space- or tab-separated lenient integers into out[0..last]; false at the first bad token.
bool ParseIntArray(const char* begin, const char* end, int32_t* out, int32_t last);
bool IsSpaceOrTab(char c);
// True when the whole range is one number (C library conversion in the "C" locale).
bool ParseFloatRange(const char* begin, const char* end, float& out);

// ---- Hexadecimal ------------------------------------------------------------------------------
// Optional "0x", then hexadecimal digits up to the first other byte; null, empty or no digits
// give 0.
uint64_t ParseHex64(const char* text);
// Exactly 2 * count hexadecimal characters into `count` bytes at pData (high half first). False
// for a wrong length or a non-hexadecimal character (bytes already written stay written); a
// null pData is reported and gives false.
bool HexToBytes(uint8_t* pData, const String& hex, uint32_t count);
String FormatHex32(uint32_t value);

// ---- Number texts -----------------------------------------------------------------------------
// "%d", or with a width "%<width>d" / "%0<width>d"; at most 511 bytes.
String FormatIntWidth(int32_t value, uint32_t width, bool zeroFill);
// part * 100 / whole with two decimals and '%'; "0%" when whole is 0.
String FormatPercent(uint64_t part, uint64_t whole);
// Two decimals and B, KB, MB, GB or TB (1024 steps), no space.
String FormatByteSize(uint64_t bytes);
// "1 day, 1 hour, 1 minute, 1 second": days, hours and minutes only when not 0, seconds always.
String FormatDuration(int64_t seconds);

// ---- Time -------------------------------------------------------------------------------------
// "month/day/year hour:minute:second" in local time to milliseconds since 1970; years below
// 1970 are moved 100 years later. Fields the text does not supply take month 1, day 1, year
// 1970 and time 0. Returns the value also written to `out`, or -1 (out untouched) when the
// numbers do not make a time.
int64_t ParseDateTime(const String& text, int64_t& out);

// ---- Paths ------------------------------------------------------------------------------------
// Both '/' and '\' are separators; joins insert '/'. An empty directory gives the name alone.
String JoinPath(const String& dir, const String& name);
// "" gives "/"; a path ending in a separator stays; else '/' is appended.
String EnsureTrailingSlash(const String& path);
// When `path` begins with `base` (separators unified to '/', ASCII case ignored), `out` is the
// rest of the path with '/' separators and the result is true; else out is empty.
bool StripBasePath(const String& base, const String& path, String& out);
// Returns the part before the first `separator` and leaves the part after it in `text`; without
// one returns the whole text and leaves `text` empty.
String SplitFirst(String& text, char separator);
