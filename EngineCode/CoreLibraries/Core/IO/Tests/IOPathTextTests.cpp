#include "EngineCode/CoreLibraries/Core/IO/IOPathText.h"

#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(NormalizePathTest, SeparatorsBecomeSingleSlashes)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "a"},
        {"Gui\\A.xml", "Gui/A.xml"},
        {"a\\\\b//c/\\d", "a/b/c/d"},
        {"a\\", "a/"},
        {"dir///", "dir/"},
        {"/", "/"},
        {"/abs//path", "/abs/path"},
        // Two leading separators (a network-style root) stay two, whatever follows.
        {"\\\\server\\share", "//server/share"},
        {"//server//share", "//server/share"},
        {"/\\x", "//x"},
        {"\\/\\/x", "//x"},
        {"\\\\", "//"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        std::memcpy(buffer, c.input, std::strlen(c.input) + 1);
        const uint32_t length = NormalizePath(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.input;
        EXPECT_EQ(length, std::strlen(c.expected)) << c.input;
        EXPECT_EQ(NormalizedPath(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(NormalizePath(nullptr), 0u);
    EXPECT_EQ(NormalizedPath(nullptr), "");
}

namespace
{
std::u16string ToUtf16(const char* text, uint32_t capacity)
{
    std::vector<char16_t> buffer(capacity + 1, u'#');
    const uint32_t written = Utf8ToUtf16(buffer.data(), capacity, text);
    EXPECT_EQ(buffer[capacity], u'#') << "wrote past the capacity";
    if (capacity > 0)
    {
        EXPECT_EQ(buffer[written], 0) << "not terminated";
    }
    return std::u16string(buffer.data(), written);
}

std::string ToUtf8(const char16_t* text, uint32_t capacity)
{
    std::vector<char> buffer(capacity + 1, '#');
    const uint32_t written = Utf16ToUtf8(buffer.data(), capacity, text);
    EXPECT_EQ(buffer[capacity], '#') << "wrote past the capacity";
    if (capacity > 0)
    {
        EXPECT_EQ(buffer[written], '\0') << "not terminated";
    }
    return std::string(buffer.data(), written);
}
} // namespace

TEST(Utf8ToUtf16Test, ConvertsAndReplacesMalformedBytes)
{
    struct Case
    {
        const char* name;
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "Data/a.xml", u"Data/a.xml"},
        {"two-byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80!", u"\xD83D\xDE00!"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"stray continuation byte",
         "a\x80"
         "b",
         u"a\xFFFD"
         "b"},
        {"overlong slash", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"sequence cut by the end", "x\xE2\x82", u"x\xFFFD\xFFFD"},
        {"sequence cut by a plain byte",
         "\xE2"
         "A",
         u"\xFFFD"
         "A"},
        {"invalid lead byte", "\xFF\xFE", u"\xFFFD\xFFFD"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToUtf16(c.utf8, 64), c.utf16) << c.name;
        EXPECT_EQ(Utf16LengthOfUtf8(c.utf8), c.utf16.size() + 1) << c.name;
    }
    EXPECT_EQ(Utf16LengthOfUtf8(nullptr), 1u);
    EXPECT_EQ(ToUtf16(nullptr, 4), u"");
}

TEST(Utf8ToUtf16Test, CapacityNeverSplitsACharacter)
{
    const char* text = "a\xF0\x9F\x98\x80"
                       "b"; // a, U+1F600, b: 4 units
    struct Case
    {
        uint32_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, u""},
        {2, u"a"},
        {3, u"a"}, // the pair and the terminator need three more
        {4, u"a\xD83D\xDE00"},
        {5, u"a\xD83D\xDE00"
            "b"},
        {50, u"a\xD83D\xDE00"
             "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf16(text, c.capacity), c.expected) << c.capacity;
    char16_t untouched = u'#';
    EXPECT_EQ(Utf8ToUtf16(&untouched, 0, text), 0u);
    EXPECT_EQ(untouched, u'#') << "no room means no terminator either";
    EXPECT_EQ(Utf8ToUtf16(nullptr, 10, text), 0u);
}

TEST(Utf16ToUtf8Test, ConvertsPairsAndLoneSurrogates)
{
    struct Case
    {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", u"Gui/A.xml", "Gui/A.xml"},
        {"two and three bytes", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"pair to four bytes", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", u"\xD83Dx", "\xEF\xBF\xBDx"},
        {"lone low surrogate", u"\xDE00", "\xEF\xBF\xBD"},
        {"high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.utf16.c_str(), 64), c.utf8) << c.name;
}

TEST(Utf16ToUtf8Test, StopsWhenFewerThanFiveBytesRemain)
{
    struct Case
    {
        const char16_t* text;
        uint32_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {u"abc", 1, ""},
        {u"abc", 4, ""},
        {u"abc", 5, "a"},
        {u"abc", 6, "ab"},
        {u"abc", 7, "abc"},
        {u"\xD83D\xDE00z", 5, "\xF0\x9F\x98\x80"},
        {u"\xD83D\xDE00z", 8, "\xF0\x9F\x98\x80"},
        {u"\xD83D\xDE00z", 9, "\xF0\x9F\x98\x80z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToUtf8(c.text, c.capacity), c.expected) << c.capacity;
    EXPECT_EQ(ToUtf8(nullptr, 8), "");
}

TEST(Utf16ConversionTest, WellFormedTextRoundTrips)
{
    const char* texts[] = {"", "plain", "D\xC3\xA9j\xC3\xA0 vu/\xE6\x96\x87\xE5\xAD\x97",
                           "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "mixed \xF0\x9F\x8E\xAE and \xC2\xA0 space"};
    for (const char* text : texts)
    {
        const std::u16string wide = ToUtf16(text, 128);
        EXPECT_EQ(ToUtf8(wide.c_str(), 256), text);
    }
}

TEST(PathSplitterTest, SplitsAndWalksUp)
{
    struct Case
    {
        const char* path;
        const char* directory;
        const char* fileName;
        const char* extension;
        std::vector<std::string> pops; // components removed in turn until PopDirectory fails
        const char* finalDirectory;
    };
    const Case cases[] = {
        {"/a/b/file.txt", "/a/b/", "file", ".txt", {"b", "a"}, "/"},
        {"data\\gui\\main.xml", "data\\gui\\", "main", ".xml", {"gui"}, "data\\"},
        {"x/y//z/", "x/y//z/", "", "", {"z", "y"}, "x/"},
        {"name.tar.gz", "", "name.tar", ".gz", {}, ""},
        {"dir/.hidden", "dir/", "", ".hidden", {}, "dir/"},
        {"/", "/", "", "", {}, "/"},
        {"", "", "", "", {}, ""},
    };
    testsupport::AssertSink sink;
    for (const Case& c : cases)
    {
        PathSplitter splitter(c.path);
        EXPECT_EQ(splitter.m_drive, "") << c.path;
        EXPECT_EQ(splitter.m_directory, c.directory) << c.path;
        EXPECT_EQ(splitter.m_fileName, c.fileName) << c.path;
        EXPECT_EQ(splitter.m_extension, c.extension) << c.path;
        std::vector<std::string> popped;
        std::string removed;
        while (splitter.PopDirectory(&removed))
            popped.push_back(removed);
        EXPECT_EQ(popped, c.pops) << c.path;
        EXPECT_EQ(splitter.m_directory, c.finalDirectory) << c.path;
        EXPECT_FALSE(splitter.PopDirectory()) << "a finished walk stays finished";
    }
    EXPECT_EQ(sink.Count(), 0u);
}
