// Grammar, precedence, failures and the parse driver's entry points.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Expression/Tests/ExpressionTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace expressiontest;

class ExpressionParserTest : public ExpressionTest
{
};

TEST_F(ExpressionParserTest, OperatorsBindByTheirLevels)
{
    struct Case
    {
        const char* text;
        Variant expected;
    };
    const std::vector<Case> cases = {
        {"1 + 2 * 3", Variant(int32_t{7})},
        {"(1 + 2) * 3", Variant(int32_t{9})},
        {"2 ^ 3 ^ 2", Variant(512.0)},
        {"8 - 2 - 1", Variant(int32_t{5})},
        {"6 / 4 * 2", Variant(int32_t{2})},
        // "&&" and "||" share one level.
        {"1 || 0 && 0", Variant(false)},
        {"0 && 0 || 1", Variant(true)},
        // Bitwise operators bind tighter than comparison and arithmetic.
        {"1 == 1 & 0", Variant(false)},
        {"1 + 3 & 2", Variant(int32_t{3})},
        {"2 * 3 | 4", Variant(int32_t{14})},
        {"1 | 2 & 3", Variant(int32_t{3})},
        // Shifts bind tighter than "&", "*" and "+".
        {"1 + 1 << 2", Variant(int32_t{5})},
        {"3 * 1 << 2", Variant(int32_t{12})},
        {"7 & 1 << 2", Variant(int32_t{4})},
        // Comparisons are left-associative on one level.
        {"2 < 3 == 1", Variant(true)},
        {"3 > 2 > 1", Variant(false)},
        // Prefix operators bind tighter than binary ones except "^".
        {"-2 * 3", Variant(int32_t{-6})},
        {"-2 ^ 2", Variant(-4.0)},
        {"!0 ^ 2", Variant(true)},
        {"- - 3", Variant(int32_t{3})},
        {"~ ! 0", Variant(false)},
        {"~5", Variant(int32_t{-6})},
        {"-1 << 1", Variant(int32_t{-2})},
        // The conditional binds tightest: one operand before "/?" and one after "/:".
        {"1 /? 2 /: 3", Variant(int32_t{2})},
        {"0 /? 2 /: 3 + 10", Variant(int32_t{13})},
        {"10 + 1 /? 2 /: 3", Variant(int32_t{12})},
        {"10 + 0 /? 2 /: 3", Variant(int32_t{13})},
        {"-1 /? 2 /: 3", Variant(int32_t{-2})},
        {"1 /? 0 /? 3 /: 4 /: 5", Variant(int32_t{4})},
        {"1 /? 2 + 5 /: 3", Variant(int32_t{7})},
        {"(1 /? 2 /: 3) /? 4 /: 5", Variant(int32_t{4})},
        {"1 /? 2 /: (0 /? 4 /: 5)", Variant(int32_t{2})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Variant result;
        ASSERT_TRUE(ExpressionParser::Evaluate(c.text, &result));
        EXPECT_EQ(Show(result), Show(c.expected));
    }
}

TEST_F(ExpressionParserTest, NodesApplyTheValueRules)
{
    struct Case
    {
        const char* text;
        Variant expected;
    };
    const std::vector<Case> cases = {
        {"7 / 2", Variant(int32_t{3})},
        {"-7 % 2", Variant(int32_t{-1})},
        {"1 + 2.5", Variant(int32_t{3})},
        {"2.5 + 1", Variant(3.5f)},
        {R"("ab" + 1)", Variant("ab1")},
        {R"(1 + "ab")", Variant(int32_t{1})},
        {"true + true", Variant(int32_t{2})},
        {"1 << 33", Variant(int32_t{2})},
        {R"("12" & 4)", Variant(int32_t{4})},
        {"2 ^ 0.5 > 1.41", Variant(true)},
        {"1 == 1.0", Variant(true)},
        {"3 != 3", Variant(false)},
        {R"("abc" < "abd")", Variant(true)},
        {R"("b" > 10)", Variant(true)},
        {R"(!"")", Variant(true)},
        {"yes && 2", Variant(true)},
        {"0 || no", Variant(false)},
        {"1 >= 1", Variant(true)},
        {"1 <= 0", Variant(false)},
        // Division by zero and unsupported combinations give void rather than failing.
        {"7 / 0", Variant()},
        {"7 % 0", Variant()},
        {"(-2147483647 - 1) / -1", Variant()},
        {"5.0 % 2", Variant()},
        {R"(-"abc")", Variant()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Variant result;
        ASSERT_TRUE(ExpressionParser::Evaluate(c.text, &result));
        EXPECT_EQ(Show(result), Show(c.expected));
    }
}

TEST_F(ExpressionParserTest, InvalidTextsPrintOneSyntaxError)
{
    for (const char* text :
         {"", "1 +", "(1", "1 2", ")", "1 /? 2 /: 3 /? 4 /: 5", "1 /? 2", "1 /: 2", "()", "+1", "1 + * 2", "(1))"})
    {
        SCOPED_TRACE(text);
        const Outcome outcome = ParseCapturing(text);
        EXPECT_FALSE(outcome.root);
        EXPECT_EQ(outcome.printed, "syntax error\n");
    }
}

TEST_F(ExpressionParserTest, NestingIsBoundedByTheFixedStacks)
{
    struct Case
    {
        int opening;
        bool closed; // a value inside and as many closing parentheses
        const char* printed;
    };
    const std::vector<Case> cases = {
        {196, true, ""},
        {197, true, "memory exhausted\n"},
        {198, false, "syntax error\n"},
        {199, false, "memory exhausted\n"},
        {5000, true, "memory exhausted\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opening);
        std::string text(static_cast<size_t>(c.opening), '(');
        if (c.closed)
            text += "42" + std::string(static_cast<size_t>(c.opening), ')');
        const Outcome outcome = ParseCapturing(text);
        EXPECT_EQ(outcome.printed, c.printed);
        EXPECT_EQ(static_cast<bool>(outcome.root), c.printed[0] == '\0');
        if (outcome.root)
        {
            EXPECT_EQ(outcome.root->GetValue().GetInt32(), 42);
        }
    }
    // Prefix operators and right-associative powers nest on the same stacks.
    EXPECT_EQ(ParseCapturing(std::string(400, '-') + "1").printed, "memory exhausted\n");
    std::string powers = "2";
    for (int i = 0; i < 150; ++i)
        powers += "^1";
    EXPECT_EQ(ParseCapturing(powers).printed, "memory exhausted\n");
}

TEST_F(ExpressionParserTest, LongLeftChainsParseAndFree)
{
    // Left-associative chains do not deepen the stacks but build a tree as deep as the text is
    // long; releasing it must not exhaust the call stack.
    std::string text = "1";
    for (int i = 0; i < 200000; ++i)
        text += "+1";
    Variant result;
    ASSERT_TRUE(ExpressionParser::Evaluate(String(text.c_str()), &result));
    EXPECT_EQ(result.GetInt32(), 200001);
}

TEST_F(ExpressionParserTest, EvaluateReportsWithoutAResultAndKeepsItOnFailure)
{
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ExpressionParser::Evaluate("1 + 1", nullptr));
    EXPECT_FALSE(ExpressionParser::Evaluate("1 +", nullptr));
    Variant kept(int32_t{99});
    EXPECT_FALSE(ExpressionParser::Evaluate("(", &kept));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "syntax error\nsyntax error\n");
    EXPECT_EQ(Show(kept), Show(Variant(int32_t{99})));
}

TEST_F(ExpressionParserTest, FailedParseLeavesNoTreeSubscribed)
{
    const Ptr<LeafContext> context = ptr_new<LeafContext>();
    const Ptr<EPConstantNode_c> leaf = context->Add("leaf", Variant(int32_t{1}));
    EXPECT_FALSE(ParseCapturing("leaf + 1 +", context).root);
    EXPECT_FALSE(leaf->GetParent());
    // Evaluate releases its tree: the leaf is no longer anybody's operand.
    ASSERT_TRUE(ExpressionParser::Evaluate("leaf * 2", nullptr, context));
    EXPECT_FALSE(leaf->GetParent());
}

TEST_F(ExpressionParserTest, ParseContextIsListedOnlyDuringItsParse)
{
    const Ptr<LeafContext> context = ptr_new<LeafContext>();
    context->Add("answer", Variant(int32_t{42}));
    Variant result;
    ASSERT_TRUE(ExpressionParser::Evaluate("answer", &result, context));
    EXPECT_EQ(result.GetInt32(), 42);
    EXPECT_TRUE(ExpressionParser::GetContexts().empty());

    ASSERT_TRUE(ExpressionParser::Evaluate("answer", &result));
    EXPECT_TRUE(result.IsVoid());
    EXPECT_EQ(context->m_Asked, std::vector<std::string>{"answer"});
}

namespace
{
// Resolves every name by parsing another text, as a context that maps names to formulas would.
class FormulaContext : public ExpressionContext_c
{
public:
    Ptr<EParserNode_c> Resolve(const char* name) override
    {
        if (std::string(name) != "double_ten")
            return nullptr;
        return ExpressionParser::Parse("(2 * 10) /? 20 /: 0 + \"unused\"");
    }
};
} // namespace

TEST_F(ExpressionParserTest, ParseInsideANameLookupLeavesTheOuterParseIntact)
{
    Variant result;
    // The outer text is long enough that the outer scanner has input pending when the inner
    // parse runs.
    ASSERT_TRUE(ExpressionParser::Evaluate("1 + double_ten + 100 + \"!\"", &result, ptr_new<FormulaContext>()));
    EXPECT_EQ(Show(result), Show(Variant(int32_t{121})));
}

TEST_F(ExpressionParserTest, ScannerCanBeReleasedAndRebuilt)
{
    ExpressionParser::ReleaseScannerValue();
    ExpressionParser::ReleaseScannerValue();
    Variant result;
    ASSERT_TRUE(ExpressionParser::Evaluate("\"still\" + 1", &result));
    EXPECT_EQ(result.GetString().GetStdString(), "still1");
    ExpressionParser::ReleaseScannerValue();
    ASSERT_TRUE(ExpressionParser::Evaluate("2 * 2", &result));
    EXPECT_EQ(result.GetInt32(), 4);
}
