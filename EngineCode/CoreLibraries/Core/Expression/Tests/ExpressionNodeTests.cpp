// Incremental updates: values pushed up one chain of parents, stopping at the first unchanged node.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Expression/Tests/ExpressionTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace expressiontest;

namespace
{
// A root that counts how often its child reported a change.
class CountingParent : public EParserNode_c
{
public:
    void Update() override { ++m_Updates; }
    int m_Updates = 0;
};

struct Tree
{
    Ptr<LeafContext> context = ptr_new<LeafContext>();
    Ptr<EParserNode_c> root;
    Ptr<CountingParent> spy = ptr_new<CountingParent>();

    void Build(const char* text)
    {
        root = ExpressionParser::Parse(text, context);
        ASSERT_TRUE(root);
        root->SetParent(spy);
    }
    EPConstantNode_c& Leaf(const char* name) { return *context->m_Leaves.at(name); }
};
} // namespace

class ExpressionNodeTest : public ExpressionTest
{
};

TEST_F(ExpressionNodeTest, OperatorsComputeWhenBuilt)
{
    const Ptr<EParserNode_c> sum = ptr_new<EPOperatorAdd_c>(ptr_new<EPConstantNode_c>(Variant(int32_t{1})),
                                                            ptr_new<EPConstantNode_c>(Variant(int32_t{2})));
    EXPECT_EQ(Show(sum->GetValue()), Show(Variant(int32_t{3})));
    const Ptr<EParserNode_c> constant = ptr_new<EPConstantNode_c>(Variant("fixed"));
    constant->Update();
    EXPECT_EQ(Show(constant->GetValue()), Show(Variant("fixed")));
}

TEST_F(ExpressionNodeTest, ChangesTravelUpUntilAValueStaysTheSame)
{
    struct Step
    {
        const char* leaf;
        Variant value;
        Variant rootValue;
        int spyUpdates; // after this step, counted from the start
    };
    struct Case
    {
        const char* text;
        std::vector<std::pair<const char*, Variant>> leaves;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a + 1",
         {{"a", Variant(int32_t{1})}},
         {{"a", Variant(int32_t{5}), Variant(int32_t{6}), 1}, {"a", Variant(int32_t{5}), Variant(int32_t{6}), 1}}},
        // A comparison that keeps its result stops the walk.
        {"a > 3",
         {{"a", Variant(int32_t{5})}},
         {{"a", Variant(int32_t{7}), Variant(true), 0}, {"a", Variant(int32_t{1}), Variant(false), 1}}},
        // The conditional follows its condition; a change of the unused branch stops there.
        {"c /? b /: d",
         {{"c", Variant(true)}, {"b", Variant(int32_t{1})}, {"d", Variant(int32_t{2})}},
         {{"c", Variant(false), Variant(int32_t{2}), 1},
          {"b", Variant(int32_t{10}), Variant(int32_t{2}), 1},
          {"d", Variant(int32_t{20}), Variant(int32_t{20}), 2},
          {"c", Variant(true), Variant(int32_t{10}), 3}}},
        // One change reaches the root through a deep chain.
        {"-((!(a * 2 == 4)) /? 1 /: 0)",
         {{"a", Variant(int32_t{2})}},
         {{"a", Variant(int32_t{3}), Variant(int32_t{-1}), 1}, {"a", Variant(int32_t{9}), Variant(int32_t{-1}), 1}}},
        // Equal values of another kind count as unchanged.
        {"a", {{"a", Variant(int32_t{3})}}, {{"a", Variant(3.0), Variant(int32_t{3}), 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Tree tree;
        for (const auto& [name, value] : c.leaves)
            tree.context->Add(name, value);
        tree.Build(c.text);
        for (const Step& step : c.steps)
        {
            tree.Leaf(step.leaf).SetValue(step.value);
            EXPECT_EQ(Show(tree.root->GetValue()), Show(step.rootValue));
            EXPECT_EQ(tree.spy->m_Updates, step.spyUpdates);
        }
    }
}

TEST_F(ExpressionNodeTest, LeafOutlivingItsTreeNotifiesNobody)
{
    Tree tree;
    const Ptr<EPConstantNode_c> leaf = tree.context->Add("a", Variant(int32_t{1}));
    tree.Build("a + 1");
    tree.root = nullptr;
    EXPECT_FALSE(leaf->GetParent());
    leaf->SetValue(Variant(int32_t{2}));
    EXPECT_EQ(tree.spy->m_Updates, 0);
}

TEST_F(ExpressionNodeTest, SharedOperandNotifiesOnlyItsLastParent)
{
    const Ptr<EPConstantNode_c> leaf = ptr_new<EPConstantNode_c>(Variant(int32_t{1}));
    const Ptr<EPConstantNode_c> one = ptr_new<EPConstantNode_c>(Variant(int32_t{1}));
    const Ptr<EParserNode_c> first = ptr_new<EPOperatorAdd_c>(leaf, one);
    const Ptr<EParserNode_c> second = ptr_new<EPOperatorMul_c>(leaf, one);
    leaf->SetValue(Variant(int32_t{4}));
    EXPECT_EQ(first->GetValue().GetInt32(), 2);
    EXPECT_EQ(second->GetValue().GetInt32(), 4);
}

TEST_F(ExpressionNodeTest, MissingOperandsReadAsVoid)
{
    const Ptr<EPConstantNode_c> five = ptr_new<EPConstantNode_c>(Variant(int32_t{5}));
    EXPECT_TRUE(ptr_new<EPOperatorAdd_c>(nullptr, five)->GetValue().IsVoid());
    EXPECT_EQ(ptr_new<EPOperatorAdd_c>(five, nullptr)->GetValue().GetInt32(), 5);
    EXPECT_TRUE(ptr_new<EPOperatorNeg_c>(nullptr)->GetValue().IsVoid());
    EXPECT_EQ(Show(ptr_new<EPLogicOperatorGREATER_c>(nullptr, five)->GetValue()), Show(Variant(true)));
    EXPECT_EQ(Show(ptr_new<EPTernaryOperator_c>(nullptr, five, nullptr)->GetValue()), Show(Variant()));
}

TEST_F(ExpressionNodeTest, DeepTreeIsFreedWithoutRecursion)
{
    // Deeper than any call stack could follow one frame per node.
    Ptr<EParserNode_c> chain = ptr_new<EPConstantNode_c>(Variant(int32_t{0}));
    const Ptr<EParserNode_c> one = ptr_new<EPConstantNode_c>(Variant(int32_t{1}));
    for (int i = 0; i < 300000; ++i)
        chain = i % 2 == 0 ? ptr_new<EPOperatorAdd_c>(chain, one) : Ptr<EParserNode_c>(ptr_new<EPOperatorNeg_c>(chain));
    EXPECT_EQ(chain->GetValue().GetInt32(), 0);
    chain = nullptr;
    EXPECT_FALSE(one->GetParent());
}

TEST_F(ExpressionNodeTest, ChangeClimbsAChainOfAnyLengthWithoutRecursion)
{
    // "x+1+...+1" from outside text: 100,000 operators above the leaf, far deeper than a call
    // stack could follow one frame per node.
    constexpr int k_Terms = 100000;
    std::string text = "x";
    for (int i = 0; i < k_Terms; ++i)
        text += "+1";
    Tree tree;
    tree.context->Add("x", Variant(int32_t{0}));
    tree.Build(text.c_str());
    EXPECT_EQ(tree.root->GetValue().GetInt32(), k_Terms);
    tree.Leaf("x").SetValue(Variant(int32_t{5}));
    EXPECT_EQ(tree.root->GetValue().GetInt32(), k_Terms + 5);
    EXPECT_EQ(tree.spy->m_Updates, 1);
}

namespace
{
// A root that, when told of a change, sets a leaf of another tree and records that tree's value
// right after: a change made by a listener must be complete when its SetValue returns.
class ChainedParent : public EParserNode_c
{
public:
    void Update() override
    {
        m_OtherLeaf->SetValue(m_Child->GetValue());
        m_Seen.push_back(m_OtherRoot->GetValue().GetInt32());
    }
    Ptr<EParserNode_c> m_Child;
    Ptr<EPConstantNode_c> m_OtherLeaf;
    Ptr<EParserNode_c> m_OtherRoot;
    std::vector<int32_t> m_Seen;
};
} // namespace

TEST_F(ExpressionNodeTest, ChangeMadeDuringAnotherChangeIsCompleteAtOnce)
{
    const Ptr<LeafContext> context = ptr_new<LeafContext>();
    const Ptr<EPConstantNode_c> a = context->Add("a", Variant(int32_t{1}));
    const Ptr<EPConstantNode_c> b = context->Add("b", Variant(int32_t{0}));
    const Ptr<ChainedParent> parent = ptr_new<ChainedParent>();
    parent->m_Child = ExpressionParser::Parse("a * 2 + 1", context);
    parent->m_OtherRoot = ExpressionParser::Parse("(b + 1) * 10", context);
    parent->m_OtherLeaf = b;
    ASSERT_TRUE(parent->m_Child && parent->m_OtherRoot);
    parent->m_Child->SetParent(parent);
    a->SetValue(Variant(int32_t{3}));
    a->SetValue(Variant(int32_t{4}));
    EXPECT_EQ(parent->m_Seen, (std::vector<int32_t>{80, 100}));
}
