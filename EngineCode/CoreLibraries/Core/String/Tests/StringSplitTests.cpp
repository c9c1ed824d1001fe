#include "EngineCode/CoreLibraries/Core/CoreDebug/Log.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/String/TokenIterator.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Tokens = std::vector<std::pair<std::string, int32_t>>;

Tokens ToPairs(const std::vector<String::Token>& tokens)
{
    Tokens pairs;
    for (const String::Token& token : tokens)
        pairs.emplace_back(token.m_Text, token.m_Pos);
    return pairs;
}

TEST(StringSplit, SplitsByCharactersWithQuotedTokens)
{
    struct Case
    {
        const char* name;
        std::string text;
        uint32_t maxCount;
        std::string separators;
        bool keepEmpty;
        Tokens tokens;
    };
    const std::vector<Case> cases = {
        {"runs of separators", "a  b", 0, "", false, {{"a", 0}, {"b", 3}}},
        {"runs kept as empty tokens", "a  b", 0, "", true, {{"a", 0}, {"", 2}, {"b", 3}}},
        {"quoted token with its quotes",
         " say \"hello world\" now",
         0,
         "",
         false,
         {{"say", 1}, {"\"hello world\"", 5}, {"now", 19}}},
        {"quoted token at the start", "\"a b\" c", 0, "", false, {{"\"a b\"", 0}, {"c", 6}}},
        {"limit keeps the rest whole", "a,b,c,d", 2, ",", false, {{"a", 0}, {"b,c,d", 2}}},
        {"limit 1 is the whole text", "a b c", 1, "", false, {{"a b c", 0}}},
        {"limit 3", "a b \"c d\" e", 3, "", false, {{"a", 0}, {"b", 2}, {"\"c d\" e", 4}}},
        {"limit with an empty rest", "a,", 2, ",", false, {{"a", 0}}},
        {"quote inside a token", "x\"y z", 0, "", false, {{"x\"y", 0}, {"z", 4}}},
        {"unterminated quote", "a \"b c", 0, "", false, {{"a", 0}, {"\"b c", 2}}},
        {"quote not before a separator", "\"a\"b c\" d", 0, "", false, {{"\"a\"b c\"", 0}, {"d", 8}}},
        {"a pair of quotes", "\"\" x", 0, "", false, {{"\"\"", 0}, {"x", 3}}},
        {"closing quote ends the text", "\"a\"", 0, "", false, {{"\"a\"", 0}}},
        {"separators around", " ,a, ", 0, " ,", false, {{"a", 2}}},
        {"separator written as an entity", "a&#44;b,c", 0, ",", false, {{"a", 0}, {"b", 6}, {"c", 8}}},
        {"quote written as an entity", "&quot;a b&quot; c", 0, "", false, {{"&quot;a b&quot;", 0}, {"c", 16}}},
        {"separator set with an entity", "a<b", 0, "&lt;", false, {{"a", 0}, {"b", 2}}},
        {"tab, line feed and carriage return", "a\tb\nc\rd", 0, "", false, {{"a", 0}, {"b", 2}, {"c", 4}, {"d", 6}}},
        {"multi-byte separator",
         "a\xE2\x82\xAC"
         "b",
         0,
         "\xE2\x82\xAC",
         false,
         {{"a", 0}, {"b", 4}}},
        {"text cut short at the end", "a \xE2\x82", 0, "", false, {{"a", 0}, {"\xE2\x82", 2}}},
        {"only separators", "   ", 0, "", false, {}},
        {"only separators kept", ",,", 0, ",", true, {{"", 0}, {"", 1}, {"", 2}}},
    };
    for (const Case& c : cases)
    {
        std::vector<String::Token> out;
        const uint32_t count = String(c.text).Split(out, c.maxCount, c.separators, c.keepEmpty);
        EXPECT_EQ(ToPairs(out), c.tokens) << c.name;
        EXPECT_EQ(count, out.size()) << c.name;
    }
}

TEST(StringSplit, AppendsToTokensAlreadyThere)
{
    std::vector<String::Token> out = {{"old", 7}};
    EXPECT_EQ(String().Split(out), 0u); // an empty text returns 0 and changes nothing
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(String("a b").Split(out), 3u);
    EXPECT_EQ(ToPairs(out), (Tokens{{"old", 7}, {"a", 0}, {"b", 2}}));
    // The limit counts the tokens already there: two of two means the rest at once.
    std::vector<String::Token> limited = {{"old", 7}};
    EXPECT_EQ(String("a b c").Split(limited, 2), 2u);
    EXPECT_EQ(limited.back().m_Text, "a b c");
}

TEST(StringSplit, TokenizeByBytes)
{
    struct Case
    {
        std::string text;
        std::string separators;
        uint32_t flags;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {",a,,b,", ",", 1, {"", "a", "", "b"}},
        {",a,,b,", ",", 0, {"a", "b"}},
        {",,,", ",", 0, {}},
        {",,,", ",", 1, {"", "", ""}},
        {"", ",", 1, {}},
        {"abc", "", 0, {"abc"}},
        {"a;b c", "; ", 0, {"a", "b", "c"}},
        {"x\xE2\x82\xAC"
         "y",
         "\x82",
         0,
         {"x\xE2", "\xAC"
                   "y"}}, // bytes, even inside a sequence
        {std::string("a\0b", 3), std::string("\0", 1), 0, {"a", "b"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> out = {"stale"};
        EXPECT_EQ(String(c.text).Tokenize(c.separators, out, c.flags), c.tokens.size()) << c.text;
        EXPECT_EQ(out, c.tokens) << c.text;
        std::vector<std::string> direct;
        SplitAtAny(c.text, c.separators, direct, c.flags);
        EXPECT_EQ(direct, c.tokens) << c.text;
    }
    std::vector<std::string> lines;
    EXPECT_EQ(String("one\r\n\ntwo\n").SplitLines(lines), 2u);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\r", "two"}));
}

TEST(StringSplit, FindSuffixNoCase)
{
    struct Case
    {
        std::string text;
        std::string list;
        int32_t index;
    };
    const std::vector<Case> cases = {
        {"Picture.JPG", "png;jpg", 1}, {"Picture.JPG", "", -1},  {"Picture.JPG", ";;", -1},     {"a.png", "PNG;png", 0},
        {"png", "longer.png;png", 1},  {"x.tga", "png;jpg", -1}, {"file.tar.gz", ";tar.gz", 0}, {"", "x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).FindSuffixNoCase(c.list), c.index) << c.text << " / " << c.list;
}

TEST(StringSplit, ByteSetFilters)
{
    struct Case
    {
        std::string text;
        std::string set;
        std::string kept;
        std::string removed;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"xxabcxx", "x", "xxxx", "abc", "abc"},
        {"xxx", "x", "xxx", "", ""},
        {"a1b2c3", "0123456789", "123", "abc", "a1b2c"},
        {"", "x", "", "", ""},
        {"abc", "", "", "abc", "abc"},
        {std::string("\0a\0", 3), std::string("\0", 1), std::string("\0\0", 2), "a", "a"},
    };
    for (const Case& c : cases)
    {
        const String s(c.text);
        EXPECT_EQ(s.KeepOnly(c.set).GetStdString(), c.kept);
        EXPECT_EQ(s.RemoveAll(c.set).GetStdString(), c.removed);
        EXPECT_EQ(s.TrimChars(c.set).GetStdString(), c.trimmed);
    }
}

class TokenIteratorTest : public ::testing::Test
{
protected:
    // The message part of every token iterator line logged so far.
    std::vector<std::string> TokenLines() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : m_Log.Containing("TokenIterator - "))
            messages.push_back(line.substr(line.find("TokenIterator - ") + 16));
        return messages;
    }

    testsupport::CapturedLog m_Log{dbCODEWARNING};
};

TEST_F(TokenIteratorTest, WalksTokensAndStaysAtTheEnd)
{
    struct Case
    {
        std::string text;
        std::string separators;
        std::vector<std::string> tokens;
        std::vector<std::string> rests;
    };
    const std::vector<Case> cases = {
        {"  a b", " ", {"a", "b"}, {"a b", "b"}},
        {"/cmd  12\t x ", " \t\r\n", {"/cmd", "12", "x"}, {"/cmd  12\t x ", "12\t x ", "x "}},
        {"   ", " ", {}, {}},
        {"", " ", {}, {}},
        {"abc", "", {"abc"}, {"abc"}},
    };
    for (const Case& c : cases)
    {
        TokenIterator it(c.text, c.separators);
        std::vector<std::string> tokens;
        std::vector<std::string> rests;
        for (; !it.IsAtEnd(); ++it)
        {
            tokens.push_back(*it);
            rests.push_back(it.GetRest().GetStdString());
        }
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(rests, c.rests) << c.text;
        // Past the end it keeps giving empty results.
        ++it;
        EXPECT_EQ(*it, "");
        EXPECT_TRUE(it.GetRest().IsEmpty());
        EXPECT_EQ(it.ToInt(), 0);
        EXPECT_EQ(it.GetPosition(), -1);
    }
}

TEST_F(TokenIteratorTest, KeepsItsOwnCopiesAndConvertsNumbers)
{
    std::string text = "give 42 -7 99999999999 x12 12x";
    TokenIterator it(text, " ");
    text = "changed";
    const TokenIterator before = it++;
    EXPECT_EQ(*before, "give");
    EXPECT_EQ(it.ToInt(), 42);
    EXPECT_EQ((++it).ToInt(), -7);
    EXPECT_EQ((++it).ToInt(), 2147483647); // saturated, not wrapped
    EXPECT_EQ((++it).ToInt(), 0);
    EXPECT_EQ((++it).ToInt(), 12);
    EXPECT_EQ(it.GetRemainder(), String("12x"));
}

TEST_F(TokenIteratorTest, LogsTokensOnlyWhenInfo1IsShown)
{
    TokenIterator it("one", " ");
    dbSetThresholdLevel(dbCODEWARNING);
    EXPECT_EQ(*it, "one");
    EXPECT_TRUE(TokenLines().empty());

    dbSetThresholdLevel(dbINFO0);
    EXPECT_EQ(*it, "one");
    ++it;
    EXPECT_EQ(*it, "");
    EXPECT_EQ(TokenLines(), (std::vector<std::string>{"TokenIterator *(): Token is 'one' \n",
                                                      "TokenIterator *(): Token is empty\n"}));
}
} // namespace
