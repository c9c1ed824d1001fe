#include "EngineCode/CoreLibraries/CoreLocalization/LDBformat.h"

#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/CoreLocalization/Tests/LDBTestFixture.h"
#include "EngineCode/CoreLibraries/CoreLocalization/TextEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
std::string View(const InplaceString& s)
{
    return std::string(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

uint32_t Bit(char c)
{
    return LDBFlagBit(c);
}

TEST(LDBFlagBitTest, LettersDigitsAndOthers)
{
    const struct
    {
        char c;
        uint32_t bit;
    } cases[] = {
        {'a', 1u << 0},  {'A', 1u << 0}, {'z', 1u << 25}, {'Z', 1u << 25}, {'0', 1u << 26},
        {'5', 1u << 31}, {'6', 0},       {'9', 0},        {'[', 1u << 26}, {static_cast<char>(0xC3), 0},
        {' ', 1u << 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LDBFlagBit(c.c), c.bit) << "character " << static_cast<int>(c.c);
}

struct TokenExpectation
{
    int32_t argument;
    std::string source;
    bool selection;
    std::string name;
};

struct TokenCase
{
    std::string text;
    std::vector<TokenExpectation> tokens;
};

TEST(LDBformatTokenizeTest, TokensCoverTheTextInOrder)
{
    const std::vector<TokenCase> cases = {
        {"You have %d new mails", {{0, "You have ", false, ""}, {1, "%d", false, ""}, {0, " new mails", false, ""}}},
        {"#2%s gives #1%d",
         {{0, "", false, ""},
          {2, "#2%s", false, ""},
          {0, " gives ", false, ""},
          {1, "#1%d", false, ""},
          {0, "", false, ""}}},
        {"%d #1{1:item|02345:items}",
         {{0, "", false, ""},
          {1, "%d", false, ""},
          {0, " ", false, ""},
          {1, "#1{1:item|02345:items}", true, ""},
          {0, "", false, ""}}},
        {"Hello {name}", {{0, "Hello ", false, ""}, {-1, "{name}", false, "name"}, {0, "", false, ""}}},
        {"#{m:he|f:she}", {{0, "", false, ""}, {-1, "#{m:he|f:she}", true, ""}, {0, "", false, ""}}},
        {"#who{m:he|f:she}", {{0, "", false, ""}, {-1, "#who{m:he|f:she}", true, "who"}, {0, "", false, ""}}},
        {"100%", {{0, "100", false, ""}, {0, "%", false, ""}}},
        {"%%d", {{0, "", false, ""}, {0, "%", false, ""}, {1, "%d", false, ""}, {0, "", false, ""}}},
        {"&#37;d", {{0, "&#37;d", false, ""}}},
        {"<b>%d</b>",
         {{0, "", false, ""},
          {0, "<b>", false, ""},
          {0, "", false, ""},
          {1, "%d", false, ""},
          {0, "", false, ""},
          {0, "</b>", false, ""},
          {0, "", false, ""}}},
        {"a < b", {{0, "a ", false, ""}, {0, "< b", false, ""}}},
        {"{%x}", {{0, "", false, ""}, {-1, "{%x}", false, "x"}, {0, "", false, ""}}},
        {"%5.2f%ld%lld",
         {{0, "", false, ""},
          {1, "%5.2f", false, ""},
          {0, "", false, ""},
          {2, "%ld", false, ""},
          {0, "", false, ""},
          {3, "%lld", false, ""},
          {0, "", false, ""}}},
        {"%q %5.-2d", {{0, "", false, ""}, {0, "%q ", false, ""}, {0, "%5.-2d", false, ""}}},
        {"#x", {{0, "", false, ""}, {0, "#x", false, ""}}},
        {"", {{0, "", false, ""}}},
    };
    for (const TokenCase& c : cases)
    {
        const LDBformat format(c.text.c_str());
        const auto& tokens = format.GetTokens();
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
        for (size_t i = 0; i < tokens.size(); ++i)
        {
            EXPECT_EQ(tokens[i].m_Argument, c.tokens[i].argument) << c.text << " token " << i;
            EXPECT_EQ(View(tokens[i].m_Source), c.tokens[i].source) << c.text << " token " << i;
            EXPECT_EQ(tokens[i].m_Text.GetStdString(), c.tokens[i].source) << c.text << " token " << i;
            EXPECT_EQ(tokens[i].m_Selection, c.tokens[i].selection) << c.text << " token " << i;
            EXPECT_EQ(View(tokens[i].m_Name), c.tokens[i].name) << c.text << " token " << i;
        }
    }
}

using Fill = std::function<void(LDBformat&)>;

struct FillCase
{
    const char* text;
    std::vector<Fill> fills;
    const char* expected;
};

Fill Int(int32_t v)
{
    return [v](LDBformat& f) { f.AddArg(v); };
}
Fill UInt(uint32_t v)
{
    return [v](LDBformat& f) { f.AddArg(v); };
}
Fill UInt64(uint64_t v)
{
    return [v](LDBformat& f) { f.AddArg(v); };
}
Fill Float(float v)
{
    return [v](LDBformat& f) { f.AddArg(v); };
}
Fill Text(const char* v)
{
    return [v](LDBformat& f) { f.AddArg(v); };
}
Fill Entry(const char* text, uint32_t flags)
{
    return [text, flags](LDBformat& f) { f.AddArg(Ptr<FlagEntry>(ptr_new<StringEntry>(String(text), flags))); };
}
Fill Named(const char* name, const char* text, uint32_t mask)
{
    return [name, text, mask](LDBformat& f) { f.AddNamedArg(String(name), String(text), mask); };
}

// Texts, fills and the built strings. The database has no language here, so numbers select
// the last (default) form; plural forms are checked with a language below.
class LDBformatFillTest : public LDBTest
{
};

TEST_F(LDBformatFillTest, FormatCasesBuildTheExpectedText)
{
    const std::vector<FillCase> cases = {
        {"You have %d new mails", {Int(3)}, "You have 3 new mails"},
        {"100%", {}, "100%"},
        {"%%d", {Int(5)}, "%5"},
        {"&#37;d", {Int(5)}, "&#37;d"},
        {"#2%d and %d", {Int(7), Int(8)}, "8 and 7"},
        {"#2%s gives #1%d", {Int(7), Text("Bob")}, "Bob gives 7"},
        {"%d, %d, again #1%d", {Int(1), Int(2)}, "1, 2, again 1"},
        {"%5.2f", {Float(3.14159f)}, " 3.14"},
        {"%03d", {Int(7)}, "007"},
        {"%x", {Int(255)}, "ff"},
        {"%s", {Int(42)}, "42"},
        {"%s", {Float(1.5f)}, "1.500000"},
        {"%u", {UInt(4294967295u)}, "4294967295"},
        {"%llu", {UInt64(18446744073709551615ull)}, "18446744073709551615"},
        {"[%-4d]", {Text("ab")}, "[ab ]"},
        {"%d", {Int(-12)}, "-12"},
        {"%q", {Int(1)}, "%q"},
        {"%d", {Int(1), Int(2)}, "1"},
        {"a  b", {}, "a b"},
        {"a %s", {Text(" b")}, "a b"},
        {" lead", {}, " lead"},
        {"<b>%d</b>", {Int(4)}, "<b>4</b>"},
        {"a < b", {}, "a < b"},
        {"#1{1:one|many}", {Int(2)}, "#1{1:one|many}"},
        {"#1{1:one|:many}", {Float(1.0f)}, "many"},
        {"%d #1{1:item|:items}", {Int(3)}, "3 items"},
        {"Hello {name}", {Named("name", "Bob", 0)}, "Hello Bob"},
        {"{name} and {name}", {Named("name", "Bob", 0)}, "Bob and Bob"},
        {"Hi {name}", {Named("other", "Bob", 0)}, "Hi {name}"},
        {"#{m:he|f:she} left", {Named("", "", Bit('f'))}, "she left"},
        {"a #{m:he|f:she}", {Named("", "", Bit('m'))}, "a he"},
        {"#who{m:he|f:she|:it}", {Named("who", "", 0)}, "it"},
        {"%s saw #1{m:him|f:her|:it}", {Entry("Anna", Bit('f'))}, "Anna saw her"},
        {"%s saw #1{m:him|f:her|:it}", {Entry("Bo", Bit('m'))}, "Bo saw him"},
        {"%s saw #1{m:him|f:her|:it}", {Text("a rock")}, "a rock saw it"},
        {"%s #1{m:his|f:her}", {Text("<stringentry string=\"Anna\" flags=\"f\" >")}, "Anna her"},
        {"#1{mf:both|m:one}", {Entry("x", Bit('m') | Bit('f'))}, "both"},
        {"#1{m:first|m:second}", {Entry("x", Bit('m'))}, "second"},
        {"%99999999d|", {Int(1)}, "1|"},
        {"%d", {[](LDBformat& f) { f.AddDateArg(5); }}, "time_value<5>"},
    };
    for (const FillCase& c : cases)
    {
        LDBformat format(c.text);
        for (const Fill& fill : c.fills)
            fill(format);
        EXPECT_EQ(format.BuildString().GetStdString(), c.expected) << c.text;
    }
}

TEST_F(LDBformatFillTest, PluralFormsFollowTheLanguageRule)
{
    LanguageEntry language;
    language.m_Code = "xx";
    // Three classes by the remainder of a division, so that every form is reachable.
    language.m_PluralRule = "N % 3";
    UseLanguage(language);
    ASSERT_EQ(LDBGetPluralClass(4), 1);

    const struct
    {
        int32_t number;
        const char* expected;
    } cases[] = {{3, "3 kus"}, {4, "4 kusy"}, {5, "5 kusu"}, {0, "0 kus"}};
    LDBformat format("%d #1{0:kus|1:kusy|2:kusu}");
    for (const auto& c : cases)
    {
        format.ResetArgs();
        format.AddArg(c.number);
        EXPECT_EQ(format.BuildString().GetStdString(), c.expected) << c.number;
    }

    // Unsigned fills accept classes 0 to 4 only; class 5 gives mask 0, the default form.
    language.m_Code = "yy";
    language.m_PluralRule = "5";
    UseLanguage(language);
    LDBformat five("#1{5:five|:other}");
    five.AddArg(int32_t{1});
    EXPECT_EQ(five.BuildString().GetStdString(), "five");
    five.ResetArgs();
    five.AddArg(uint32_t{1});
    EXPECT_EQ(five.BuildString().GetStdString(), "other");
}

TEST(LDBformatTest, FillsAreCumulativeUntilRetokenised)
{
    LDBformat format("%d and %d");
    format.AddArg(1).AddArg(2);
    format.ResetArgs();
    format.AddArg(9);
    EXPECT_EQ(format.BuildString().GetStdString(), "9 and 2");
    // Fills without a token still advance; named fills do not.
    format.AddArg(5).AddArg(6);
    format.AddNamedArg(String("n"), String("x"), 0);
    EXPECT_EQ(format.GetCurrentArg(), 4);
    format.SetText("%d and %d");
    EXPECT_EQ(format.BuildString().GetStdString(), "%d and %d");
}

TEST(LDBformatTest, TagsAndAntiTags)
{
    LDBformat format("{link Click here} and {more}");
    ASSERT_EQ(format.GetTagCount(), 2u);
    ASSERT_EQ(format.GetAntiTagCount(), 3u);
    EXPECT_EQ(View(format.Tag(0)), "Click here");
    EXPECT_EQ(View(format.Tag(1)), "");
    EXPECT_EQ(View(format.AntiTag(0)), "");
    EXPECT_EQ(View(format.AntiTag(1)), " and ");
    EXPECT_EQ(View(format.AntiTag(2)), "");
    EXPECT_EQ(View(format.Tag(2)), "");
    EXPECT_EQ(View(format.AntiTag(7)), "");

    // A group holding a conversion is no plain group: no tag is recorded for it.
    LDBformat notPlain("a {%s} b");
    EXPECT_EQ(notPlain.GetTagCount(), 0u);
    EXPECT_EQ(notPlain.GetAntiTagCount(), 1u);
}

TEST(LDBformatTest, CopiesShowTheFilledValuesAndOwnTheirText)
{
    auto source = std::make_unique<LDBformat>("%d %d");
    source->AddArg(1).AddArg(2);
    LDBformat copy(*source);
    source.reset();
    EXPECT_EQ(copy.BuildString().GetStdString(), "1 2");
    EXPECT_TRUE(copy.OwnsText());

    // A format over someone else's bytes is copied as a view over the same bytes.
    const char bytes[] = "x %d";
    LDBformat inplace;
    inplace.InitInplace(bytes, sizeof(bytes), 4);
    inplace.AddArg(3);
    LDBformat view(inplace);
    EXPECT_FALSE(view.OwnsText());
    EXPECT_EQ(view.GetSource().GetBuffer(), bytes);
    EXPECT_EQ(view.BuildString().GetStdString(), "x 3");

    LDBformat moved(std::move(copy));
    EXPECT_EQ(moved.BuildString().GetStdString(), "1 2");
}
} // namespace
