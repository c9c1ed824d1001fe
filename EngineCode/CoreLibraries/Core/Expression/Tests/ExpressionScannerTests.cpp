// How texts split into tokens: literals, keywords, names, strings and stray characters.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Expression/Tests/ExpressionTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace expressiontest;

namespace
{
struct TokenCase
{
    std::string text;
    Variant expected; // ignored when the parse must fail
    bool parses;
};

Variant Name(const char* name)
{
    return Variant(String((std::string("name:") + name).c_str()));
}

void RunCases(const std::vector<TokenCase>& cases)
{
    const Ptr<ExpressionContext_c> echo = ptr_new<EchoContext>();
    for (const TokenCase& c : cases)
    {
        SCOPED_TRACE("text: " + c.text);
        const Outcome outcome = ParseCapturing(c.text, echo);
        if (!c.parses)
        {
            EXPECT_FALSE(outcome.root);
            EXPECT_EQ(outcome.printed, "syntax error\n");
            continue;
        }
        ASSERT_TRUE(outcome.root);
        EXPECT_EQ(outcome.printed, "");
        EXPECT_EQ(Show(outcome.root->GetValue()), Show(c.expected));
    }
}
} // namespace

class ExpressionScannerTest : public ExpressionTest
{
};

TEST_F(ExpressionScannerTest, NumbersKeywordsAndNames)
{
    RunCases({
        {"007", Variant(int32_t{7}), true},
        {"0x10", Variant(int32_t{16}), true},
        {"0x1f", Variant(int32_t{31}), true},
        {"0xFFFFFFFF", Variant(int32_t{-1}), true},
        {"2147483647", Variant(std::numeric_limits<int32_t>::max()), true},
        // Literals beyond 32 bits keep their low 32 bits.
        {"2147483648", Variant(std::numeric_limits<int32_t>::min()), true},
        {"4294967297", Variant(int32_t{1}), true},
        {"0x123456789", Variant(int32_t{0x23456789}), true},
        {"3.25", Variant(3.25f), true},
        {"0.1", Variant(0.1f), true},
        {"1" + std::string(60, '0') + ".5", Variant(std::numeric_limits<float>::infinity()), true},
        {"0." + std::string(60, '0') + "1", Variant(0.0f), true},
        {"true", Variant(true), true},
        {"yes", Variant(true), true},
        {"false", Variant(false), true},
        {"no", Variant(false), true},
        // Keywords are lower case only, and a longer run is a name.
        {"True", Name("True"), true},
        {"YES", Name("YES"), true},
        {"trueX", Name("trueX"), true},
        {"nope", Name("nope"), true},
        // Runs that are not purely a number are names.
        {"0x", Name("0x"), true},
        {"0X10", Name("0X10"), true},
        {"1e5", Name("1e5"), true},
        {"12ab", Name("12ab"), true},
        {"0x1g", Name("0x1g"), true},
        {"a?b", Name("a?b"), true},
        {"x:y", Name("x:y"), true},
        {"?", Name("?"), true},
        {"stat:gmlevel", Name("stat:gmlevel"), true},
        {"$x_1", Name("$x_1"), true},
        // White space between tokens changes nothing.
        {" \t\n1\n+\t2 ", Variant(int32_t{3}), true},
    });
}

TEST_F(ExpressionScannerTest, StrayCharactersAreSyntaxErrors)
{
    RunCases({
        {"1.", {}, false},
        {".5", {}, false},
        {"3.14f", {}, false},
        {"a ? b : c", {}, false},
        {"a = b", {}, false},
        {"a;b", {}, false},
        {"a,b", {}, false},
        {"#", {}, false},
        {"1\r", {}, false},
        {"1 \xC3\xA9", {}, false},
        {"!", {}, false},
        // A zero byte is a stray character, not the end of the text.
        {std::string("1\0 2", 4), {}, false},
        {std::string("1\0", 2), {}, false},
        {"", {}, false},
        {" \t\n", {}, false},
    });
}

TEST_F(ExpressionScannerTest, StringLiterals)
{
    RunCases({
        {R"("")", Variant(""), true},
        {R"("plain text")", Variant("plain text"), true},
        {R"("\"hi\"")", Variant("\"hi\""), true},
        {R"("a\nb")", Variant("anb"), true},
        {R"("a\\b")", Variant("a\\b"), true},
        {"\"two\nlines\"", Variant("two\nlines"), true},
        // A backslash before a newline gives a space and keeps the newline.
        {"\"a\\\nb\"", Variant("a \nb"), true},
        {R"("1 + 2" + 3)", Variant("1 + 23"), true},
        {R"("a" "b")", {}, false},
        {R"("open)", {}, false},
        {"\"ends in a backslash\\", {}, false},
    });
}

TEST_F(ExpressionScannerTest, LiteralMayHoldAZeroByte)
{
    const Outcome outcome = ParseCapturing(std::string("\"a\0b\"", 5));
    ASSERT_TRUE(outcome.root);
    EXPECT_EQ(outcome.root->GetValue().GetSize(), 4u);
}

TEST_F(ExpressionScannerTest, EveryParseStartsOutsideAString)
{
    EXPECT_FALSE(ParseCapturing(R"("never closed)").root);
    // Were the scanner still inside the string, the quote here would close it.
    const Outcome next = ParseCapturing(R"(1 + "x")");
    ASSERT_TRUE(next.root);
    EXPECT_EQ(Show(next.root->GetValue()), Show(Variant(int32_t{1})));
}

TEST_F(ExpressionScannerTest, LongInputCrossesTheScannerBuffer)
{
    // Far longer than one input buffer, in many tokens and in one long string token.
    std::string sum = "0";
    for (int i = 0; i < 20000; ++i)
        sum += " + 1";
    const Outcome many = ParseCapturing(sum);
    ASSERT_TRUE(many.root);
    EXPECT_EQ(Show(many.root->GetValue()), Show(Variant(int32_t{20000})));

    const std::string body(100000, 'q');
    const Outcome longString = ParseCapturing("\"" + body + "\"");
    ASSERT_TRUE(longString.root);
    EXPECT_EQ(longString.root->GetValue().GetString().GetStdString(), body);
}
