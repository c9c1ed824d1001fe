#include "EngineCode/CoreLibraries/Core/String/CharacterEntity.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/String/Utf8.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct EntityCase
{
    const char* text;
    uint32_t codePoint; // 0: no entity
    uint32_t length;
};

TEST(CharacterEntity, DecodesNamedAndNumericFormsAndRejectsLookalikes)
{
    const std::vector<EntityCase> cases = {
        {"&amp;", 38, 5},
        {"&lt;", 60, 4},
        {"&gt;x", 62, 4},
        {"&quot;", 34, 6},
        {"&nbsp;", 160, 6},
        {"&mdash;", 8212, 7},
        {"&#8211;", 8211, 7},
        {"&#65;", 65, 5},
        {"&#1;", 1, 4},
        {"&#0065;", 65, 7},
        {"&#1234567890;", 1234567890, 13},
        // Ten digits beyond 32 bits: still an entity, never decoding to 0.
        {"&#4294967296;", 2147483647, 13},
        {"&#9999999999;", 2147483647, 13},
        {"&#12345678901;", 0, 0},
        {"&#;", 0, 0},
        {"&#x41;", 0, 0},
        {"&#12a;", 0, 0},
        {"&#0;", 0, 0},
        {"&#000;", 0, 0},
        {"&AMP;", 0, 0},
        {"&at;", 0, 0},
        {"&bt;", 0, 0},
        {"&amp", 0, 0},
        {"&ampx;", 0, 0},
        {"&;", 0, 0},
        {"& ", 0, 0},
        {"&", 0, 0},
        {"&#", 0, 0},
        {"&#12", 0, 0},
        {"amp;", 0, 0},
        {"", 0, 0},
    };
    for (const EntityCase& c : cases)
    {
        uint32_t length = 0;
        EXPECT_EQ(DecodeCharacterEntity(c.text, &length), c.codePoint) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(CharacterEntity, TableIsSortedAndHoldsTheSixNames)
{
    const auto table = GetCharacterEntityTable();
    std::vector<std::string> names;
    for (const CharacterEntity& entity : table)
        names.emplace_back(entity.name);
    EXPECT_EQ(names, (std::vector<std::string>{"amp", "gt", "lt", "mdash", "nbsp", "quot"}));
    EXPECT_EQ(GetMaxEntityNameLength(), 5u);
}

TEST(CharacterEntity, BoundedDecodeNeverReadsPastTheGivenBytes)
{
    // The view ends inside the entity; the bytes beyond belong to someone else.
    const char buffer[] = "&amp;&#65;";
    uint32_t length = 0;
    EXPECT_EQ(DecodeCharacterEntity(buffer, 4, &length), 0u);
    EXPECT_EQ(DecodeCharacterEntity(buffer, 5, &length), 38u);
    EXPECT_EQ(DecodeCharacterEntity(buffer + 5, 4, &length), 0u);
    EXPECT_EQ(DecodeCharacterEntity(buffer + 5, 5, &length), 65u);
}

TEST(Utf8, DecodesWellFormedSequencesAndOneReplacementPerBadByte)
{
    struct Case
    {
        std::string bytes;
        uint32_t codePoint;
        uint32_t length;
    };
    const std::vector<Case> cases = {
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC3\xA4", 0xE4, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xED\x9F\xBF", 0xD7FF, 3}, // just below the surrogates
        {"\xEE\x80\x80", 0xE000, 3}, // just above them
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        // Each of these is one bad byte; the next character starts right behind it.
        {"\x81", 0xFFFD, 1},                     // stray continuation byte
        {"\xA9", 0xFFFD, 1},                     //
        {"\xC0\xAF", 0xFFFD, 1},                 // overlong "/"
        {"\xC1\xBF", 0xFFFD, 1},                 // overlong DEL
        {"\xC0\x80", 0xFFFD, 1},                 // overlong terminator
        {"\xE0\x80\xAF", 0xFFFD, 1},             // overlong "/" in three bytes
        {"\xF0\x80\x80\xAF", 0xFFFD, 1},         // and in four
        {"\xED\xA0\x80", 0xFFFD, 1},             // surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1},         // above U+10FFFF
        {"\xF5\x80\x80\x80", 0xFFFD, 1},         //
        {"\xFC\x80\x80\x80\x80\x80", 0xFFFD, 1}, // six-byte form
        {"\xFF", 0xFFFD, 1},
        {"\xC3\x41", 0xFFFD, 1},   // lead byte without its continuation: the A is not swallowed
        {"\xE2\x82", 0xFFFD, 1},   // cut short by the terminator
        {"\xF0", 0xFFFD, 1},
    };
    for (const Case& c : cases)
    {
        uint32_t length = 0;
        EXPECT_EQ(Utf8DecodeChar(c.bytes.data(), c.bytes.size(), &length), c.codePoint) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
        EXPECT_EQ(Utf8Decode(c.bytes.c_str()), c.codePoint) << c.bytes;
    }
    EXPECT_EQ(Utf8Decode(nullptr), 0u);
    // A bounded decode never reads past its bytes, even when the buffer goes on.
    EXPECT_EQ(Utf8Decode("\xE2\x82\xAC", 2), 0xFFFDu);
    EXPECT_EQ(Utf8Decode("\xE2\x82\xAC", 3), 0x20ACu);
}

TEST(Utf8, EncodeRoundTripsEveryLengthClass)
{
    for (uint32_t cp : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu})
    {
        char buffer[5] = {};
        const uint32_t n = Utf8Encode(buffer, cp);
        EXPECT_EQ(n, Utf8EncodedLength(cp)) << cp;
        EXPECT_EQ(Utf8SequenceLength(static_cast<uint8_t>(buffer[0])), n) << cp;
        EXPECT_EQ(Utf8Decode(buffer), cp) << cp;
    }
}

TEST(Utf8, ValuesWithoutAUtf8FormEncodeAsTheReplacementCharacter)
{
    for (uint32_t cp : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0x1FFFFFu, 0x200000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
    {
        char buffer[5] = {};
        EXPECT_EQ(Utf8Encode(buffer, cp), 3u) << cp;
        EXPECT_EQ(Utf8EncodedLength(cp), 3u) << cp;
        EXPECT_EQ(std::string(buffer), "\xEF\xBF\xBD") << cp;
    }
    // The largest numeric entity saturates to 0x7FFFFFFF; rewriting it writes U+FFFD.
    EXPECT_EQ(String("&#4294967296;").ToLower().GetStdString(), "\xEF\xBF\xBD");
    EXPECT_EQ(String("&#1114112;").DecodeHTMLEntities().GetStdString(), "\xEF\xBF\xBD");
}

// ---- Character walking of String ---------------------------------------------------------------

using Chars = std::vector<std::pair<uint32_t, uint32_t>>;

Chars Walk(const String& s)
{
    Chars chars;
    for (String::const_iterator it = s.begin(); !(it == s.end()); ++it)
        chars.emplace_back(it.m_Char, it.m_Length);
    return chars;
}

Chars PlainBytes(const std::string& text)
{
    Chars chars;
    for (char ch : text)
        chars.emplace_back(static_cast<uint8_t>(ch) & 0x7Fu, 1);
    return chars;
}

TEST(StringCharacters, IteratorsTreatEntitiesAndSequencesAsOneCharacter)
{
    struct Case
    {
        std::string text;
        Chars chars;
    };
    const std::vector<Case> cases = {
        {"a&amp;b", {{97, 1}, {38, 5}, {98, 1}}},
        {"&AMP;", PlainBytes("&AMP;")},
        {"&#8364;", {{8364, 7}}},
        {"&#12345678901;", PlainBytes("&#12345678901;")},
        {"&mdash;&nbsp;", {{8212, 7}, {160, 6}}},
        {"&amp", PlainBytes("&amp")},
        {"&#0;", PlainBytes("&#0;")},
        {"\xA9", {{0xFFFD, 1}}},
        {"x\xE2\x82", {{'x', 1}, {0xFFFD, 1}, {0xFFFD, 1}}},
        {"\x81", {{0xFFFD, 1}}},
        {"..\xC0\xAF", {{'.', 1}, {'.', 1}, {0xFFFD, 1}, {0xFFFD, 1}}}, // never a "/"
        {"\xFC\x80\x80\x80\x80\x80", Chars(6, {0xFFFD, 1})},
        {"\xC3" "A\xE2\x82" "&amp;", {{0xFFFD, 1}, {'A', 1}, {0xFFFD, 1}, {0xFFFD, 1}, {38, 5}}},
        {"\xC3\xA4\xF0\x9F\x98\x80", {{0xE4, 2}, {0x1F600, 4}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(String(c.text)), c.chars) << c.text;
}

TEST(StringCharacters, IteratorAtOrPastTheEnd)
{
    const String s("ab");
    const String::const_iterator past(s, 7);
    EXPECT_EQ(past.m_Pos, 7);
    EXPECT_EQ(past.m_Char, 0u);
    EXPECT_EQ(past.m_Length, 1u);

    String::const_iterator it(s, 1);
    ++it;
    EXPECT_TRUE(it == s.end());
    ++it; // stepping the end iterator stays on the end
    EXPECT_EQ(it.m_Pos, 2);
    EXPECT_EQ(it.m_Char, 0u);
}

TEST(StringCharacters, AssigningAnotherStringsIteratorIsReportedAndCopied)
{
    testsupport::AssertSink sink;
    const String a("abc");
    const String b("&lt;z");
    String::const_iterator it = a.begin();
    it = String::const_iterator(a, 2);
    EXPECT_EQ(sink.Count(), 0u);
    it = b.begin();
    EXPECT_TRUE(sink.Contains("&m_String == &cOther.m_String"));
    EXPECT_EQ(&it.m_String, &a);
    EXPECT_EQ(it.m_Pos, 0);
    EXPECT_EQ(it.m_Char, 60u);
    EXPECT_EQ(it.m_Length, 4u);
}

TEST(StringCharacters, DecodeCharAtHonoursNoEntitiesAndTheTerminator)
{
    const String s("&amp;\xE2\x82\xAC");
    uint32_t length = 0;
    EXPECT_EQ(s.DecodeCharAt(0, &length), 38u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(s.DecodeCharAt(0, &length, true), 38u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(s.CharLengthAt(0, true), 1u);
    EXPECT_EQ(s.CharLengthAt(1, true), 1u);
    EXPECT_EQ(s.DecodeCharAt(5, &length), 0x20ACu);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(s.DecodeCharAt(s.GetLength(), &length), 0u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(s.DecodeCharAt(s.GetLength() + 10, &length), 0u);
    EXPECT_EQ(s.CharLengthAt(s.GetLength() + 10), 1u);
}

TEST(StringCharacters, CharStartAtFindsTheCharacterHoldingAPosition)
{
    struct Case
    {
        std::string text;
        uint32_t pos;
        bool noEntities;
        uint32_t start;
    };
    const std::vector<Case> cases = {
        {"x&amp;y", 3, false, 1},                                       // the m of the entity
        {"x&amp;y", 5, false, 1},                                       // its semicolon
        {"x&amp;y", 1, false, 1},                                       // the ampersand itself
        {"x&amp;y", 6, false, 6},                                       // the y after it
        {"x&amp;y", 3, true, 3},                                        // entities off
        {"a\xC3\xA4", 2, false, 1},                                     // second byte of a two-byte sequence
        {"\xE2\x82\xAC", 2, false, 0},  {"&#1234567890;", 7, false, 0}, // within the seven-byte look-back
        {"&#1234567890;", 8, false, 8},                                 // beyond it: its own position
        {"&#12345;", 5, false, 0},      {"a;&lt;", 1, false, 1},
        {"&zz;b", 2, false, 2},                                // not an entity: plain characters
        {"abc", 0, false, 0},           {"abc", 99, false, 3}, // clamped to the length
    };
    for (const Case& c : cases)
    {
        const String s(c.text);
        EXPECT_EQ(s.CharStartAt(c.pos, c.noEntities), c.start) << c.text << " @" << c.pos;
        EXPECT_EQ(s.FindPrevCharStart(c.pos, c.noEntities), c.start);
    }
}

TEST(StringCharacters, CountsCharactersAndUtf16Units)
{
    const String ascii("0123456789");
    EXPECT_EQ(ascii.CountCharacters(3, String::npos), 7u);
    EXPECT_EQ(ascii.CountCharacters(3, 4), 4u);
    EXPECT_EQ(ascii.CountCharacters(8, 100), 2u);
    EXPECT_EQ(ascii.CountCharacters(0xFFFFFFF0u, 100), 0u);
    // Entities are not one character here.
    EXPECT_EQ(String("&amp;\xC3\xA4").CountCharacters(), 6u);

    EXPECT_EQ(String("\xF0\x9F\x98\x80\xC3\xA4").GetUTF16Length(), 3u);
    EXPECT_EQ(String("a&amp;").GetWideLength(), 6u);
    EXPECT_EQ(String("").GetUTF16Length(), 0u);
    // Every bad byte is one character and one unit.
    EXPECT_EQ(String("a\xF0\x9F").GetUTF16Length(), 3u);
    EXPECT_EQ(String("a\xF0\x9F").CountCharacters(), 3u);
    EXPECT_EQ(String("\xF8\xF8\xF8\xF8").GetUTF16Length(), 4u);
    EXPECT_EQ(String("\xC3" "A").CountCharacters(), 2u);
}
} // namespace
