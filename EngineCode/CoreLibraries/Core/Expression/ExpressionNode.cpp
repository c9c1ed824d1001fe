#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"

#include "EngineCode/CoreLibraries/Core/Utils/VariantOperators.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The operands waiting to be released by the outermost ReleaseOperand of this thread.
thread_local std::vector<Ptr<EParserNode_c>>* t_PendingReleases = nullptr;
} // namespace

namespace
{
// The change walk running on this thread: the node it is updating now, and the parent that node
// handed back when its value changed.
struct ChangeWalk
{
    const EParserNode_c* updating = nullptr;
    Ptr<EParserNode_c> next;
};
thread_local ChangeWalk* t_ChangeWalk = nullptr;

class ChangeWalkScope
{
public:
    explicit ChangeWalkScope(ChangeWalk& walk) : m_Outer(t_ChangeWalk) { t_ChangeWalk = &walk; }
    ~ChangeWalkScope() { t_ChangeWalk = m_Outer; }
    ChangeWalkScope(const ChangeWalkScope&) = delete;
    ChangeWalkScope& operator=(const ChangeWalkScope&) = delete;

private:
    ChangeWalk* m_Outer;
};
} // namespace

void EParserNode_c::StoreValue(const Variant& value)
{
    if (value.Equals(m_Value))
        return;
    m_Value = value;
    Ptr<EParserNode_c> parent = m_Parent.Lock();
    if (!parent)
        return;
    // The node a running walk is updating hands its parent back to that walk, so a chain of
    // any length is walked as a loop, not as a recursion as deep as the tree ("x+1+...+1" from
    // outside text). Any other change (a leaf set by a listener during the walk) runs a walk of
    // its own at once, so it is complete when StoreValue returns.
    if (t_ChangeWalk != nullptr && t_ChangeWalk->updating == this)
    {
        t_ChangeWalk->next = std::move(parent);
        return;
    }
    ChangeWalk walk;
    ChangeWalkScope scope(walk);
    walk.next = std::move(parent);
    while (walk.next)
    {
        // Held for the call, so a listener that drops the tree's last outside reference cannot
        // free the node under its own Update.
        const Ptr<EParserNode_c> node = std::move(walk.next);
        walk.updating = node.Get();
        node->Update();
        walk.updating = nullptr;
    }
}

void EParserNode_c::LinkOperand(EParserNode_c* operand)
{
    if (operand != nullptr)
        operand->m_Parent = this;
}

const Variant& EParserNode_c::ValueOf(const Ptr<EParserNode_c>& operand)
{
    static const Variant k_Void;
    return operand ? operand->m_Value : k_Void;
}

void EParserNode_c::ReleaseOperand(Ptr<EParserNode_c>& operand)
{
    if (!operand)
        return;
    if (t_PendingReleases != nullptr)
    {
        t_PendingReleases->push_back(std::move(operand));
        return;
    }
    std::vector<Ptr<EParserNode_c>> pending;
    t_PendingReleases = &pending;
    pending.push_back(std::move(operand));
    while (!pending.empty())
    {
        // Taken out of the list before the release: the dying node appends its own operands.
        Ptr<EParserNode_c> next = std::move(pending.back());
        pending.pop_back();
        next.Reset();
    }
    t_PendingReleases = nullptr;
}

EPDualOperator_c::~EPDualOperator_c()
{
    ReleaseOperand(m_Right);
    ReleaseOperand(m_Left);
}

EPDualOperator_c::EPDualOperator_c(const Ptr<EParserNode_c>& left, const Ptr<EParserNode_c>& right)
    : m_Left(left), m_Right(right)
{
    LinkOperand(m_Left.Get());
    LinkOperand(m_Right.Get());
}

#define PAVO_EXPRESSION_BINARY_NODE(Name, expression)                                                                  \
    Name::Name(const Ptr<EParserNode_c>& left, const Ptr<EParserNode_c>& right) : EPDualOperator_c(left, right)        \
    {                                                                                                                  \
        Update();                                                                                                      \
    }                                                                                                                  \
    void Name::Update()                                                                                                \
    {                                                                                                                  \
        const Variant& a = ValueOf(m_Left);                                                                            \
        const Variant& b = ValueOf(m_Right);                                                                           \
        StoreValue(Variant(expression));                                                                               \
    }

PAVO_EXPRESSION_BINARY_NODE(EPOperatorAdd_c, a + b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorSub_c, a - b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorMul_c, a* b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorDiv_c, a / b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorMod_c, a % b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorAND_c, a& b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorOR_c, a | b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorLShift_c, a << b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorRShift_c, a >> b)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorPow_c, std::pow(a.GetDouble(), b.GetDouble()))
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorAND_c, a.GetBool() && b.GetBool())
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorOR_c, a.GetBool() || b.GetBool())
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorEQUAL_c, a.Equals(b))
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorNOTEQ_c, !a.Equals(b))
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorLESS_c, a < b)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorLESSorEQ_c, a <= b)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorGREATER_c, a > b)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorGREATERorEQ_c, a >= b)

#undef PAVO_EXPRESSION_BINARY_NODE

#define PAVO_EXPRESSION_UNARY_NODE(Name, expression)                                                                   \
    Name::Name(const Ptr<EParserNode_c>& operand) : m_Operand(operand)                                                 \
    {                                                                                                                  \
        LinkOperand(m_Operand.Get());                                                                                  \
        Update();                                                                                                      \
    }                                                                                                                  \
    void Name::Update()                                                                                                \
    {                                                                                                                  \
        const Variant& a = ValueOf(m_Operand);                                                                         \
        StoreValue(Variant(expression));                                                                               \
    }

PAVO_EXPRESSION_UNARY_NODE(EPOperatorNeg_c, -a)
PAVO_EXPRESSION_UNARY_NODE(EPOperatorInvert_c, ~a)
PAVO_EXPRESSION_UNARY_NODE(EPOperatorNOT_c, !a)

#undef PAVO_EXPRESSION_UNARY_NODE

EPTernaryOperator_c::EPTernaryOperator_c(const Ptr<EParserNode_c>& condition, const Ptr<EParserNode_c>& ifTrue,
                                         const Ptr<EParserNode_c>& ifFalse)
    : m_Condition(condition), m_IfTrue(ifTrue), m_IfFalse(ifFalse)
{
    LinkOperand(m_Condition.Get());
    LinkOperand(m_IfTrue.Get());
    LinkOperand(m_IfFalse.Get());
    Update();
}

EPTernaryOperator_c::~EPTernaryOperator_c()
{
    ReleaseOperand(m_IfFalse);
    ReleaseOperand(m_IfTrue);
    ReleaseOperand(m_Condition);
}

void EPTernaryOperator_c::Update()
{
    StoreValue(ValueOf(m_Condition).GetBool() ? ValueOf(m_IfTrue) : ValueOf(m_IfFalse));
}
