#include "EngineCode/CoreLibraries/Core/Utils/JsonParser.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <charconv>
#include <string>

namespace Json
{
namespace
{
bool AtEnd(const TextIterator& it, const TextIterator& end)
{
    return it.GetPosition() >= end.GetPosition();
}

// The current code point, 0 at the end (a zero inside the text is also 0, and matches nothing the
// grammar looks for).
uint32_t Peek(const TextIterator& it, const TextIterator& end)
{
    return AtEnd(it, end) ? 0u : *it;
}

bool IsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

int32_t HexDigitValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int32_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int32_t>(c - 'A' + 10);
    return -1;
}

// `it` stands on the "u" of an escape; reads the four digits after it and leaves `it` on the last
// one. False (with `it` somewhere inside) when a digit is missing or not hexadecimal.
bool ReadHexUnit(TextIterator& it, const TextIterator& end, uint32_t& unit)
{
    unit = 0;
    for (int i = 0; i < 4; ++i)
    {
        ++it;
        const int32_t digit = AtEnd(it, end) ? -1 : HexDigitValue(*it);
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

// `it` stands on the "u" of an escape whose four digits are valid; gives the character and leaves
// `it` on the last digit consumed. A high surrogate takes a directly following low-surrogate
// escape as its second half; any other surrogate stands for a character that does not exist.
uint32_t ReadUnicodeEscape(TextIterator& it, const TextIterator& end, uint32_t first)
{
    if (IsLowSurrogate(first))
        return 0xFFFD;
    if (!IsHighSurrogate(first))
        return first;
    TextIterator look = it;
    ++look;
    if (Peek(look, end) != '\\')
        return 0xFFFD;
    ++look;
    if (Peek(look, end) != 'u')
        return 0xFFFD;
    uint32_t second = 0;
    // A broken second escape is left for the string loop, which reports it.
    if (!ReadHexUnit(look, end, second) || !IsLowSurrogate(second))
        return 0xFFFD;
    it = look;
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

void AppendCodePoint(String& text, uint32_t c)
{
    char bytes[4];
    text.Append(bytes, Utf8Encode(bytes, c));
}

// Compares the next characters with a lower-case word ignoring case, and on a match moves `it`
// past them.
bool MatchWordNoCase(TextIterator& it, const TextIterator& end, const char* word)
{
    TextIterator cur = it;
    for (const char* w = word; *w != 0; ++w)
    {
        if (AtEnd(cur, end) || String::ToUpperChar(*cur) != String::ToUpperChar(static_cast<uint8_t>(*w)))
            return false;
        ++cur;
    }
    it = cur;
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
} // namespace

void SkipWhitespace(TextIterator& it, const TextIterator& end)
{
    for (;;)
    {
        const uint32_t c = Peek(it, end);
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return;
        ++it;
    }
}

Ptr<JsonValue> ParseValue(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    SkipWhitespace(it, end);
    Ptr<JsonValue> value = ParseObject(it, end, error, depth);
    if (value || error)
        return value;
    value = ParseArray(it, end, error, depth);
    if (value || error)
        return value;
    value = ParseString(it, end, error);
    if (value || error)
        return value;
    value = ParseNumber(it, end, error);
    if (value || error)
        return value;
    value = ParseBool(it, end, error);
    if (value || error)
        return value;
    return ParseNull(it, end, error);
}

Ptr<JsonValue> ParseObject(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    if (Peek(it, end) != '{')
        return {};
    if (depth >= MaxParseDepth)
    {
        error = true;
        return {};
    }
    Ptr<JsonObject> object = MakeObject();
    if (!object)
    {
        error = true;
        return {};
    }
    bool empty = true;
    do
    {
        ++it; // the "{" or the ","
        SkipWhitespace(it, end);
        Ptr<JsonValue> key = ParseString(it, end, error);
        if (error)
            return {};
        if (!key)
        {
            if (Peek(it, end) == '}' && empty)
            {
                ++it;
                return object;
            }
            error = true;
            return {};
        }
        SkipWhitespace(it, end);
        if (Peek(it, end) != ':')
        {
            error = true;
            return {};
        }
        ++it;
        SkipWhitespace(it, end);
        Ptr<JsonValue> member = ParseValue(it, end, error, depth + 1);
        if (!member)
        {
            error = true;
            return {};
        }
        object->Set(ptr_static_cast<JsonString>(key), member);
        empty = false;
        SkipWhitespace(it, end);
    } while (Peek(it, end) == ',');
    SkipWhitespace(it, end);
    if (Peek(it, end) != '}')
    {
        error = true;
        return {};
    }
    ++it;
    return object;
}

Ptr<JsonValue> ParseArray(TextIterator& it, const TextIterator& end, bool& error, uint32_t depth)
{
    if (Peek(it, end) != '[')
        return {};
    if (depth >= MaxParseDepth)
    {
        error = true;
        return {};
    }
    Ptr<JsonArray> array = MakeArray();
    if (!array)
    {
        error = true;
        return {};
    }
    do
    {
        ++it; // the "[" or the ","
        SkipWhitespace(it, end);
        Ptr<JsonValue> element = ParseValue(it, end, error, depth + 1);
        if (error)
            return {};
        if (!element)
        {
            if (Peek(it, end) == ']' && array->GetElements().empty())
            {
                ++it;
                return array;
            }
            error = true;
            return {};
        }
        array->Add(element);
        SkipWhitespace(it, end);
    } while (Peek(it, end) == ',');
    SkipWhitespace(it, end);
    if (Peek(it, end) != ']')
    {
        error = true;
        return {};
    }
    ++it;
    return array;
}

Ptr<JsonValue> ParseString(TextIterator& it, const TextIterator& end, bool& error)
{
    if (Peek(it, end) != '"')
        return {};
    String text;
    text.Reserve(32);
    TextIterator cur = it;
    for (++cur;; ++cur)
    {
        if (AtEnd(cur, end))
        {
            error = true;
            return {};
        }
        uint32_t c = *cur;
        if (c == '"')
            break;
        if (c == '\\')
        {
            ++cur;
            switch (Peek(cur, end))
            {
            case '"':
            case '\\':
            case '/':
                c = *cur;
                break;
            case 'b':
                c = 8;
                break;
            case 'f':
                c = 12;
                break;
            case 'n':
                c = 10;
                break;
            case 'r':
                c = 13;
                break;
            case 't':
                c = 9;
                break;
            case 'u':
            {
                uint32_t unit = 0;
                if (!ReadHexUnit(cur, end, unit))
                {
                    error = true;
                    return {};
                }
                c = ReadUnicodeEscape(cur, end, unit);
                break;
            }
            default: // an unknown escape, or the end of the text
                error = true;
                return {};
            }
        }
        AppendCodePoint(text, c);
    }
    ++cur; // the closing quote
    Ptr<JsonValue> value = Created(ptr_new<JsonString>(text), error);
    if (value)
        it = cur;
    return value;
}

Ptr<JsonValue> ParseNumber(TextIterator& it, const TextIterator& end, bool& error)
{
    TextIterator cur = it;
    std::string digits;
    const bool negative = Peek(cur, end) == '-';
    if (negative)
    {
        digits += '-';
        ++cur;
    }
    const uint32_t lead = Peek(cur, end);
    if (lead == '0')
    {
        digits += '0';
        ++cur;
    }
    else if (lead >= '1' && lead <= '9')
    {
        for (; IsDigit(Peek(cur, end)); ++cur)
            digits += static_cast<char>(*cur);
    }
    else
    {
        if (negative)
            error = true;
        return {};
    }
    bool isFloat = false;
    if (Peek(cur, end) == '.')
    {
        isFloat = true;
        digits += '.';
        ++cur;
        if (!IsDigit(Peek(cur, end)))
        {
            error = true;
            return {};
        }
        for (; IsDigit(Peek(cur, end)); ++cur)
            digits += static_cast<char>(*cur);
    }
    const uint32_t e = Peek(cur, end);
    if (e == 'e' || e == 'E')
    {
        isFloat = true;
        digits += 'e';
        ++cur;
        const uint32_t sign = Peek(cur, end);
        if (sign == '+' || sign == '-')
        {
            digits += static_cast<char>(sign);
            ++cur;
        }
        if (!IsDigit(Peek(cur, end)))
        {
            error = true;
            return {};
        }
        for (; IsDigit(Peek(cur, end)); ++cur)
            digits += static_cast<char>(*cur);
    }
    Ptr<JsonValue> value = Created(isFloat ? Ptr<JsonValue>(MakeNumber(String::ParseDouble(digits.c_str(), nullptr)))
                                           : MakeIntegerNumber(digits),
                                   error);
    if (value)
        it = cur;
    return value;
}

Ptr<JsonValue> ParseBool(TextIterator& it, const TextIterator& end, bool& error)
{
    if (MatchWordNoCase(it, end, "true"))
        return Created(MakeBool(true), error);
    if (MatchWordNoCase(it, end, "false"))
        return Created(MakeBool(false), error);
    return {};
}

Ptr<JsonValue> ParseNull(TextIterator& it, const TextIterator& end, bool& error)
{
    if (MatchWordNoCase(it, end, "null"))
        return Created(MakeNull(), error);
    return {};
}

Ptr<JsonValue> Parse(const String& text)
{
    TextIterator it = text.begin();
    const TextIterator end = text.end();
    bool error = false;
    Ptr<JsonValue> root = ParseValue(it, end, error, 0);
    if (error)
        return {};
    return root;
}
} // namespace Json
