// Monitors signal once per real change of their tree's result.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionMonitor.h"
#include "EngineCode/CoreLibraries/Core/Expression/Tests/ExpressionTestSupport.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrNew.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace expressiontest;

namespace
{
class Receiver : public SignalTarget
{
public:
    void OnTruth(bool value) { m_Truths.push_back(value); }
    void OnValue(const Variant& value) { m_Values.push_back(Show(value)); }
    void OnAny() { ++m_Calls; }
    // Drops the owner's reference to the monitor from inside its own signal.
    void DropMonitor(bool) { m_Held = nullptr; }

    std::vector<bool> m_Truths;
    std::vector<std::string> m_Values;
    int m_Calls = 0;
    Ptr<CriteriaMonitor_c> m_Held;
};

// A registered context with one changeable leaf "mon:v" (a distributed value, say).
class MonitorTest : public ExpressionTest
{
protected:
    void SetUp() override
    {
        m_Context = ptr_new<LeafContext>();
        m_Leaf = m_Context->Add("mon:v", Variant(int32_t{0}));
        m_Other = m_Context->Add("mon:w", Variant(int32_t{0}));
        ExpressionParser::AddContext(m_Context);
    }

    Ptr<LeafContext> m_Context;
    Ptr<EPConstantNode_c> m_Leaf;
    Ptr<EPConstantNode_c> m_Other;
    Receiver m_Receiver;
};
} // namespace

TEST_F(MonitorTest, ConstantCriteriaIsTrueAtOnceAndStaysSilent)
{
    const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(String("1"));
    EXPECT_TRUE(monitor->IsTrue());
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    monitor->Update();
    EXPECT_TRUE(m_Receiver.m_Truths.empty());
}

TEST_F(MonitorTest, CriteriaSignalsOncePerChangeOfItsTruth)
{
    const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(String("mon:v"));
    EXPECT_FALSE(monitor->IsTrue());
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnAny);

    struct Step
    {
        int32_t value;
        std::vector<bool> signalled; // all signals so far
    };
    const std::vector<Step> steps = {
        {5, {true}}, {7, {true}}, {0, {true, false}}, {0, {true, false}}, {-1, {true, false, true}}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.value);
        m_Leaf->SetValue(Variant(step.value));
        EXPECT_EQ(m_Receiver.m_Truths, step.signalled);
        EXPECT_EQ(monitor->IsTrue(), step.signalled.back());
        EXPECT_EQ(m_Receiver.m_Calls, static_cast<int>(m_Receiver.m_Truths.size()));
    }
}

TEST_F(MonitorTest, SetCriteriaSignalsOnlyWhenTheTruthChanges)
{
    struct Case
    {
        const char* first;
        const char* second;
        std::vector<bool> signalled;
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"1", "2 > 1", {}, ""},          {"1", "1 +", {false}, "syntax error\n"}, {"0", "yes", {true}, ""},
        {"0", "", {}, "syntax error\n"}, {"mon:v == 0", "mon:w == 0", {}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " -> " + c.second);
        Receiver receiver;
        const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(String(c.first));
        monitor->SignalChanged.Connect(&receiver, &Receiver::OnTruth);
        testing::internal::CaptureStdout();
        monitor->SetCriteria(c.second);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(receiver.m_Truths, c.signalled);
    }
}

TEST_F(MonitorTest, ReplacedTreeNoLongerReachesTheMonitor)
{
    const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(String("mon:v"));
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    monitor->SetCriteria("mon:w");
    EXPECT_FALSE(m_Leaf->GetParent());
    m_Leaf->SetValue(Variant(int32_t{3}));
    EXPECT_TRUE(m_Receiver.m_Truths.empty());
    m_Other->SetValue(Variant(int32_t{3}));
    EXPECT_EQ(m_Receiver.m_Truths, std::vector<bool>{true});
}

TEST_F(MonitorTest, SetExpressionWithNullKeepsTheLastTruth)
{
    const Ptr<CriteriaMonitor_c> monitor = ptr_new<CriteriaMonitor_c>(String("1"));
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    monitor->SetExpression(nullptr);
    EXPECT_TRUE(monitor->IsTrue());
    EXPECT_FALSE(monitor->m_Child);
    monitor->SetExpression(ExpressionParser::Parse("mon:v"));
    EXPECT_EQ(m_Receiver.m_Truths, std::vector<bool>{false});
}

TEST_F(MonitorTest, DestroyedMonitorReleasesItsTree)
{
    auto monitor = ptr_new<CriteriaMonitor_c>(String("mon:v + 1"));
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    ASSERT_TRUE(m_Leaf->GetParent());
    monitor = nullptr;
    EXPECT_FALSE(m_Leaf->GetParent());
    m_Leaf->SetValue(Variant(int32_t{-1}));
    EXPECT_TRUE(m_Receiver.m_Truths.empty());
}

TEST_F(MonitorTest, SlotMayReleaseTheMonitorWhileItSignals)
{
    m_Receiver.m_Held = ptr_new<CriteriaMonitor_c>(String("mon:v > 2"));
    m_Receiver.m_Held->SignalChanged.Connect(&m_Receiver, &Receiver::OnTruth);
    m_Receiver.m_Held->SignalChanged.Connect(&m_Receiver, &Receiver::DropMonitor);
    m_Leaf->SetValue(Variant(int32_t{3}));
    EXPECT_FALSE(m_Receiver.m_Held);
    EXPECT_FALSE(m_Leaf->GetParent());
    // The update that reached the monitor holds it until it returns, so the older slot still ran.
    EXPECT_EQ(m_Receiver.m_Truths, std::vector<bool>{true});
    m_Leaf->SetValue(Variant(int32_t{0}));
    EXPECT_EQ(m_Receiver.m_Truths, std::vector<bool>{true});
}

TEST_F(MonitorTest, ExpressionMonitorSignalsEveryNewValue)
{
    const Ptr<ExpressionMonitor_c> monitor = ptr_new<ExpressionMonitor_c>(ExpressionParser::Parse("mon:v * 10"));
    EXPECT_TRUE(monitor->GetValue().IsVoid());
    monitor->SignalChanged.Connect(&m_Receiver, &Receiver::OnValue);
    for (int32_t value : {1, 2, 2, 1})
        m_Leaf->SetValue(Variant(value));
    EXPECT_EQ(m_Receiver.m_Values, (std::vector<std::string>{Show(Variant(int32_t{10})), Show(Variant(int32_t{20})),
                                                             Show(Variant(int32_t{10}))}));
}

TEST_F(MonitorTest, ExpressionMonitorWithoutTreeStaysVoid)
{
    const Ptr<ExpressionMonitor_c> monitor = ptr_new<ExpressionMonitor_c>(nullptr);
    monitor->Update();
    EXPECT_TRUE(monitor->GetValue().IsVoid());
}
