#include "EngineCode/CoreLibraries/Core/String/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(StringWide, InsertWideConvertsUnitsAndPairs)
{
    struct Case
    {
        std::u16string units;
        int32_t count;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {u"abc", -1, "abc"},
        {u"abc", 2, "ab"},
        {u"abc", 0, ""},
        {{0xD83D, 0xDE00}, -1, "\xF0\x9F\x98\x80"},
        {{0x41, 0xD83D}, 2, "A"},         // a first half as the last unit of the count
        {{0x41, 0xD83D, 0xDE00}, 2, "A"}, // the second half lies beyond the count
        {{0x41, 0xD83D}, -1, "A"},        // the zero unit is no second half
        {{0x41, 0x00, 0x42}, 3, "A"},     // a zero unit ends the text within a count
        {{0x00E4, 0x20AC, 0x7F, 0x80}, -1, "\xC3\xA4\xE2\x82\xAC\x7F\xC2\x80"},
        // A lone second half pairs with the next unit; the result lies beyond Unicode and is
        // written as U+FFFD, never as bytes that are not UTF-8.
        {{0xDC00, 0x0041}, -1, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
    {
        String s;
        s.InsertWide(0, c.units.c_str(), c.count);
        EXPECT_EQ(s.GetStdString(), c.utf8);
    }
    EXPECT_EQ(String(u"x\u00E4").GetStdString(), "x\xC3\xA4");
    EXPECT_TRUE(String(static_cast<const char16_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(String(std::u16string(u"a\0b", 3)).GetStdString(), "a");
}

TEST(StringWide, InsertWideKeepsOrderAcrossItsBufferFlushes)
{
    // Enough text for several flushes, inserted into the middle of a String.
    std::u16string units;
    std::string expected;
    for (int i = 0; i < 5000; ++i)
    {
        units += static_cast<char16_t>(0x20AC); // three bytes each
        expected += "\xE2\x82\xAC";
        units += static_cast<char16_t>('0' + i % 10);
        expected += static_cast<char>('0' + i % 10);
    }
    String s("<>");
    s.InsertWide(1, units.c_str(), -1);
    EXPECT_EQ(s.GetStdString(), "<" + expected + ">");
    // Positions past the end append.
    s.InsertWide(1000000, u"!", -1);
    EXPECT_EQ(s.View().back(), '!');
}

TEST(StringWide, ToWideWritesUnitsOfTheRawBytes)
{
    struct Case
    {
        std::string utf8;
        std::u16string units;
    };
    const std::vector<Case> cases = {
        {"a&amp;", u"a&amp;"}, // entities are not decoded
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xC3\xA4\xE2\x82\xAC", {0x00E4, 0x20AC}},
        {"\xA9", {0xFFFD}},                      // a stray continuation byte
        {"x\xE2\x82", {0x78, 0xFFFD, 0xFFFD}},  // cut short by the end
        {"\xF8\xF8\xF8\xF8", u"\xFFFD\xFFFD\xFFFD\xFFFD"}, // each bad byte one unit, none lost
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},          // overlong "/"
        {"", u""},
    };
    for (const Case& c : cases)
    {
        const String s(c.utf8);
        EXPECT_EQ(s.ToWide(), c.units) << c.utf8;
        EXPECT_EQ(s.GetWideLength(), c.units.size()) << c.utf8;
    }
}

TEST(StringWide, ValidTextRoundTrips)
{
    for (const char* text : {"plain", "a&amp;b", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", ""})
    {
        const String s(text);
        EXPECT_EQ(String(s.ToWide()), s) << text;
    }
}

TEST(StringWide, ToWideAtStopsAtTheCapacity)
{
    const String s("a\xF0\x9F\x98\x80z");
    struct Case
    {
        uint32_t pos;
        uint32_t capacity;
        std::u16string written;
    };
    const std::vector<Case> cases = {
        {0, 0, u""},
        {0, 1, u"a"},
        {0, 2, {0x61, 0xD83D}}, // only the first half fits
        {0, 3, {0x61, 0xD83D, 0xDE00}},
        {0, 10, {0x61, 0xD83D, 0xDE00, 0x7A}},
        {1, 10, {0xD83D, 0xDE00, 0x7A}},
        {6, 10, u""},
        {99, 10, u""},
    };
    for (const Case& c : cases)
    {
        std::u16string buffer(12, u'#');
        const uint32_t written = s.ToWideAt(c.pos, buffer.data(), c.capacity);
        EXPECT_EQ(buffer.substr(0, written), c.written) << c.pos << "/" << c.capacity;
        // Nothing beyond the capacity is touched; a zero follows when there is room.
        if (written < c.capacity)
        {
            EXPECT_EQ(buffer[written], u'\0');
        }
        EXPECT_EQ(buffer[c.capacity], u'#');
    }
}
} // namespace
