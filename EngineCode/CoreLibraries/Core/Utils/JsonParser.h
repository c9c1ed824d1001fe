#pragma once
// Turns the text of a web-service answer into a tree of JSON values (JsonValue.h).
//
// A recursive-descent parser over the bytes of the text. The structure is read from the raw
// bytes, so every valid JSON text parses to its own structure; inside a string value an HTML
// character entity stands for its character ("a &amp; b" gives "a & b"), decoded once when the
// string has been read, so an entity never closes a string or changes the tree. Beyond strict
// JSON it accepts "true", "false" and "null" in any ASCII case, the white space of isspace
// (vertical tab and form feed too) and raw control characters inside strings; text after the
// first complete value is ignored. The text must be UTF-8: a byte that begins no well-formed
// sequence (an overlong form, a surrogate, a value above U+10FFFF, a cut-short sequence) is a
// syntax error, in the ignored tail too.
//
// Limits: containers nest at most MaxParseDepth deep (deeper text is a syntax error, so the
// stack use is bounded whatever the input). A "\u" escape needs four hexadecimal digits; a
// surrogate pair of escapes becomes one character, and a surrogate escape without its partner
// becomes U+FFFD. Integers that do not fit a signed 64-bit number are kept as unsigned 64-bit
// numbers when they fit one, else as the nearest double.
//
// Stateless, no lock: any thread; the cost is linear in the text (plus the tree it builds).
// Nothing is logged.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/JsonValue.h"

#include <cstdint>

namespace Json
{
// Containers that may be open at once.
constexpr uint32_t MaxParseDepth = 512;

using TextIterator = String::const_iterator;

// The root value, or an empty Ptr when the text holds a syntax error or no value at all.
Ptr<JsonValue> Parse(const String& text);

// The steps. Each is given the current iterator (moved past what it consumed on success), the end
// iterator and the error flag. An empty result with the flag clear means that no value of that
// kind starts here and nothing was consumed; with the flag set it is a syntax error that fails the
// whole parse (no step clears the flag), and the iterator stands on the byte where the text went
// wrong. `depth` counts the containers open around the value. Both iterators must walk one String.
Ptr<JsonValue> ParseValue(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth = 0);
Ptr<JsonValue> ParseObject(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth = 0);
Ptr<JsonValue> ParseArray(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth = 0);
Ptr<JsonValue> ParseString(TextIterator& it, const TextIterator& end, bool& error);
Ptr<JsonValue> ParseNumber(TextIterator& it, const TextIterator& end, bool& error);
Ptr<JsonValue> ParseBool(TextIterator& it, const TextIterator& end, bool& error);
Ptr<JsonValue> ParseNull(TextIterator& it, const TextIterator& end, bool& error);

// Moves past space, tab, line feed, vertical tab, form feed and carriage return.
void SkipWhitespace(TextIterator& it, const TextIterator& end);
} // namespace Json
