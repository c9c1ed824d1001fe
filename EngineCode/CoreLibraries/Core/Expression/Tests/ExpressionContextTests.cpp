// Name resolution: registered contexts in order, then the constant table, else a void constant.

#include "EngineCode/CoreLibraries/Core/CodeNameEnum/CodeNameEnum.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Expression/Tests/ExpressionTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/TestSupport/CapturedLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace expressiontest;

namespace
{
Variant EvaluateOrFail(const char* text, const Ptr<ExpressionContext_c>& context = nullptr)
{
    Variant result;
    EXPECT_TRUE(ExpressionParser::Evaluate(text, &result, context)) << text;
    return result;
}
} // namespace

class ExpressionContextTest : public ExpressionTest
{
};

TEST_F(ExpressionContextTest, FirstRegisteredContextThatKnowsTheNameWins)
{
    const Ptr<LeafContext> first = ptr_new<LeafContext>();
    const Ptr<LeafContext> second = ptr_new<LeafContext>();
    const Ptr<LeafContext> perParse = ptr_new<LeafContext>();
    first->Add("shared", Variant(int32_t{1}));
    second->Add("shared", Variant(int32_t{2}));
    second->Add("Only2", Variant(int32_t{20}));
    perParse->Add("shared", Variant(int32_t{3}));
    perParse->Add("own", Variant(int32_t{30}));
    ExpressionParser::AddContext(first);
    ExpressionParser::AddContext(second);

    EXPECT_EQ(EvaluateOrFail("shared", perParse).GetInt32(), 1);
    EXPECT_EQ(EvaluateOrFail("Only2", perParse).GetInt32(), 20);
    EXPECT_EQ(EvaluateOrFail("own", perParse).GetInt32(), 30);
    // Contexts see the name exactly as written.
    EXPECT_TRUE(EvaluateOrFail("only2", perParse).IsVoid());
    EXPECT_EQ(first->m_Asked, (std::vector<std::string>{"shared", "Only2", "own", "only2"}));
    EXPECT_EQ(second->m_Asked, (std::vector<std::string>{"Only2", "own", "only2"}));
    EXPECT_EQ(perParse->m_Asked, (std::vector<std::string>{"own", "only2"}));
}

TEST_F(ExpressionContextTest, ConstantsIgnoreCaseAndAreCopiedAtParseTime)
{
    ExpressionParser::SetConstant("AM_CATEGORY_PERKS", Variant(int32_t{1}));
    for (const char* spelling : {"am_category_perks", "AM_CATEGORY_PERKS", "Am_Category_Perks"})
        EXPECT_EQ(EvaluateOrFail(spelling).GetInt32(), 1) << spelling;

    ExpressionParser::SetConstant("ctxTestN", Variant(int32_t{4}));
    const Ptr<EParserNode_c> before = ExpressionParser::Parse("ctxtestn * 10");
    ASSERT_TRUE(before);
    ExpressionParser::SetConstant("CTXTESTN", Variant(int32_t{5}));
    EXPECT_EQ(before->GetValue().GetInt32(), 40);
    EXPECT_EQ(EvaluateOrFail("ctxTestN * 10").GetInt32(), 50);

    // A context that knows the name comes before the table.
    const Ptr<LeafContext> context = ptr_new<LeafContext>();
    context->Add("ctxTestN", Variant("from context"));
    EXPECT_EQ(EvaluateOrFail("ctxTestN", context).GetString().GetStdString(), "from context");
}

TEST_F(ExpressionContextTest, EveryOccurrenceOfAConstantIsItsOwnNode)
{
    ExpressionParser::SetConstant("ctxTestTwice", Variant(int32_t{2}));
    const Ptr<EParserNode_c> root = ExpressionParser::Parse("ctxTestTwice + ctxTestTwice");
    ASSERT_TRUE(root);
    const auto* sum = dynamic_cast<EPDualOperator_c*>(root.Get());
    ASSERT_NE(sum, nullptr);
    EXPECT_NE(sum->GetLeft().Get(), sum->GetRight().Get());
    EXPECT_EQ(root->GetValue().GetInt32(), 4);
}

TEST_F(ExpressionContextTest, UnknownNameBecomesVoidAndIsLogged)
{
    auto log = std::make_unique<testsupport::CapturedLog>();
    // Distinct names: the log folds identical consecutive lines into a repeat count.
    const Variant sum = EvaluateOrFail("ctxTestMissing1 + 1");
    const Variant greater = EvaluateOrFail("ctxTestMissing2 > 5");
    const Variant less = EvaluateOrFail("ctxTestMissing3 < 5");
    const std::vector<std::string> lines = log->Lines();
    log.reset();

    EXPECT_TRUE(sum.IsVoid());
    EXPECT_TRUE(greater.GetBool());
    EXPECT_FALSE(less.GetBool());
    for (const char* name : {"ctxTestMissing1", "ctxTestMissing2", "ctxTestMissing3"})
    {
        size_t logged = 0;
        for (const std::string& line : lines)
        {
            if (line.find(std::string("Unknown variable ") + name + "\n") != std::string::npos)
                ++logged;
        }
        EXPECT_EQ(logged, 1u) << name;
    }
}

TEST_F(ExpressionContextTest, RemoveTakesOutOneEntryOfThatObject)
{
    const Ptr<LeafContext> twice = ptr_new<LeafContext>();
    const Ptr<LeafContext> other = ptr_new<LeafContext>();
    ExpressionParser::AddContext(twice);
    ExpressionParser::AddContext(other);
    ExpressionParser::AddContext(twice);

    ExpressionParser::RemoveContext(twice.Get());
    ASSERT_EQ(ExpressionParser::GetContexts().size(), 2u);
    EXPECT_EQ(ExpressionParser::GetContexts()[0].Get(), other.Get());
    EXPECT_EQ(ExpressionParser::GetContexts()[1].Get(), twice.Get());

    const Ptr<LeafContext> never = ptr_new<LeafContext>();
    ExpressionParser::RemoveContext(never.Get());
    ExpressionParser::RemoveContext(nullptr);
    EXPECT_EQ(ExpressionParser::GetContexts().size(), 2u);
}

namespace
{
// Removes itself from the list when it dies.
class SelfRemovingContext : public ExpressionContext_c
{
public:
    ~SelfRemovingContext() override { ExpressionParser::RemoveContext(this); }
    Ptr<EParserNode_c> Resolve(const char*) override { return nullptr; }
};
} // namespace

TEST_F(ExpressionContextTest, ContextReleasedByTheListMayUseTheList)
{
    const Ptr<LeafContext> other = ptr_new<LeafContext>();
    ExpressionParser::AddContext(other);
    ExpressionParser::AddContext(ptr_new<SelfRemovingContext>());
    ExpressionParser::RemoveContext(ExpressionParser::GetContexts()[1].Get());
    ASSERT_EQ(ExpressionParser::GetContexts().size(), 1u);
    EXPECT_EQ(ExpressionParser::GetContexts()[0].Get(), other.Get());
}

TEST_F(ExpressionContextTest, EmptyListEntryIsSkipped)
{
    ExpressionParser::AddContext(nullptr);
    ExpressionParser::SetConstant("ctxTestAfterNull", Variant(int32_t{8}));
    EXPECT_EQ(EvaluateOrFail("ctxTestAfterNull").GetInt32(), 8);
}
