#include "EngineCode/CoreLibraries/Core/String/InplaceString.h"
#include "EngineCode/TestSupport/AssertSink.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace
{
using Chars = std::vector<std::pair<uint32_t, uint32_t>>;

Chars Walk(const InplaceString& view)
{
    Chars chars;
    for (InplaceString::const_iterator it = view.begin(); !(it == view.end()); ++it)
        chars.emplace_back(it.m_Char, it.m_Length);
    return chars;
}

// Each view covers the first `length` bytes of a buffer that goes on: nothing past the view may
// be seen.
TEST(InplaceString, WalksCharactersWithoutReadingPastTheView)
{
    struct Case
    {
        std::string buffer;
        int32_t length;
        Chars chars;
    };
    const std::vector<Case> cases = {
        {"a&amp;b", 7, {{'a', 1}, {38, 5}, {'b', 1}}},
        {"a&amp;b", 5, {{'a', 1}, {'&', 1}, {'a', 1}, {'m', 1}, {'p', 1}}}, // the ';' lies outside
        {"&#65;", 4, {{'&', 1}, {'#', 1}, {'6', 1}, {'5', 1}}},
        {"x\xE2\x82\xAC", 3, {{'x', 1}, {0xFFFD, 1}, {0xFFFD, 1}}}, // cut short by the view's end
        {"x\xE2\x82\xAC", 4, {{'x', 1}, {0x20AC, 3}}},
        {"\xA9z", 1, {{0xFFFD, 1}}},
        {"abc", 0, {}},
    };
    for (const Case& c : cases)
    {
        const InplaceString view(c.buffer.data(), c.length);
        EXPECT_EQ(Walk(view), c.chars) << c.buffer << " / " << c.length;
    }
}

TEST(InplaceString, CharacterQueriesStayInsideTheView)
{
    const std::string buffer = "x&amp;y\xC3\xA4tail";
    const InplaceString view(buffer.data(), 9);
    EXPECT_EQ(view.CharStartAt(3), 1u);
    EXPECT_EQ(view.CharStartAt(6), 6u);
    EXPECT_EQ(view.CharStartAt(8), 7u);
    EXPECT_EQ(view.CharStartAt(50), 9u);
    EXPECT_EQ(view.CharLengthAt(1), 5u);
    EXPECT_EQ(view.CharLengthAt(1, true), 1u);
    EXPECT_EQ(view.CharLengthAt(9), 0u);
    EXPECT_EQ(view.CharLengthAt(100), 0u);
    uint32_t length = 0;
    EXPECT_EQ(view.DecodeCharAt(7, &length), 0xE4u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(view.DecodeCharAt(9, &length), 0u);

    EXPECT_EQ(view[0], 'x');
    EXPECT_EQ(view[-1], '\xA4');
    EXPECT_EQ(view[-9], 'x');
    EXPECT_EQ(view[9], '\0'); // 't' of the buffer lies outside
    EXPECT_EQ(view[-10], '\0');

    String copy;
    view.ToString(copy);
    EXPECT_EQ(copy.GetStdString(), buffer.substr(0, 9));
}

TEST(InplaceString, BuildsFromStringIterators)
{
    const String s("key=&lt;value&gt;");
    const InplaceString view(String::const_iterator(s, 4), s.end());
    EXPECT_EQ(view.GetLength(), 13);
    EXPECT_EQ(view.GetBufferSize(), 13);
    EXPECT_EQ(Walk(view).front(), (std::pair<uint32_t, uint32_t>(60, 4)));

    const InplaceString reversed(s.end(), s.begin());
    EXPECT_EQ(reversed.GetLength(), 0);
}

TEST(InplaceString, FindCharNeverMatchesPastTheView)
{
    const std::string buffer = "abc,def,ghi";
    const InplaceString view(buffer.data(), 7);
    EXPECT_EQ(view.FindChar(',', view.begin()).m_Pos, 3);
    EXPECT_TRUE(view.FindChar(',', InplaceString::const_iterator(view, 4)) == view.end());
    EXPECT_TRUE(view.FindChar('h', view.begin()) == view.end());
    EXPECT_EQ(view.FindChar('f', view.begin()).m_Pos, 6);
}

TEST(InplaceString, ConsumeThroughDropsTheFrontAndResetsTheIterator)
{
    const std::string buffer = "abc,def";
    InplaceString view(buffer.data(), 7);
    InplaceString::const_iterator comma = view.FindChar(',', view.begin());
    view.ConsumeThrough(comma);
    EXPECT_EQ(std::string(view.GetBuffer(), view.GetLength()), "def");
    EXPECT_EQ(view.GetLength(), 3);
    EXPECT_EQ(view.GetBufferSize(), 3);
    EXPECT_EQ(comma.m_Pos, 0);
    EXPECT_EQ(comma.m_Char, static_cast<uint32_t>('d'));

    // Consuming through the end iterator empties the view without stepping past it.
    InplaceString::const_iterator last = view.end();
    view.ConsumeThrough(last);
    EXPECT_EQ(view.GetLength(), 0);
    EXPECT_EQ(view.GetBufferSize(), 0);
    EXPECT_EQ(view.GetBuffer(), buffer.data() + 7);
}

TEST(InplaceString, ConsumeThroughWithAnotherViewsIteratorIsReported)
{
    testsupport::AssertSink sink;
    const std::string buffer = "abc,def";
    InplaceString view(buffer.data(), 7);
    const InplaceString other(buffer.data() + 1, 3);
    InplaceString::const_iterator foreign = other.begin();
    view.ConsumeThrough(foreign);
    EXPECT_TRUE(sink.Contains("lastChar.m_String.m_Buffer == m_Buffer"));
    EXPECT_TRUE(sink.Contains("&m_String == &cOther.m_String"));
    EXPECT_EQ(view.GetLength(), 6);
}

class InplaceStringCaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

TEST_F(InplaceStringCaseTest, CompareNoCaseEndsEachViewAtItsLength)
{
    const std::string left = "abcdef";
    const std::string right = "ABCxyz";
    struct Case
    {
        int32_t leftLength;
        int32_t rightLength;
        uint32_t limit;
        bool equal;
    };
    const std::vector<Case> cases = {
        {3, 3, String::npos, true}, // the bytes after the views differ but are not read
        {6, 6, String::npos, false}, {6, 6, 3, true}, {6, 6, 4, false}, {3, 4, String::npos, false},
        {0, 0, String::npos, true},
    };
    for (const Case& c : cases)
    {
        const InplaceString a(left.data(), c.leftLength);
        const InplaceString b(right.data(), c.rightLength);
        EXPECT_EQ(a.CompareNoCase(b, c.limit) == 0, c.equal) << c.leftLength << "/" << c.rightLength << "/" << c.limit;
    }
    const std::string entities = "a&amp;bX";
    const std::string plain = "A&B";
    EXPECT_EQ(InplaceString(entities.data(), 7).CompareNoCase(InplaceString(plain.data(), 3)), 0);
}

TEST_F(InplaceStringCaseTest, StartsWithNoCase)
{
    const std::string buffer = "Content-Type: text\xC3\xA4";
    const InplaceString view(buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_TRUE(view.StartsWithNoCase("content-type"));
    EXPECT_TRUE(view.StartsWithNoCase(""));
    EXPECT_TRUE(view.StartsWithNoCase(nullptr));
    EXPECT_FALSE(view.StartsWithNoCase("content-types"));
    EXPECT_TRUE(view.StartsWithNoCase("CONTENT-TYPE: TEXT\xC3\x84"));
    const InplaceString shortView(buffer.data(), 4);
    EXPECT_FALSE(shortView.StartsWithNoCase("content"));
}
} // namespace
