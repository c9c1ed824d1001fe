#pragma once
// Conversions between text and numbers, times and file paths. Pure functions (apart from
// ParseDateTime, which reads the local time zone), any thread, locale-free number text. Parsers
// report failure through their result and never throw; byte ranges [begin, end) also end at a
// zero byte.

#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <cstdint>
#include <string>
#include <string_view>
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

// ---- Standard-string helpers ------------------------------------------------------------------
// Free functions over standard strings. Paths take '/' or '\' as separators. Pure functions,
// any thread; the case functions follow the process's character-type locale byte by byte.
namespace StringUtils
{
// Case-insensitive byte orderings (ASCII letters folded to lower case, bytes compared unsigned):
// the whole texts, or only as many bytes as the shorter one has (a text and its prefix are equal).
int CompareNoCase(std::string_view a, std::string_view b);
int ComparePrefixNoCase(std::string_view a, std::string_view b);

// The text after the last separator, or the whole path.
std::string GetFileName(std::string_view path);
// The text before the last separator, or the whole path.
std::string GetDirectory(std::string_view path);
// From the last '.' of the file name on, the dot included; "" without one.
std::string GetExtension(std::string_view path);
// After the first "//" (from the start without one) up to the first ':' or '/' after it.
std::string GetUrlHost(std::string_view url);
// The last `count` bytes, or the whole text when it is shorter.
std::string Right(std::string_view text, size_t count);

void ToLower(std::string& text);
void ToUpper(std::string& text);
std::string ToLowerCopy(std::string text);
std::string ToUpperCopy(std::string text);
// Replaces every `from` byte by `to`; returns the number of replacements.
uint32_t ReplaceChar(std::string& text, char from, char to);
// Replaces every occurrence, searching on behind each inserted replacement; an empty search
// text changes nothing.
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);

// atoi, saturated to the int32 range; null reads as 0.
int32_t ToInt(const char* text);
inline int32_t ToInt(const std::string& text)
{
    return ToInt(text.c_str());
}
inline int32_t ToInt(const String& text)
{
    return ToInt(text.c_str());
}
// atof / strtod with '.' as the decimal separator whatever the locale.
double ToFloat(const char* text);
inline double ToFloat(const std::string& text)
{
    return ToFloat(text.c_str());
}
double ParseDouble(const char* text, char** end);

// "^", then ".*" for each '*' and a bracket of the byte's lower- and upper-case forms for every
// other byte (the bracket's special characters '^', '\' and ']' escaped); "" for "". Anchored
// only at the start.
std::string WildcardToRegex(std::string_view pattern);

// The inverse of String::AssignHex (see HexToBytes).
inline bool HexDecode(uint8_t* pData, const String& hex, uint32_t count)
{
    return HexToBytes(pData, hex, count);
}
// Comma-separated strict integers (see TryParseIntList).
inline bool ParseIntList(const String& text, std::vector<int32_t>& out)
{
    return TryParseIntList(text, out);
}
inline bool ParseIntList(const String& text, std::vector<uint32_t>& out)
{
    return TryParseIntList(text, out);
}

// A copy without markup: a '<' opens a tag that ends at the next '>' outside double quotes and
// is dropped; a tag still open at the end is kept from its '<' on.
std::string StripTags(std::string_view text);
// Overwrites trailing tabs, line feeds, carriage returns and spaces with zero bytes and returns
// the first byte that is not a space or tab. Null gives null.
char* TrimInPlace(char* text);
// Skips white space, then copies one token into `out` up to white space outside double quotes;
// quotes toggle the quoted state and are not copied. At most capacity - 1 bytes are stored
// (a longer token is cut but still consumed) and `out` is zero-terminated when capacity > 0.
// Returns the position behind the token, or null when the text ends inside quotes or is null.
const char* ReadToken(char* out, size_t capacity, const char* text);
} // namespace StringUtils
