#include "EngineCode/CoreLibraries/Core/String/StringEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(StringEncoding, EncodeHTMLEntitiesReplacesTheSetAndDropsCarriageReturns)
{
    struct Case
    {
        std::string text;
        std::string set;
        bool noEntities;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a<b & c", "<&", false, "a&lt;b &amp; c"},
        {"say \"hi\"", "\"", false, "say &quot;hi&quot;"},
        {"x'y", "'", false, "x&#39;y"},
        {"a\xE2\x80\x94"
         "b",
         "\xE2\x80\x94", false, "a&mdash;b"},
        {"a\xE2\x80\x94"
         "b",
         "&mdash;", false, "a&mdash;b"}, // the set may hold entities
        {"a\xC2\xA0"
         "b",
         "&#160;", false, "a&nbsp;b"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC", false, "&#8364;"},
        {"a\r\nb", "", false, "a\nb"},
        {"a&#13;b", "", false, "ab"}, // a carriage return written as an entity
        {"a&#13;b", "", true, "a&#13;b"},
        {"&amp;", "&", false, "&amp;"},
        {"&amp;", "&", true, "&amp;amp;"},
        {"&#60;", "<", false, "&lt;"},
        {"&lt;x", "x", false, "&lt;&#120;"}, // an entity not in the set stays
        {"", "<", false, ""},
        {"plain", "", false, "plain"},
        {"\xA9\xE2", "<", false, "\xA9\xE2"}, // invalid UTF-8 passes through
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).EncodeHTMLEntities(c.set, c.noEntities).GetStdString(), c.expected) << c.text;
}

TEST(StringEncoding, DecodeHTMLEntitiesTurnsEveryEntityIntoUtf8)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"5 &lt; 6 &amp;&amp; &#8364;1", "5 < 6 && \xE2\x82\xAC"
                                         "1"},
        {"&unknown; & &#;", "&unknown; & &#;"},
        {"&mdash;&nbsp;&quot;&gt;", "\xE2\x80\x94\xC2\xA0\">"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&amp;lt;", "&lt;"}, // one pass only
        {"\xC3\xA4&amp", "\xC3\xA4&amp"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(c.text).DecodeHTMLEntities().GetStdString(), c.expected) << c.text;
}

TEST(StringEncoding, LineBreaksUrlsAndQuotes)
{
    struct Case
    {
        String (*function)(const String&);
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {NewlinesToBreaks, "a\r\nb\nc\rd", "a<br>b<br>c\rd"},
        {NewlinesToBreaks, "\n\n", "<br><br>"},
        {NewlinesToBreaks, "\r\r\n", "\r<br>"},
        {UrlEncode, "a b/\xC3\xA4", "a%20b%2F%C3%A4"},
        {UrlEncode, "-_.~", "%2D%5F%2E%7E"},
        {UrlEncode, "AZaz09", "AZaz09"},
        {UrlEncode, std::string("\0\xFF", 2), "%00%FF"},
        {UrlEncode, "", ""},
        {DoubleSingleQuotes, "it's 'x'", "it''s ''x''"},
        {DoubleSingleQuotes, "''", "''''"},
        {DoubleSingleQuotes, "none", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.function(String(c.text)).GetStdString(), c.expected) << c.text;
}
} // namespace
