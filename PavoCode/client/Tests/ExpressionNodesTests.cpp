// The main expression context and the distributed-value node: name resolution, live values in
// parsed expressions, notification only on real change, and clean release.

#include "PavoCode/client/ExpressionNodes.h"

#include "EngineCode/CoreGameLibraries/CoreGameFramework/Events/GlobalSignals.h"
#include "EngineCode/CoreGameLibraries/CoreGameFramework/Stats/PlayerStats.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// A parent that counts how often a child told it about a change.
class CountingParent : public EParserNode_c
{
public:
    void Update() override { ++m_Updates; }
    int m_Updates = 0;
};

class ExpressionNodesTest : public testing::Test
{
protected:
    void SetUp() override { m_Context = ptr_new<MainExpressionContext_c>(); }
    void TearDown() override { ExpressionParser::GetContexts().clear(); }

    Ptr<MainExpressionContext_c> m_Context;
};
} // namespace

TEST_F(ExpressionNodesTest, ResolvesDistributedValuesWithOrWithoutPrefix)
{
    DistributedValue_c::Define("ExprTestDisplayMode", Variant(int32_t{3}), false);
    struct Case
    {
        const char* name;
        bool resolves;
    };
    const std::vector<Case> cases = {
        {"ExprTestDisplayMode", true},
        {"dvalue:ExprTestDisplayMode", true},
        {"DVALUE:ExprTestDisplayMode", true},
        {"DValue:ExprTestDisplayMode", true},
        // The prefix is removed once only, and the value name itself keeps its case.
        {"dvalue:dvalue:ExprTestDisplayMode", false},
        {"dvalue:", false},
        {"ExprTestNoSuchValue", false},
        {"dvalue:ExprTestNoSuchValue", false},
        // A stat prefix never falls back to distributed values.
        {"S:ExprTestDisplayMode", false},
        {"stat:ExprTestDisplayMode", false},
    };
    for (const Case& c : cases)
    {
        const Ptr<EParserNode_c> node = m_Context->Resolve(c.name);
        EXPECT_EQ(static_cast<bool>(node), c.resolves) << c.name;
        if (node)
        {
            EXPECT_EQ(node->GetValue().GetInt32(), 3) << c.name;
        }
    }
    // Asking creates no value.
    EXPECT_FALSE(DistributedValue_c::IsDefined("ExprTestNoSuchValue"));
    EXPECT_FALSE(DistributedValue_c::IsDefined("dvalue:ExprTestDisplayMode"));
}

TEST_F(ExpressionNodesTest, ParsedExpressionFollowsTheValue)
{
    DistributedValue_c::Define("ExprTestLevel", Variant(int32_t{4}), false);
    ExpressionParser::AddContext(m_Context);
    const Ptr<EParserNode_c> root = ExpressionParser::Parse("ExprTestLevel * 10 + dvalue:ExprTestLevel");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetValue().GetInt32(), 44);

    DistributedValue_c::SetDValue("ExprTestLevel", Variant(int32_t{7}));
    EXPECT_EQ(root->GetValue().GetInt32(), 77);

    // Also as the context of a single evaluation.
    ExpressionParser::GetContexts().clear();
    Variant result;
    ASSERT_TRUE(ExpressionParser::Evaluate("dvalue:ExprTestLevel > 5", &result, m_Context));
    EXPECT_TRUE(result.GetBool());
}

TEST_F(ExpressionNodesTest, ParentHearsOnlyRealChanges)
{
    DistributedValue_c::Define("ExprTestOption", Variant(int32_t{1}), false);
    const Ptr<EParserNode_c> node = m_Context->Resolve("ExprTestOption");
    ASSERT_TRUE(node);
    const Ptr<CountingParent> parent = ptr_new<CountingParent>();
    node->SetParent(parent);

    struct Step
    {
        Variant value;
        int updatesAfter;
    };
    const std::vector<Step> steps = {
        {Variant(int32_t{2}), 1}, {Variant(int32_t{2}), 1}, // the same value again: nobody is told
        {Variant("text"), 2},                               // another type is a change
        {Variant("text"), 2},     {Variant(int32_t{1}), 3},
    };
    for (const Step& step : steps)
    {
        DistributedValue_c::SetDValue("ExprTestOption", step.value);
        EXPECT_EQ(parent->m_Updates, step.updatesAfter) << step.value.ToString().GetStdString();
        EXPECT_TRUE(node->GetValue().Equals(step.value));
    }
}

TEST_F(ExpressionNodesTest, ReleasedNodeNoLongerListens)
{
    DistributedValue_c::Define("ExprTestReleased", Variant(int32_t{1}), false);
    const Ptr<CountingParent> parent = ptr_new<CountingParent>();
    {
        const Ptr<EParserNode_c> node = m_Context->Resolve("ExprTestReleased");
        ASSERT_TRUE(node);
        node->SetParent(parent);
        DistributedValue_c::SetDValue("ExprTestReleased", Variant(int32_t{2}));
        EXPECT_EQ(parent->m_Updates, 1);
    }
    DistributedValue_c::SetDValue("ExprTestReleased", Variant(int32_t{3}));
    EXPECT_EQ(parent->m_Updates, 1);
    EXPECT_EQ(DistributedValue_c::GetDValue("ExprTestReleased").GetInt32(), 3);
}

namespace
{
// Owns its child and, when the child changes, drops the last outside reference to itself, so
// that parent and child die inside the child's change notification.
class SelfDroppingParent : public EParserNode_c
{
public:
    static inline Ptr<EParserNode_c> s_Holder;
    void Update() override
    {
        ++s_Updates;
        s_Holder.Reset();
    }
    Ptr<EParserNode_c> m_Child;
    static inline int s_Updates = 0;
};
} // namespace

TEST_F(ExpressionNodesTest, TreeReleasedByItsListenerDuringAChangeIsFreedSafely)
{
    DistributedValue_c::Define("ExprTestDropOnChange", Variant(int32_t{1}), false);
    // Another node of the same value, bound later, still hears the change.
    const Ptr<EParserNode_c> survivor = m_Context->Resolve("ExprTestDropOnChange");
    {
        const Ptr<SelfDroppingParent> parent = ptr_new<SelfDroppingParent>();
        parent->m_Child = m_Context->Resolve("ExprTestDropOnChange");
        ASSERT_TRUE(parent->m_Child);
        parent->m_Child->SetParent(parent);
        SelfDroppingParent::s_Holder = parent;
    }
    SelfDroppingParent::s_Updates = 0;
    DistributedValue_c::SetDValue("ExprTestDropOnChange", Variant(int32_t{2}));
    EXPECT_EQ(SelfDroppingParent::s_Updates, 1);
    EXPECT_FALSE(SelfDroppingParent::s_Holder);
    EXPECT_EQ(survivor->GetValue().GetInt32(), 2);

    DistributedValue_c::SetDValue("ExprTestDropOnChange", Variant(int32_t{3}));
    EXPECT_EQ(SelfDroppingParent::s_Updates, 1);
    EXPECT_EQ(survivor->GetValue().GetInt32(), 3);
}

namespace
{
class TestPlayer : public PlayerStats
{
public:
    bool HasControlledCharacter() override { return m_Present; }
    int32_t GetStat(int32_t id, int32_t mode) override
    {
        m_LastMode = mode;
        return id == GameStats::k_GmLevel ? m_GmLevel : 0;
    }
    bool m_Present = false;
    int32_t m_GmLevel = 0;
    int32_t m_LastMode = -1;
};
} // namespace

TEST_F(ExpressionNodesTest, StatNamesResolveInAnyCaseToTheSameStat)
{
    struct Case
    {
        const char* name;
        int32_t stat; // -1: no node
    };
    const std::vector<Case> cases = {
        {"stat:gmlevel", 215}, {"STAT:GMLevel", 215},       {"Stat:GmLevel", 215},
        {"s:gmlevel", 215},    {"S:GMLEVEL", 215},          {"s:215", 215},
        {"stat:7", 7},         {"stat:nosuchstat", -1},     {"stat:", -1},
        {"s:-3", -1},          {"dvalue:stat:gmlevel", -1},
    };
    for (const Case& c : cases)
    {
        const Ptr<EParserNode_c> node = m_Context->Resolve(c.name);
        ASSERT_EQ(static_cast<bool>(node), c.stat >= 0) << c.name;
        if (node)
        {
            EXPECT_EQ(static_cast<EPStatNode_c*>(node.Get())->GetStatId(), c.stat) << c.name;
        }
    }
}

TEST_F(ExpressionNodesTest, StatNodeWaitsForTheCharacterAndHearsOnlyRealChanges)
{
    TestPlayer player;
    PlayerStats::SetInstance(&player);
    ExpressionParser::AddContext(m_Context);
    const Ptr<EParserNode_c> root = ExpressionParser::Parse("stat:gmlevel & 4");
    ASSERT_TRUE(root);
    const Ptr<EParserNode_c> leaf = m_Context->Resolve("stat:gmlevel");
    const Ptr<CountingParent> parent = ptr_new<CountingParent>();
    leaf->SetParent(parent);
    EXPECT_TRUE(leaf->GetValue().IsVoid()); // no character yet

    player.m_GmLevel = 4;
    GameStats::GetStatChangedSignal(GameStats::k_GmLevel).Emit();
    EXPECT_TRUE(leaf->GetValue().IsVoid()); // still none
    EXPECT_EQ(parent->m_Updates, 0);

    player.m_Present = true;
    GlobalSignals::GetInstance().SignalPlayerCharacterFullUpdate.Emit();
    EXPECT_EQ(leaf->GetValue().GetInt32(), 4);
    EXPECT_EQ(player.m_LastMode, 2);
    EXPECT_EQ(parent->m_Updates, 1);
    EXPECT_EQ(root->GetValue().GetInt32(), 4);

    GameStats::GetStatChangedSignal(GameStats::k_GmLevel).Emit(); // the same value
    EXPECT_EQ(parent->m_Updates, 1);
    player.m_GmLevel = 3;
    GameStats::GetStatChangedSignal(GameStats::k_GmLevel).Emit();
    EXPECT_EQ(parent->m_Updates, 2);
    EXPECT_EQ(root->GetValue().GetInt32(), 0);
    PlayerStats::SetInstance(nullptr);
}
