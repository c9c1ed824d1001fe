#include "EngineCode/CoreLibraries/Core/Utils/JsonParser.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace Json
{
namespace
{
// The parser scans raw bytes: the structure is what the bytes say, and an entity ("&quot;") is
// text inside a string value, never a quote or a bracket. `end` is a byte position.
struct Cursor
{
    const char* text;
    uint32_t pos;
    uint32_t end;

    // The byte at the cursor, 0 at the end (a zero byte inside the text is also 0 and matches
    // nothing the grammar looks for).
    uint8_t Peek(uint32_t ahead = 0) const
    {
        return pos + ahead < end ? static_cast<uint8_t>(text[pos + ahead]) : 0;
    }
};

Ptr<JsonValue> Value(Cursor& c, bool& error, uint32_t depth);

// Sets the error flag with the cursor on the byte where the text went wrong.
Ptr<JsonValue> Fail(Cursor& c, uint32_t at, bool& error)
{
    error = true;
    c.pos = at;
    return {};
}

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipSpace(Cursor& c)
{
    while (IsSpace(c.Peek()))
        ++c.pos;
}

int32_t HexDigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the four hexadecimal digits that start `at`; false when one is missing or not a digit.
bool ReadHexUnit(const Cursor& c, uint32_t at, uint32_t& unit)
{
    unit = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const int32_t digit = at + i < c.end ? HexDigitValue(static_cast<uint8_t>(c.text[at + i])) : -1;
        if (digit < 0)
            return false;
        unit = (unit << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void AppendCodePoint(std::string& text, uint32_t c)
{
    char bytes[4];
    text.append(bytes, Utf8Encode(bytes, c));
}

// Appends raw string text with every character entity in it decoded once.
void AppendDecodingEntities(std::string& text, const char* run, uint32_t length)
{
    for (uint32_t i = 0; i < length;)
    {
        uint32_t entityLength = 0;
        const uint32_t entity = run[i] == '&' ? DecodeCharacterEntity(run + i, length - i, &entityLength) : 0;
        if (entity != 0)
        {
            AppendCodePoint(text, entity);
            i += entityLength;
        }
        else
        {
            text.push_back(run[i]);
            ++i;
        }
    }
}

// The cursor stands on the "u" of an escape. Gives the character and moves the cursor behind the
// escape (and behind a second escape that completes a surrogate pair). A surrogate without its
// partner stands for a character that does not exist: U+FFFD. False when a digit is missing.
bool ReadUnicodeEscape(Cursor& c, uint32_t& codePoint)
{
    uint32_t first = 0;
    if (!ReadHexUnit(c, c.pos + 1, first))
        return false;
    c.pos += 5;
    codePoint = first;
    if (IsLowSurrogate(first))
        codePoint = k_Utf8Replacement;
    else if (IsHighSurrogate(first))
    {
        codePoint = k_Utf8Replacement;
        uint32_t second = 0;
        // A broken second escape is left for the string loop, which reports it.
        if (c.Peek() == '\\' && c.Peek(1) == 'u' && ReadHexUnit(c, c.pos + 2, second) && IsLowSurrogate(second))
        {
            codePoint = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
            c.pos += 6;
        }
    }
    return true;
}

// Compares the next bytes with a lower-case word ignoring ASCII case and on a match moves past them.
bool MatchWordNoCase(Cursor& c, const char* word)
{
    uint32_t i = 0;
    for (; word[i] != 0; ++i)
    {
        const uint8_t b = c.Peek(i);
        if ((b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b) != static_cast<uint8_t>(word[i]))
            return false;
    }
    c.pos += i;
    return true;
}

// Gives the value, or sets the error flag when it could not be created.
Ptr<JsonValue> Created(Ptr<JsonValue> value, bool& error)
{
    if (!value)
        error = true;
    return value;
}

Ptr<JsonValue> MakeIntegerNumber(const std::string& digits)
{
    const char* first = digits.data();
    const char* last = first + digits.size();
    int64_t signedValue = 0;
    if (std::from_chars(first, last, signedValue).ec == std::errc())
        return MakeNumber(signedValue);
    uint64_t unsignedValue = 0;
    if (digits[0] != '-' && std::from_chars(first, last, unsignedValue).ec == std::errc())
        return MakeNumber(unsignedValue);
    return MakeNumber(String::ParseDouble(digits.c_str(), nullptr));
}

Ptr<JsonValue> StringValue(Cursor& c, bool& error)
{
    if (c.Peek() != '"')
        return {};
    Cursor cur = c;
    ++cur.pos;
    std::string text;
    text.reserve(32);
    uint32_t runStart = cur.pos;
    for (;;)
    {
        if (cur.pos >= cur.end)
            return Fail(c, cur.pos, error);
        const uint8_t b = static_cast<uint8_t>(cur.text[cur.pos]);
        if (b == '"')
            break;
        if (b >= 0x80)
        {
            // JSON text is UTF-8: a byte that begins no well-formed sequence is a syntax error.
            uint32_t length = 1;
            Utf8DecodeChar(cur.text + cur.pos, cur.end - cur.pos, &length);
            if (length == 1)
                return Fail(c, cur.pos, error);
            cur.pos += length;
            continue;
        }
        if (b != '\\')
        {
            ++cur.pos;
            continue;
        }
        AppendDecodingEntities(text, cur.text + runStart, cur.pos - runStart);
        const uint32_t escape = cur.pos;
        ++cur.pos;
        uint32_t codePoint = 0;
        const uint8_t kind = cur.Peek();
        switch (kind)
        {
        case '"':
        case '\\':
        case '/':
            codePoint = kind;
            break;
        case 'b':
            codePoint = 8;
            break;
        case 'f':
            codePoint = 12;
            break;
        case 'n':
            codePoint = 10;
            break;
        case 'r':
            codePoint = 13;
            break;
        case 't':
            codePoint = 9;
            break;
        case 'u':
            if (!ReadUnicodeEscape(cur, codePoint))
                return Fail(c, escape, error);
            break;
        default: // an unknown escape, or the end of the text
            return Fail(c, escape, error);
        }
        if (kind != 'u')
            ++cur.pos;
        AppendCodePoint(text, codePoint);
        runStart = cur.pos;
    }
    AppendDecodingEntities(text, cur.text + runStart, cur.pos - runStart);
    ++cur.pos; // the closing quote
    Ptr<JsonValue> value = Created(ptr_new<JsonString>(String(std::move(text))), error);
    if (value)
        c = cur;
    return value;
}

Ptr<JsonValue> NumberValue(Cursor& c, bool& error)
{
    Cursor cur = c;
    std::string digits;
    const bool negative = cur.Peek() == '-';
    if (negative)
    {
        digits += '-';
        ++cur.pos;
    }
    const uint8_t lead = cur.Peek();
    if (lead == '0')
    {
        digits += '0';
        ++cur.pos;
    }
    else if (lead >= '1' && lead <= '9')
    {
        for (; IsDigit(cur.Peek()); ++cur.pos)
            digits += static_cast<char>(cur.Peek());
    }
    else
    {
        if (negative)
            return Fail(c, cur.pos, error);
        return {};
    }
    bool isFloat = false;
    if (cur.Peek() == '.')
    {
        isFloat = true;
        digits += '.';
        ++cur.pos;
        if (!IsDigit(cur.Peek()))
            return Fail(c, cur.pos, error);
        for (; IsDigit(cur.Peek()); ++cur.pos)
            digits += static_cast<char>(cur.Peek());
    }
    const uint8_t e = cur.Peek();
    if (e == 'e' || e == 'E')
    {
        isFloat = true;
        digits += 'e';
        ++cur.pos;
        const uint8_t sign = cur.Peek();
        if (sign == '+' || sign == '-')
        {
            digits += static_cast<char>(sign);
            ++cur.pos;
        }
        if (!IsDigit(cur.Peek()))
            return Fail(c, cur.pos, error);
        for (; IsDigit(cur.Peek()); ++cur.pos)
            digits += static_cast<char>(cur.Peek());
    }
    Ptr<JsonValue> value = Created(isFloat ? Ptr<JsonValue>(MakeNumber(String::ParseDouble(digits.c_str(), nullptr)))
                                           : MakeIntegerNumber(digits),
                                   error);
    if (value)
        c = cur;
    return value;
}

Ptr<JsonValue> BoolValue(Cursor& c, bool& error)
{
    if (MatchWordNoCase(c, "true"))
        return Created(MakeBool(true), error);
    if (MatchWordNoCase(c, "false"))
        return Created(MakeBool(false), error);
    return {};
}

Ptr<JsonValue> NullValue(Cursor& c, bool& error)
{
    if (MatchWordNoCase(c, "null"))
        return Created(MakeNull(), error);
    return {};
}

Ptr<JsonValue> ObjectValue(Cursor& c, bool& error, uint32_t depth)
{
    if (c.Peek() != '{')
        return {};
    if (depth >= MaxParseDepth)
        return Fail(c, c.pos, error);
    Ptr<JsonObject> object = MakeObject();
    if (!object)
        return Fail(c, c.pos, error);
    Cursor cur = c;
    bool empty = true;
    do
    {
        ++cur.pos; // the "{" or the ","
        SkipSpace(cur);
        Ptr<JsonValue> key = StringValue(cur, error);
        if (error)
            return Fail(c, cur.pos, error);
        if (!key)
        {
            if (cur.Peek() == '}' && empty)
            {
                c.pos = cur.pos + 1;
                return object;
            }
            return Fail(c, cur.pos, error);
        }
        SkipSpace(cur);
        if (cur.Peek() != ':')
            return Fail(c, cur.pos, error);
        ++cur.pos;
        SkipSpace(cur);
        Ptr<JsonValue> member = Value(cur, error, depth + 1);
        if (!member)
            return Fail(c, cur.pos, error);
        object->Set(ptr_static_cast<JsonString>(key), member);
        empty = false;
        SkipSpace(cur);
    } while (cur.Peek() == ',');
    if (cur.Peek() != '}')
        return Fail(c, cur.pos, error);
    c.pos = cur.pos + 1;
    return object;
}

Ptr<JsonValue> ArrayValue(Cursor& c, bool& error, uint32_t depth)
{
    if (c.Peek() != '[')
        return {};
    if (depth >= MaxParseDepth)
        return Fail(c, c.pos, error);
    Ptr<JsonArray> array = MakeArray();
    if (!array)
        return Fail(c, c.pos, error);
    Cursor cur = c;
    do
    {
        ++cur.pos; // the "[" or the ","
        SkipSpace(cur);
        Ptr<JsonValue> element = Value(cur, error, depth + 1);
        if (error)
            return Fail(c, cur.pos, error);
        if (!element)
        {
            if (cur.Peek() == ']' && array->GetElements().empty())
            {
                c.pos = cur.pos + 1;
                return array;
            }
            return Fail(c, cur.pos, error);
        }
        array->Add(element);
        SkipSpace(cur);
    } while (cur.Peek() == ',');
    if (cur.Peek() != ']')
        return Fail(c, cur.pos, error);
    c.pos = cur.pos + 1;
    return array;
}

Ptr<JsonValue> Value(Cursor& c, bool& error, uint32_t depth)
{
    SkipSpace(c);
    Ptr<JsonValue> value = ObjectValue(c, error, depth);
    if (value || error)
        return value;
    value = ArrayValue(c, error, depth);
    if (value || error)
        return value;
    value = StringValue(c, error);
    if (value || error)
        return value;
    value = NumberValue(c, error);
    if (value || error)
        return value;
    value = BoolValue(c, error);
    if (value || error)
        return value;
    return NullValue(c, error);
}

// Runs one step on the bytes between two iterators of one String and moves `it` to where the
// step left the cursor: behind the value, or on the byte of a syntax error.
template <typename Step>
Ptr<JsonValue> RunStep(TextIterator& it, const TextIterator& end, Step step)
{
    const String& text = it.m_String;
    const uint32_t length = text.GetLength();
    const uint32_t endPos = static_cast<uint32_t>(std::clamp<int64_t>(end.GetPosition(), 0, length));
    const uint32_t start = static_cast<uint32_t>(std::clamp<int64_t>(it.GetPosition(), 0, endPos));
    Cursor c{text.c_str(), start, endPos};
    Ptr<JsonValue> value = step(c);
    if (c.pos != start)
        it = TextIterator(text, static_cast<int32_t>(c.pos));
    return value;
}

// True when the bytes are well-formed UTF-8.
bool IsUtf8(const char* p, uint32_t length)
{
    for (uint32_t i = 0; i < length;)
    {
        uint32_t sequence = 1;
        if (static_cast<uint8_t>(p[i]) >= 0x80)
        {
            Utf8DecodeChar(p + i, length - i, &sequence);
            if (sequence == 1)
                return false;
        }
        i += sequence;
    }
    return true;
}
} // namespace

void SkipWhitespace(TextIterator& it, const TextIterator& end)
{
    RunStep(it, end,
            [](Cursor& c)
            {
                SkipSpace(c);
                return Ptr<JsonValue>();
            });
}

Ptr<JsonValue> ParseValue(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    return RunStep(it, end, [&](Cursor& c) { return Value(c, error, depth); });
}

Ptr<JsonValue> ParseObject(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    return RunStep(it, end, [&](Cursor& c) { return ObjectValue(c, error, depth); });
}

Ptr<JsonValue> ParseArray(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    return RunStep(it, end, [&](Cursor& c) { return ArrayValue(c, error, depth); });
}

Ptr<JsonValue> ParseString(TextIterator& it, const TextIterator& end, bool& error)
{
    return RunStep(it, end, [&](Cursor& c) { return StringValue(c, error); });
}

Ptr<JsonValue> ParseNumber(TextIterator& it, const TextIterator& end, bool& error)
{
    return RunStep(it, end, [&](Cursor& c) { return NumberValue(c, error); });
}

Ptr<JsonValue> ParseBool(TextIterator& it, const TextIterator& end, bool& error)
{
    return RunStep(it, end, [&](Cursor& c) { return BoolValue(c, error); });
}

Ptr<JsonValue> ParseNull(TextIterator& it, const TextIterator& end, bool& error)
{
    return RunStep(it, end, [&](Cursor& c) { return NullValue(c, error); });
}

Ptr<JsonValue> Parse(const String& text)
{
    Cursor c{text.c_str(), 0, text.GetLength()};
    bool error = false;
    Ptr<JsonValue> root = Value(c, error, 0);
    if (error)
        return {};
    // The text after the value is ignored, but it is still part of a text that must be UTF-8.
    if (root && !IsUtf8(c.text + c.pos, c.end - c.pos))
        return {};
    return root;
}
} // namespace Json
