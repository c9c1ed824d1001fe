// Feeds arbitrary bytes through the text decoders and parsers: character walking with entities,
// entity decoding and encoding, comparison and search, the number and time parsers, splitting,
// the markup and token readers, UTF-16 conversion and the brace formatter. Views get an exactly
// sized heap copy, so a read past the view's length is caught by the address checker.

#include "EngineCode/CoreLibraries/Core/String/BraceFormat.h"
#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"
#include "EngineCode/CoreLibraries/Core/String/InplaceString.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/String/StringEncoding.h"
#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"
#include "EngineCode/CoreLibraries/Core/String/TokenIterator.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
void WalkString(const String& s)
{
    uint32_t steps = 0;
    for (String::const_iterator it = s.begin(); !(it == s.end()); ++it)
    {
        if (++steps > s.GetLength() + 1)
            __builtin_trap(); // every step must make progress
    }
    for (uint32_t pos = 0; pos <= s.GetLength(); ++pos)
    {
        if (s.CharStartAt(pos) > pos || s.CharStartAt(pos, true) > pos)
            __builtin_trap();
        uint32_t length = 0;
        s.DecodeCharAt(pos, &length);
        if (length == 0 || length > 13)
            __builtin_trap();
        // Without entities a byte of 0x80 or more never decodes to ASCII or the terminator, and
        // nothing outside Unicode comes out.
        const uint32_t raw = s.DecodeCharAt(pos, &length, true);
        if (pos < s.GetLength() && static_cast<uint8_t>(s.c_str()[pos]) >= 0x80 && raw < 0x80)
            __builtin_trap();
        if (!Utf8IsScalarValue(raw) || length == 0 || length > 4)
            __builtin_trap();
    }
    s.CountCharacters();
    if (s.ToWide().size() != s.GetUTF16Length())
        __builtin_trap(); // a bad byte lost in the conversion
}

void WalkView(const char* bytes, int32_t size)
{
    const InplaceString view(bytes, size);
    for (InplaceString::const_iterator it = view.begin(); !(it == view.end()); ++it)
    {
    }
    for (int32_t pos = 0; pos <= size; ++pos)
    {
        view.CharStartAt(static_cast<uint32_t>(pos));
        view.CharLengthAt(static_cast<uint32_t>(pos));
        DecodeCharacterEntity(bytes + pos, static_cast<size_t>(size - pos), nullptr);
        Utf8Decode(bytes + pos, static_cast<size_t>(size - pos));
    }
    const int32_t half = size / 2;
    const InplaceString front(bytes, half);
    const InplaceString back(bytes + half, size - half);
    front.CompareNoCase(back);
    front.FindChar(';', front.begin());
    InplaceString consumed = view;
    InplaceString::const_iterator at = consumed.FindChar(',', consumed.begin());
    consumed.ConsumeThrough(at);
    if (consumed.GetLength() < 0)
        __builtin_trap();
}

void ParseNumbers(const String& s, const char* bytes, size_t size)
{
    int32_t value32 = 0;
    int64_t value64 = 0;
    float valueFloat = 0.0f;
    std::vector<int32_t> list;
    TryParseInt(s, value32);
    TryParseInt64(s, value64);
    TryParseIntList(s, list);
    ParseIntOrFourCC(s, value32);
    ParseIntLenient(bytes, bytes + size, value32);
    int32_t array[4] = {};
    ParseIntArray(bytes, bytes + size, array, 3);
    ParseFloatRange(bytes, bytes + size, valueFloat);
    ParseHex64(s.c_str());
    std::vector<uint8_t> decoded(s.GetLength() / 2 + 1);
    HexToBytes(decoded.data(), s, s.GetLength() / 2);
    ParseDateTime(s, value64);
}

void Split(const String& s, const String& separators)
{
    std::vector<String::Token> tokens;
    s.Split(tokens, 0, separators, false);
    for (const String::Token& token : tokens)
    {
        // Every token is a piece of the text at its recorded position.
        if (token.m_Pos < 0 || static_cast<size_t>(token.m_Pos) + token.m_Text.size() > s.GetLength() ||
            s.View().substr(static_cast<size_t>(token.m_Pos), token.m_Text.size()) != token.m_Text)
            __builtin_trap();
    }
    tokens.clear();
    s.Split(tokens, 3, separators, true);
    std::vector<std::string> pieces;
    s.Tokenize(separators.GetStdString(), pieces, 0);
    s.Tokenize(separators.GetStdString(), pieces, 1);
    s.FindSuffixNoCase(separators.GetStdString());
    s.TrimChars(separators.GetStdString());
    for (TokenIterator it(s.GetStdString(), separators.GetStdString()); !it.IsAtEnd(); ++it)
    {
        *it;
        it.ToInt();
        it.GetRest();
    }
}

void Transforms(const String& s, const String& set)
{
    s.StripHtml();
    String::StripQuotes(s.GetStdString());
    String::UrlEncode(s.GetStdString());
    s.ReplaceAnyOf(set, 0x1F600);
    String cleaned(s);
    cleaned.ReplaceInvalidUtf8();
    cleaned.RemoveZeroBytes();
    StringUtils::StripTags(s.View());
    StringUtils::WildcardToRegex(s.View());
    StringUtils::GetUrlHost(s.View());
    StringUtils::GetExtension(s.View());
    std::vector<int32_t> list;
    StringUtils::ParseIntList(s, list);

    char token[16];
    for (const char* p = s.c_str(); p != nullptr && *p != '\0';)
    {
        const char* next = StringUtils::ReadToken(token, sizeof(token), p);
        if (next != nullptr && next <= p)
            __builtin_trap(); // every token must make progress
        p = next;
    }
    std::vector<char> trimmed(s.c_str(), s.c_str() + s.GetLength() + 1);
    StringUtils::TrimInPlace(trimmed.data());
}

void Wide(const String& s, const char* bytes, size_t size)
{
    const std::u16string wide = s.ToWide();
    if (wide.size() > s.GetWideLength())
        __builtin_trap();
    // The bytes as UTF-16 units, exactly sized, with and without a count.
    const size_t units = size / 2;
    std::unique_ptr<char16_t[]> exact(new char16_t[units + 1]);
    std::memcpy(exact.get(), bytes, units * 2);
    exact[units] = 0;
    String fromWide;
    fromWide.InsertWide(0, exact.get(), static_cast<int32_t>(units));
    fromWide.InsertWide(fromWide.GetLength() / 2, exact.get(), -1);
}

void Brace(const String& s)
{
    // The format is the fuzzed text; the output must stay in its buffer.
    char buffer[64];
    const int length = BraceFormat(buffer, sizeof(buffer) - 8, s.c_str(), 1, -2, 3.5, "text", 0xFFFFFFFFu,
                                   static_cast<const void*>(buffer), 'c', INT64_MIN, -1e300, 7, 8, 9);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(buffer) - 8)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), bytes, size);
    const String s(bytes, size);

    WalkString(s);
    WalkView(exact.get(), static_cast<int32_t>(size));

    const String decoded = s.DecodeHTMLEntities();
    WalkString(decoded);
    const String set(bytes, size < 8 ? size : 8);
    s.EncodeHTMLEntities(set, false);
    s.EncodeHTMLEntities(set, true);
    s.CompareNoCase(decoded);
    s.Find(set, 0);
    s.FindNoCase(set, size / 3);
    s.EndsWithNoCase(set);
    s.FindFirstNotOf(set, s.begin());
    String lowered = s.ToLowerCopy();
    WalkString(lowered);
    NewlinesToBreaks(s);
    UrlEncode(s);

    ParseNumbers(s, exact.get(), size);
    Split(s, set);
    Split(s, String());
    Transforms(s, set);
    Wide(s, exact.get(), size);
    Brace(s);
    return 0;
}
