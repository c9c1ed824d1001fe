#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/String/StringUtils.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace
{
struct TextCase
{
    std::string input;
    std::string expected;
};

TEST(StringTransform, StripHtml)
{
    const std::vector<TextCase> cases = {
        {"Hello<br><b>World</b>", "Hello\r\nWorld"},
        {"a > b", "a > b"}, // a '>' without a '<' stays
        {"a <b", "a <b"},   // a '<' without a later '>' stays
        {"<BR>x", "x"},     // only the exact "<br>" becomes a line break
        {"<<a>>", ">"},     // from the first '<' to the first '>' after it
        {"x<a>y<b", "xy<b"},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(String(c.input).StripHtml().GetStdString(), c.expected) << c.input;
}

TEST(StringTransform, StripQuotes)
{
    const std::vector<TextCase> cases = {
        {"\"", ""}, {"\"abc\"", "abc"}, {"abc", "abc"},   {"\"\"", ""},
        {"", ""},   {"\"abc", "abc"},   {"abc\"", "abc"}, {"\"\"\"", "\""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(String::StripQuotes(c.input).GetStdString(), c.expected) << c.input;
}

TEST(StringTransform, UrlEncodeStopsAtTheFirstZeroByte)
{
    const std::vector<TextCase> cases = {
        {" ", "%20"},
        {"\xE9", "%E9"},
        {"Az09", "Az09"},
        {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(String::UrlEncode(c.input).GetStdString(), c.expected) << c.input;
}

TEST(StringTransform, HexRoundTrip)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        std::string hex;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{0x0A, 0xFF}, "0AFF"},
        {{0x00, 0x10, 0x7F, 0x80}, "00107F80"},
    };
    for (const Case& c : cases)
    {
        String s("old");
        s.AssignHex(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(s.GetStdString(), c.hex);
        std::vector<uint8_t> decoded(c.bytes.size() + 1, 0xEE);
        EXPECT_TRUE(StringUtils::HexDecode(decoded.data(), s, static_cast<uint32_t>(c.bytes.size())));
        decoded.pop_back();
        EXPECT_EQ(decoded, c.bytes);
    }
}

TEST(StringTransform, HexDecodeRejectsBadText)
{
    struct Case
    {
        std::string hex;
        uint32_t count;
        bool ok;
        std::vector<uint8_t> written; // the buffer afterwards (starts as 0xEE 0xEE)
    };
    const std::vector<Case> cases = {
        {"0aFF", 2, true, {0x0A, 0xFF}},  {"0aF", 2, false, {0xEE, 0xEE}}, {"0aFFF", 2, false, {0xEE, 0xEE}},
        {"0aXF", 2, false, {0x0A, 0xEE}}, // bytes before the bad character stay written
        {"", 0, true, {0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> buffer(2, 0xEE);
        EXPECT_EQ(StringUtils::HexDecode(buffer.data(), c.hex, c.count), c.ok) << c.hex;
        EXPECT_EQ(buffer, c.written) << c.hex;
    }
    testsupport::AssertSink sink;
    EXPECT_FALSE(StringUtils::HexDecode(nullptr, "00", 1));
    EXPECT_TRUE(sink.Contains("pData"));
}

TEST(StringTransform, ReplaceAndReplaceAnyOf)
{
    EXPECT_EQ(String::Replace("aaa", "a", "aa", true), String("aaaaaa"));
    EXPECT_EQ(String::Replace("aaa", "a", "b", false), String("baa"));
    EXPECT_EQ(String::Replace("abc", "", "x", true), String("abc"));

    struct Case
    {
        std::string text;
        std::string set;
        uint32_t codePoint;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a-b_c", "-_", 32, "a b c"},
        {"a&amp;b", "&", '+', "a+b"}, // an entity is replaced as one character
        {"a&b", "&amp;", '+', "++b"}, // the set is searched as raw bytes, which hold "&" and "a"
        {"x\xE2\x82\xACy", "\xE2\x82\xAC", 0x00E4, "x\xC3\xA4y"},
        {"abc", "", '-', "abc"},
        {"", "a", '-', ""},
        {"aaa", "a", 0x1F600, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).ReplaceAnyOf(c.set, c.codePoint).GetStdString(), c.expected) << c.text;
}

TEST(StringTransform, ByteCleanups)
{
    String zeros(std::string("\0a\0\0b\0", 6));
    EXPECT_EQ(zeros.RemoveZeroBytes(), String("ab"));

    const std::vector<TextCase> cases = {
        {"\xC3\x28", "?("},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xE2\x82", "??"}, // cut short by the end
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF8\x80\x80\x80", "????"}, // no five-byte leads
        {"\xA9x", "?x"},              // a stray continuation byte
        {"\xC3\xC3", "\xC3\xC3"},     // only the top bit of the follower is looked at
        {"plain", "plain"},
    };
    for (const TextCase& c : cases)
    {
        String s(c.input);
        EXPECT_EQ(s.ReplaceInvalidUtf8().GetStdString(), c.expected) << c.input;
    }
}

TEST(StringUtilsText, PathsAndUrls)
{
    struct Case
    {
        std::string path;
        std::string fileName;
        std::string directory;
        std::string extension;
    };
    const std::vector<Case> cases = {
        {"dir.old/file.tar.gz", "file.tar.gz", "dir.old", ".gz"},
        {"dir.old/file", "file", "dir.old", ""},
        {"file", "file", "file", ""},
        {"a\\b\\c.txt", "c.txt", "a\\b", ".txt"},
        {"a/b\\c", "c", "a/b", ""},
        {"dir/", "", "dir", ""},
        {"", "", "", ""},
        {".hidden", ".hidden", ".hidden", ".hidden"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(StringUtils::GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(StringUtils::GetDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(StringUtils::GetExtension(c.path), c.extension) << c.path;
    }

    const std::vector<TextCase> hosts = {
        {"scheme://host:80/path", "host"},
        {"host/path", "host"},
        {"http://host/a:b", "host"}, // a ':' in the path is no port
        {"http://host", "host"},
        {"host", "host"},
        {"", ""},
    };
    for (const TextCase& c : hosts)
        EXPECT_EQ(StringUtils::GetUrlHost(c.input), c.expected) << c.input;

    EXPECT_EQ(StringUtils::Right("abcdef", 2), "ef");
    EXPECT_EQ(StringUtils::Right("ab", 5), "ab");
    EXPECT_EQ(StringUtils::Right("ab", 0), "");
}

TEST(StringUtilsText, CaseAndReplacement)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::string text = "MiXeD 1\xC3\x84";
    StringUtils::ToLower(text);
    EXPECT_EQ(text, "mixed 1\xC3\x84"); // bytes of a multi-byte character are left alone
    EXPECT_EQ(StringUtils::ToUpperCopy(text), "MIXED 1\xC3\x84");
    EXPECT_EQ(StringUtils::ToLowerCopy("ABC"), "abc");

    std::string chars = "a.b.c";
    EXPECT_EQ(StringUtils::ReplaceChar(chars, '.', '/'), 2u);
    EXPECT_EQ(chars, "a/b/c");

    struct Case
    {
        std::string text;
        std::string search;
        std::string replacement;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"abcabc", "bc", "", "aa"},
        {"abc", "", "x", "abc"},
        {"x", "xy", "z", "x"},
    };
    for (const Case& c : cases)
    {
        std::string s = c.text;
        StringUtils::ReplaceAll(s, c.search, c.replacement);
        EXPECT_EQ(s, c.expected) << c.text;
    }

    struct CompareCase
    {
        std::string a;
        std::string b;
        int whole;
        int prefix;
    };
    const std::vector<CompareCase> compares = {
        {"Name", "nAME", 0, 0}, {"abc", "ab", 1, 0}, {"ab", "ABC", -1, 0},
        {"abc", "abd", -1, -1}, {"b", "A", 1, 1},    {"", "", 0, 0},
    };
    for (const CompareCase& c : compares)
    {
        const int whole = StringUtils::CompareNoCase(c.a, c.b);
        const int prefix = StringUtils::ComparePrefixNoCase(c.a, c.b);
        EXPECT_EQ((whole > 0) - (whole < 0), c.whole) << c.a << " / " << c.b;
        EXPECT_EQ((prefix > 0) - (prefix < 0), c.prefix) << c.a << " / " << c.b;
    }
}

TEST(StringUtilsText, Numbers)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {"42", 42},
        {"  -7x", -7},
        {"x", 0},
        {"", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringUtils::ToInt(c.text), c.value) << c.text;
    EXPECT_EQ(StringUtils::ToInt(static_cast<const char*>(nullptr)), 0);
    EXPECT_DOUBLE_EQ(StringUtils::ToFloat("1.5"), 1.5);
    char* end = nullptr;
    EXPECT_DOUBLE_EQ(StringUtils::ParseDouble("2.5;", &end), 2.5);
    EXPECT_STREQ(end, ";");

    struct ListCase
    {
        std::string text;
        bool ok;
        std::vector<int32_t> values;
    };
    const std::vector<ListCase> lists = {
        {"1,2,,3", true, {1, 2, 3}}, {"1,x", false, {1}},      {"", false, {}},
        {",,", false, {}},           {" 4,-5", true, {4, -5}}, {"4 ,5", false, {}},
    };
    for (const ListCase& c : lists)
    {
        std::vector<int32_t> out = {99};
        EXPECT_EQ(StringUtils::ParseIntList(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.values) << c.text;
    }
    std::vector<uint32_t> unsignedOut;
    EXPECT_TRUE(StringUtils::ParseIntList("-1,7", unsignedOut));
    EXPECT_EQ(unsignedOut, (std::vector<uint32_t>{0xFFFFFFFFu, 7u}));
}

TEST(StringUtilsText, WildcardToRegex)
{
    const std::vector<TextCase> cases = {
        {"a*.x", "^[aA].*[..][xX]"}, {"", ""},       {"*", "^.*"}, {"^", "^[\\^\\^]"}, {"]", "^[\\]\\]]"},
        {"\\", "^[\\\\\\\\]"},       {"1", "^[11]"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(StringUtils::WildcardToRegex(c.input), c.expected) << c.input;

    // The expressions work: every byte stands for itself, letters in either case.
    struct MatchCase
    {
        std::string pattern;
        std::string text;
        bool matches;
    };
    const std::vector<MatchCase> matches = {
        {"a*.x", "ABC.X", true},     {"a*.x", "abc_x", false},
        {"a^b", "A^B", true},        {"a^b", "ab", false},
        {"x]y", "X]Y", true},        {"c:\\d*", "C:\\dir", true},
        {"c:\\d*", "c:/dir", false}, {"[ab]", "[AB]", true},
        {"[ab]", "a", false},        {"-", "-", true},
        {"a.b", "axb", false},       {"abc", "abcdef", true},
    };
    for (const MatchCase& c : matches)
    {
        const std::regex regex(StringUtils::WildcardToRegex(c.pattern));
        EXPECT_EQ(std::regex_search(c.text, regex, std::regex_constants::match_continuous), c.matches)
            << c.pattern << " / " << c.text;
    }
}

TEST(StringUtilsText, StripTagsAndTrimInPlace)
{
    const std::vector<TextCase> cases = {
        {"a<b title=\"x>y\">c", "ac"},
        {"a<b", "a<b"},
        {"<p>one</p> <i>two</i>", "one two"},
        {"x > y", "x > y"},
        {"a<b \"c>", "a<b \"c>"}, // the quote never closes, so neither does the tag
        {"", ""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(StringUtils::StripTags(c.input), c.expected) << c.input;

    const std::vector<TextCase> trims = {
        {" \t a b \t\r\n ", "a b"},
        {"\n x", "\n x"},
        {"   ", ""},
        {"", ""},
    };
    for (const TextCase& c : trims)
    {
        std::vector<char> buffer(c.input.begin(), c.input.end());
        buffer.push_back('\0');
        EXPECT_STREQ(StringUtils::TrimInPlace(buffer.data()), c.expected.c_str()) << c.input;
    }
    EXPECT_EQ(StringUtils::TrimInPlace(nullptr), nullptr);
}

TEST(StringUtilsText, ReadTokenHonoursQuotesAndTheCapacity)
{
    struct Case
    {
        std::string text;
        size_t capacity;
        std::string token;
        int rest; // offset of the returned position, -1 for none
    };
    const std::vector<Case> cases = {
        {"  \"a b\"c d", 16, "a bc", 8},
        {"\"abc", 16, "abc", -1},
        {"word", 16, "word", 4},
        {"   ", 16, "", 3},
        {"", 16, "", 0},
        {"abcdef ghi", 4, "abc", 6}, // cut to the buffer but consumed whole
        {"ab", 1, "", 2},
    };
    for (const Case& c : cases)
    {
        std::vector<char> buffer(c.capacity + 1, '#');
        const char* rest = StringUtils::ReadToken(buffer.data(), c.capacity, c.text.c_str());
        EXPECT_STREQ(buffer.data(), c.token.c_str()) << c.text;
        EXPECT_EQ(rest == nullptr ? -1 : static_cast<int>(rest - c.text.c_str()), c.rest) << c.text;
        EXPECT_EQ(buffer[c.capacity], '#') << c.text; // nothing written past the capacity
    }
    const char* text = "x y";
    EXPECT_EQ(StringUtils::ReadToken(nullptr, 0, text), text + 1);
    char buffer[4] = "old";
    EXPECT_EQ(StringUtils::ReadToken(buffer, sizeof(buffer), nullptr), nullptr);
    EXPECT_STREQ(buffer, "");
}
} // namespace
