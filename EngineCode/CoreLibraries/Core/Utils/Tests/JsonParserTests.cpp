#include "EngineCode/CoreLibraries/Core/Utils/JsonParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Json::JsonValue;

// The written form shows the tree's shape and every value's kind (an integer writes without
// decimals, a double with six, an unsigned number beyond the signed range as itself).
struct AcceptCase
{
    std::string text;
    std::string written;
};

TEST(JsonParserTest, AcceptedTextsGiveTheExpectedTree)
{
    const std::vector<AcceptCase> cases = {
        {R"({"a":1,"b":[true,null]})", R"({"a":1, "b":[true, null]})"},
        {"{ }", "{}"},
        {"[ ]", "[]"},
        {"{}", "{}"},
        {"[]", "[]"},
        {" \t\r\n\v\f{ \"a\" :\n1 , \"b\" : [ 2 , 3 ] }", R"({"a":1, "b":[2, 3]})"},
        {R"([1, [2, {"x" : [ ]}], {}])", R"([1, [2, {"x":[]}], {}])"},
        {R"({"k":1,"k":2})", R"({"k":2})"},
        {R"({"b":1,"B":2,"a":3})", R"({"B":2, "a":3, "b":1})"},
        {"TRUE", "true"},
        {"False", "false"},
        {"NULL", "null"},
        {"[tRuE,fAlSe,nUlL]", "[true, false, null]"},
        {"1.5", "1.500000"},
        {"2e3", "2000.000000"},
        {"1E+2", "100.000000"},
        {"-12.5e-1", "-1.250000"},
        {"0.000001", "0.000001"},
        {"0123", "0"},
        {"-0", "0"},
        {"  42  trailing", "42"},
        {"[1]]", "[1]"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616.000000"},
        {"-9223372036854775809", "-9223372036854775808.000000"},
        {"1e999", "null"},
        {R"("")", R"("")"},
        {R"("plain")", R"("plain")"},
        {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        {R"("\u0041\u00e9\u00E9")", "\"A\xC3\xA9\xC3\xA9\""},
        {R"("\u65e5")", "\"\xE6\x97\xA5\""},
        {R"("\u0001\u001F")", R"("\u0001\u001f")"},
        {R"("a\u0000b")", R"("a\u0000b")"},
        {"\"raw \xC3\xA9 \xF0\x9F\x98\x80\"", "\"raw \xC3\xA9 \xF0\x9F\x98\x80\""},
        {R"("a&amp;b")", R"("a&b")"},
        {R"(["&quot;"])", R"(["\""])"},       // an entity inside a string never closes it
        {R"(["&#34;]"])", R"(["\"]"])"},      // nor does it change the structure
        {R"({"&lt;k&gt;":1})", R"({"<k>":1})"}, // keys are strings too
        {"\"\xEF\xBF\xBD\"", "\"\xEF\xBF\xBD\""},  // a written U+FFFD is valid text
        {R"(["a & b"])", R"(["a & b"])"},
    };
    for (const AcceptCase& c : cases)
    {
        const Ptr<JsonValue> root = Json::Parse(String(c.text));
        ASSERT_TRUE(root) << c.text;
        EXPECT_EQ(root->ToString(), c.written) << c.text;
    }
}

TEST(JsonParserTest, SurrogateEscapesCombineOrBecomeReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string grinning = "\xF0\x9F\x98\x80"; // U+1F600
    const std::vector<AcceptCase> cases = {
        {R"("\ud83d\ude00")", "\"" + grinning + "\""},
        {R"("\uD83D\uDE00")", "\"" + grinning + "\""},
        {R"("\udbff\udfff")", "\"\xF4\x8F\xBF\xBF\""},
        {R"("\ud800")", "\"" + replacement + "\""},
        {R"("\udc00x")", "\"" + replacement + "x\""},
        {R"("\ud800\u0041")", "\"" + replacement + "A\""},
        {R"("\ud800\n")", "\"" + replacement + "\\n\""},
        {R"("\ud800\ud800\udc00")", "\"" + replacement + "\xF0\x90\x80\x80\""},
        {R"("\ude00\ud83d")", "\"" + replacement + replacement + "\""},
    };
    for (const AcceptCase& c : cases)
    {
        const Ptr<JsonValue> root = Json::Parse(String(c.text));
        ASSERT_TRUE(root) << c.text;
        EXPECT_EQ(root->ToString(), c.written) << c.text;
    }
}

TEST(JsonParserTest, SyntaxErrorsGiveAnEmptyResult)
{
    const std::vector<std::string> texts = {
        "",
        "   ",
        "x",
        "[1,]",
        "[1 2]",
        "[,1]",
        R"({"a":1,})",
        R"({"a":1 "b":2})",
        R"({"a" 1})",
        R"({"a":})",
        "{1:2}",
        "{,}",
        "[{]",
        "[",
        "{",
        R"({"a":1)",
        "-",
        "-x",
        "-.5",
        "1.",
        "1.e5",
        "1e",
        "1e+",
        R"("\q")",
        R"("abc)",
        R"("abc\)",
        R"("\u12")",
        R"("\u12G4")",
        R"("\ud800\u12")",
        R"(["a" "b"])",
        "[tru]",
        R"({"a":nul})",
        "&quot;unterminated",
        "&quot;x&quot;", // entities are text, never quotes
        "[&quot;a&quot;,1]",
        "&#91;1&#93;",
        "1 \xFF",        // the ignored tail is still part of a text that must be UTF-8
    };
    for (const std::string& text : texts)
        EXPECT_FALSE(Json::Parse(String(text))) << "'" << text << "'";
}

// A step that finds no value of its kind consumes nothing and leaves the flag clear; a step that
// finds a broken one sets the flag.
TEST(JsonParserTest, StepsReportNoValueErrorAndConsumedLength)
{
    using Step = Ptr<JsonValue> (*)(Json::TextIterator&, const Json::TextIterator&, bool&);
    const Step value = [](Json::TextIterator& it, const Json::TextIterator& end, bool& error)
    { return Json::ParseValue(it, end, error); };
    const Step object = [](Json::TextIterator& it, const Json::TextIterator& end, bool& error)
    { return Json::ParseObject(it, end, error); };
    const Step array = [](Json::TextIterator& it, const Json::TextIterator& end, bool& error)
    { return Json::ParseArray(it, end, error); };
    struct Case
    {
        const char* name;
        Step step;
        std::string text;
        bool gives;
        bool error;
        int32_t position; // behind the value, or on the byte of the error
    };
    const std::vector<Case> cases = {
        {"number: none", Json::ParseNumber, "x1", false, false, 0},
        {"number: sign alone", Json::ParseNumber, "-x", false, true, 1},
        {"number: no fraction digit", Json::ParseNumber, "1.e", false, true, 2},
        {"number: stops at a letter", Json::ParseNumber, "12ab", true, false, 2},
        {"number: leading zero ends it", Json::ParseNumber, "0123", true, false, 1},
        {"number: exponent", Json::ParseNumber, "1e5,", true, false, 3},
        {"number: at the end of text", Json::ParseNumber, "7", true, false, 1},
        {"bool: short text", Json::ParseBool, "tru", false, false, 0},
        {"bool: false", Json::ParseBool, "falsehood", true, false, 5},
        {"null: match", Json::ParseNull, "nullx", true, false, 4},
        {"null: none", Json::ParseNull, "nil", false, false, 0},
        {"string: none", Json::ParseString, "abc", false, false, 0},
        {"string: unterminated", Json::ParseString, "\"abc", false, true, 4},
        {"string: unknown escape", Json::ParseString, "\"ab\\q\"", false, true, 3},
        {"string: consumed", Json::ParseString, "\"a\\\"\"tail", true, false, 5},
        {"string: entity quotes are no string", Json::ParseString, "&quot;a&quot;!", false, false, 0},
        {"array: error inside", array, "[1, [2, x]]", false, true, 8},
        {"object: none", object, "[1]", false, false, 0},
        {"array: none", array, "{}", false, false, 0},
        {"array: consumed", array, "[1, 2] ", true, false, 6},
        {"value: only white space", value, "  ", false, false, 2},
        {"value: no value", value, "  x", false, false, 2},
    };
    for (const Case& c : cases)
    {
        const String text(c.text);
        Json::TextIterator it = text.begin();
        const Json::TextIterator end = text.end();
        bool error = false;
        const Ptr<JsonValue> result = c.step(it, end, error);
        EXPECT_EQ(static_cast<bool>(result), c.gives) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(it.GetPosition(), c.position) << c.name;
    }
}

// JSON text is UTF-8: every malformed sequence is a syntax error at its first byte.
TEST(JsonParserTest, MalformedUtf8IsASyntaxErrorAtItsPosition)
{
    struct Case
    {
        std::string text;
        int32_t position;
    };
    const std::vector<Case> cases = {
        {"[\"\xF0\",\"\",\"b\"]", 2},       // a lead byte that would swallow the closing quote
        {"[\"\xFF\xFE\xC0\x80 ok\"]", 2},   // bytes that never begin a sequence
        {"\"a\xC0\xAF\"", 2},               // overlong "/"
        {"\"\xE0\x80\xAF\"", 1},            // overlong in three bytes
        {"\"\xED\xA0\x80\"", 1},            // surrogate
        {"\"ok\xF4\x90\x80\x80\"", 3},      // above U+10FFFF
        {"\"\xE2\x82\"", 1},                // cut short by the quote
        {"{\"k\":\"\x81\"}", 6},            // stray continuation byte in a member
        {"{\"\xC3\x28\":1}", 2},            // in a key
    };
    for (const Case& c : cases)
    {
        const String text(c.text);
        Json::TextIterator it = text.begin();
        bool error = false;
        EXPECT_FALSE(Json::ParseValue(it, text.end(), error)) << c.text;
        EXPECT_TRUE(error) << c.text;
        EXPECT_EQ(it.GetPosition(), c.position) << c.text;
        EXPECT_FALSE(Json::Parse(text)) << c.text;
    }
}

// An entity in a string value is decoded once, after the string is read.
TEST(JsonParserTest, EntitiesInStringsAreDecodedOnce)
{
    struct Case
    {
        std::string text;
        std::string value;
    };
    const std::vector<Case> cases = {
        {R"("a &amp;quot; b")", "a &quot; b"},
        {R"("&quot;x&quot;")", "\"x\""},
        {R"("&lt;\u0026amp;&gt;")", "<&amp;>"}, // an escape makes no entity
        {R"("&#8212;&mdash;&nbsp")", "\xE2\x80\x94\xE2\x80\x94&nbsp"},
        {R"("&#1114112;&#55296;")", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // no UTF-8 form: U+FFFD
        {R"("&#0;&AMP;")", "&#0;&AMP;"},
    };
    for (const Case& c : cases)
    {
        const Ptr<JsonValue> root = Json::Parse(String(c.text));
        String value;
        ASSERT_TRUE(Json::GetString(root, value)) << c.text;
        EXPECT_EQ(value.GetStdString(), c.value) << c.text;
    }
}

TEST(JsonParserTest, ParsedNumbersKeepTheirKind)
{
    struct Case
    {
        const char* text;
        bool isFloat;
        bool isUnsigned;
    };
    const std::vector<Case> cases = {
        {"1", false, false},
        {"-1", false, false},
        {"1.0", true, false},
        {"1e0", true, false},
        {"9223372036854775808", false, true},
        {"99999999999999999999", true, false},
    };
    for (const Case& c : cases)
    {
        const Ptr<JsonValue> root = Json::Parse(String(c.text));
        ASSERT_TRUE(root) << c.text;
        ASSERT_EQ(root->GetType(), Json::e_Number) << c.text;
        const auto* number = static_cast<const Json::JsonNumber*>(root.Get());
        EXPECT_EQ(number->IsFloat(), c.isFloat) << c.text;
        EXPECT_EQ(number->IsUnsigned(), c.isUnsigned) << c.text;
    }
}

// ---- Nesting limit -----------------------------------------------------------------------------

std::string Nested(const std::string& open, const std::string& close, uint32_t depth, const std::string& inner)
{
    std::string text;
    for (uint32_t i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (uint32_t i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(JsonParserTest, NestingStopsAtTheLimitWithoutExhaustingTheStack)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool accepted;
    };
    const uint32_t limit = Json::MaxParseDepth;
    const std::vector<Case> cases = {
        {"arrays at the limit", Nested("[", "]", limit, "1"), true},
        {"arrays past the limit", Nested("[", "]", limit + 1, "1"), false},
        {"objects at the limit", Nested("{\"a\":", "}", limit, "1"), true},
        {"objects past the limit", Nested("{\"a\":", "}", limit + 1, "1"), false},
        {"mixed at the limit", Nested("[{\"a\":", "}]", limit / 2, "0"), true},
        {"mixed past the limit", Nested("[{\"a\":", "}]", limit / 2, "[]"), false},
        {"very deep, closed", Nested("[", "]", 200000, ""), false},
        {"very deep, unclosed", std::string(200000, '['), false},
        {"very deep objects, unclosed", Nested("{\"a\":", "", 100000, ""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<bool>(Json::Parse(String(c.text))), c.accepted) << c.name;

    // The deepest accepted tree writes back to the same text.
    const std::string deepest = Nested("[", "]", limit, "1");
    EXPECT_EQ(Json::Parse(String(deepest))->ToString(), deepest);
}
} // namespace
