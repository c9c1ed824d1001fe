#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace
{
// Case mapping follows the character-type locale; these tests pin it.
class StringCaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST_F(StringCaseTest, CompareNoCaseWalksCharactersWithEntities)
{
    struct Case
    {
        std::string a;
        std::string b;
        uint32_t limit;
        int expected; // exact value, or only its sign when `signOnly`
        bool signOnly;
    };
    const std::vector<Case> cases = {
        {"Hello", "hELLO", String::npos, 0, false},
        {"abc", "ABC", String::npos, 0, false},
        {"abc", "abd", String::npos, -1, true},
        {"abc", "ABD", String::npos, -1, true},
        {"ab", "abc", String::npos, -67, false}, // 0 minus 'C'
        {"abc", "ab", String::npos, 67, false},
        {"a&amp;b", "A&B", String::npos, 0, false},
        {"&lt;", "<", String::npos, 0, false},
        {"&LT;", "<", String::npos, -1, true}, // names are case-sensitive: '&' vs '<'
        {"abcdef", "ABCxyz", 3, 0, false},
        {"abcdef", "ABCxyz", 4, -1, true},
        {"&amp;x", "&y", 1, 0, false}, // a character starting below the limit is compared whole
        {"", "", String::npos, 0, false},
        {"a", "", String::npos, 'A', false},
        {"\xC3\xA4", "\xC3\x84", String::npos, 0, false},                         // a with diaeresis, small and capital
        {"\xC3\x9F", "SS", String::npos, 1, true},                                // sharp s has no single upper form
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", String::npos, 0x28, false},      // above U+FFFF: unchanged
        {std::string("a\0b", 3), std::string("a\0c", 3), String::npos, 0, false}, // a zero byte ends the text
    };
    for (const Case& c : cases)
    {
        const String a(c.a);
        const String b(c.b);
        const int result = a.CompareNoCase(b, c.limit);
        if (c.signOnly)
            EXPECT_EQ(Sign(result), c.expected) << c.a << " vs " << c.b;
        else
            EXPECT_EQ(result, c.expected) << c.a << " vs " << c.b;
    }
}

TEST_F(StringCaseTest, CompareNoCaseOverloadsAndCompareN)
{
    const String s("a&amp;b");
    EXPECT_EQ(s.CompareNoCase(std::string("A&B")), 0);
    EXPECT_EQ(s.CompareNoCase("A&B"), 0);
    EXPECT_NE(s.CompareN("A&B", 10), 0);
    EXPECT_EQ(s.CompareN("a&amX", 4), 0);
    EXPECT_LT(s.CompareN(String("a&b"), 3), 0);

    testsupport::AssertSink sink;
    const char* none = nullptr;
    EXPECT_EQ(String("").CompareN(none, 5), 0);
    EXPECT_GT(s.CompareNoCase(none), 0);
    EXPECT_FALSE(s == none);
    EXPECT_TRUE(String() == none);
    EXPECT_EQ(sink.CountContaining("( pzString != 0 )"), 4u);
    EXPECT_EQ(sink.Reports()[0].file, "EngineCode/CoreLibraries/Core/String/String");
}

TEST_F(StringCaseTest, FindAndFindNoCase)
{
    struct Case
    {
        std::string text;
        std::string needle;
        uint32_t start;
        uint32_t end;
        uint32_t limit;
        int32_t found;
        int32_t foundNoCase;
    };
    const uint32_t all = String::npos;
    const std::vector<Case> cases = {
        {"hello", "lo", 0, all, all, 3, 3},
        {"hello", "", 99, all, all, 0, 0},
        {"hello", "x", 6, all, all, -1, -1},
        {"hello", "o", 5, all, all, -1, -1}, // start at the length: nothing left
        {"hello", "l", 3, 2, all, -1, -1},   // end below start
        {"aaab", "aab", 0, all, all, 1, 1},  // restart after the failed candidate
        {"HELLO", "lo", 0, all, all, -1, 3},
        {"hello", "LO", 0, all, all, -1, 3},
        {"hello", "lo", 0, 4, all, -1, -1},      // the match would end past the search end
        {"hello", "lx", 0, all, 1, 2, 2},        // only the needle's first byte
        {"a&amp;b", "&b", 0, all, all, 1, 1},    // entities are characters on both sides
        {"a&amp;b", "amp", 0, all, all, -1, -1}, // the entity's letters are not text
        {"x&amp;y", "&", 3, all, all, 1, 1},     // a start inside an entity moves to its start
        {"\xC3\xA4x", "x", 1, all, all, 2, 2},   // a start inside a sequence moves to its start
        {"\xC3\xA4X", "\xC3\x84x", 0, all, all, -1, 0},
        {"abcabd", "abd", 0, all, all, 3, 3},
    };
    for (const Case& c : cases)
    {
        const String text(c.text);
        EXPECT_EQ(text.Find(c.needle, c.start, c.end, c.limit), c.found) << c.text << " / " << c.needle;
        EXPECT_EQ(text.FindNoCase(c.needle, c.start, c.end, c.limit), c.foundNoCase) << c.text << " / " << c.needle;
    }
}

TEST_F(StringCaseTest, EndsWith)
{
    struct Case
    {
        std::string text;
        std::string suffix;
        bool endsWith;
        bool endsWithNoCase;
    };
    const std::vector<Case> cases = {
        {"config.xml", ".XML", false, true}, {"config.xml", ".xml", true, true},
        {"config.xml", "", true, true},      {"", "", true, true},
        {"ml", "xml", false, false},         {"x<y", "x<", false, false},
        {"a&amp;", "&", true, true},         {"abc", "ABC", false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(String(c.text).EndsWith(c.suffix), c.endsWith) << c.text << " / " << c.suffix;
        EXPECT_EQ(String(c.text).EndsWithNoCase(c.suffix), c.endsWithNoCase) << c.text << " / " << c.suffix;
    }
}

TEST_F(StringCaseTest, FindCharAndFindFirstNotOf)
{
    const String text("  \tword");
    const String blanks(" \t");
    EXPECT_EQ(text.FindFirstNotOf(blanks, text.begin()).m_Pos, 3);
    EXPECT_EQ(text.SkipChars(text.begin(), blanks).m_Char, static_cast<uint32_t>('w'));
    const String spaces("   ");
    EXPECT_TRUE(spaces.FindFirstNotOf(blanks, spaces.begin()) == spaces.end());
    // An entity in the text is its character: "&lt;" is '<', which the set holds.
    const String markup("&lt;<a");
    EXPECT_EQ(markup.FindFirstNotOf(String("<"), markup.begin()).m_Pos, 5);
    const String empty;
    EXPECT_TRUE(empty.FindFirstNotOf(blanks, empty.begin()) == empty.end());

    const String s("a\xE2\x82\xAC&amp;\xE2\x82\xAC");
    EXPECT_EQ(s.FindChar(0x20AC).m_Pos, 1);
    EXPECT_EQ(s.FindChar(0x20AC, String::const_iterator(s, 2)).m_Pos, 9);
    EXPECT_EQ(s.FindChar('&').m_Pos, 4); // the first byte of the entity
    EXPECT_TRUE(s.FindChar('z') == s.end());
    EXPECT_EQ(s.FindChar(0, String::const_iterator(s, 4)).m_Pos, 4);
    EXPECT_TRUE(empty.FindChar('a') == empty.end());

    testsupport::AssertSink sink;
    s.FindFirstNotOf(blanks, text.begin());
    EXPECT_TRUE(sink.Contains("&cStart.m_String == this"));
}

TEST_F(StringCaseTest, CaseMappingReplacesCharactersAndEntities)
{
    struct Case
    {
        std::string text;
        std::string lower;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello world", "HELLO WORLD"},
        {"a&lt;B", "a<b", "A<B"},
        {"\xC3\xA4\xC3\x84", "\xC3\xA4\xC3\xA4", "\xC3\x84\xC3\x84"},
        {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},                            // sharp s stays
        {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\xA8x", "\xF0\x90\x90\xA8X"}, // above U+FFFF stays
        {"\xC8\xBAz", "\xE2\xB1\xA5z", "\xC8\xBAZ"},                     // U+023A lowers to a longer form
        {"\xE2\xB1\xA5z", "\xE2\xB1\xA5z", "\xC8\xBAZ"},                 // and U+2C65 uppers to a shorter one
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        const String s(c.text);
        EXPECT_EQ(s.ToLowerCopy(), String(c.lower)) << c.text;
        EXPECT_EQ(s.ToUpperCopy(), String(c.upper)) << c.text;
        String inPlace(c.text);
        inPlace.ToUpper();
        EXPECT_EQ(inPlace, String(c.upper));
    }
}

TEST_F(StringCaseTest, TrimStopsAtNonAsciiBytes)
{
    struct Case
    {
        std::string text;
        std::string left;
        std::string right;
        std::string both;
    };
    const std::vector<Case> cases = {
        {" \t\r\nabc \n", "abc \n", " \t\r\nabc", "abc"},
        {"\xC2\xA0x \v\f", "\xC2\xA0x \v\f", "\xC2\xA0x", "\xC2\xA0x"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {" x\xC2\xA0", "x\xC2\xA0", " x\xC2\xA0", "x\xC2\xA0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(String(c.text).TrimLeft(), String(c.left));
        EXPECT_EQ(String(c.text).TrimRight(), String(c.right));
        EXPECT_EQ(String(c.text).Trim(), String(c.both));
    }
}

TEST_F(StringCaseTest, StartsWithWithAndWithoutCase)
{
    struct Case
    {
        std::string text;
        std::string prefix;
        bool startsWith;
        bool startsWithNoCase;
    };
    const std::vector<Case> cases = {
        {"Hello World", "hello", false, true},
        {"Hello", "hello world", false, false}, // a shorter text never starts with a longer one
        {"Hello", "Hell", true, true},
        {"abc", "", true, true},
        {"", "", true, true},
        {"", "a", false, false},
        {"&amp;x", "&", true, true}, // byte-wise: '&' is the entity's first byte
        // The limit is the prefix's byte length counted in this text: the entity's five bytes
        // cover it after one matching character.
        {"&amp;x", "&AMP;", false, true},
        {"&AMP;x", "&amp;", false, false}, // here the prefix is one character, '&' then 'A' vs end
        {"\xC3\xA4pfel", "\xC3\x84", false, true},
        {"&lt;tag", "<", false, true}, // an entity is its character without case
    };
    for (const Case& c : cases)
    {
        const String text(c.text);
        EXPECT_EQ(text.StartsWith(c.prefix), c.startsWith) << c.text << " / " << c.prefix;
        EXPECT_EQ(text.StartsWith(c.prefix.c_str()), c.startsWith) << c.text << " / " << c.prefix;
        EXPECT_EQ(text.StartsWith(String(c.prefix)), c.startsWith) << c.text << " / " << c.prefix;
        EXPECT_EQ(text.StartsWithNoCase(c.prefix), c.startsWithNoCase) << c.text << " / " << c.prefix;
        EXPECT_EQ(text.StartsWithNoCase(c.prefix.c_str()), c.startsWithNoCase) << c.text << " / " << c.prefix;
    }
    testsupport::AssertSink sink;
    EXPECT_TRUE(String("x").StartsWith(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(String("x").StartsWithNoCase(static_cast<const char*>(nullptr)));
    EXPECT_EQ(sink.CountContaining("( pzString != 0 )"), 2u);
}

TEST_F(StringCaseTest, OrderingWithZeroTerminatedText)
{
    EXPECT_TRUE(String("abc") < "abd");
    EXPECT_FALSE(String("abc") < "abc");
    EXPECT_TRUE(String("b") > "abc");
    EXPECT_TRUE(String("b") > String("a"));
    testsupport::AssertSink sink;
    EXPECT_TRUE(String("a") > static_cast<const char*>(nullptr)); // compared as the empty text
    EXPECT_FALSE(String("a") < static_cast<const char*>(nullptr));
    EXPECT_EQ(sink.CountContaining("( pzString != 0 )"), 2u);
}

TEST_F(StringCaseTest, CapitalizeFirstChangesOnlyTheFirstCharacter)
{
    struct Case
    {
        std::string text;
        std::string capitalized;
    };
    const std::vector<Case> cases = {
        {"hello world", "Hello world"}, {"", ""},         {"Already", "Already"},
        {"\xC3\xA4x", "\xC3\x84x"},     {"&amp;x", "&x"}, {"1abc", "1abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).CapitalizeFirst().GetStdString(), c.capitalized) << c.text;
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(String::IsLeadByte(static_cast<uint8_t>(b)), b < 0x80 || b > 0xBF) << b;
}
} // namespace
