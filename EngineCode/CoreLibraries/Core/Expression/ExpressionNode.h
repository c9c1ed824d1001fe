#pragma once
// The nodes of a parsed expression. Every node caches its current value; operator nodes compute
// theirs from their operands' cached values. Evaluation is eager and incremental: a node computes
// its value when it is built, and when a leaf's input changes the change is pushed up the chain of
// parents, each node recomputing from cached operand values and stopping at the first node whose
// value did not change. Only that one chain is recomputed; siblings are never re-evaluated.
//
// Ownership: a node owns its operands through Ptr; an operand points back only weakly (m_Parent),
// so a tree has no cycles and is freed from the root down when the last Ptr to the root goes. A
// node has at most one parent: linking it into a second operator replaces the first link, so only
// the operator built last hears its changes.
// Freeing a tree does not recurse through its depth.
//
// Threads: no locks. A tree is built, changed and released on one thread at a time; a change
// notification runs synchronously on the thread that changed the leaf.

#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Ptr/PtrTarget.h"
#include "EngineCode/CoreLibraries/Core/Ptr/WeakPtr.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

class EParserNode_c : public PtrTarget
{
public:
    EParserNode_c() = default;
    EParserNode_c(const EParserNode_c&) = delete;
    EParserNode_c& operator=(const EParserNode_c&) = delete;
    ~EParserNode_c() override = default;

    // Recomputes this node's value from its operands and, when it changed, tells the parent.
    // The base does nothing.
    virtual void Update() {}

    // A copy of the current value (void until the node first computed one).
    Variant GetValue() const { return m_Value; }
    // The current value without a copy; valid until the node changes or dies.
    const Variant& GetValueRef() const { return m_Value; }

    // Stores the new parent weakly; null clears the link.
    void SetParent(const Ptr<EParserNode_c>& parent) { m_Parent = parent; }
    // The parent while it lives, else empty.
    Ptr<EParserNode_c> GetParent() const { return m_Parent.Lock(); }

protected:
    // The update protocol shared by operators and by leaves that follow outside data: when
    // `value` equals the current value (Variant::Equals) nothing happens; otherwise it is stored
    // and the living parent, if any, recomputes. The parent is held for the call, so a listener
    // that drops the tree's last outside reference cannot free it under the running updates.
    void StoreValue(const Variant& value);
    // Makes this node the parent of `operand` (null is ignored). Safe while this node is still
    // being built.
    void LinkOperand(EParserNode_c* operand);
    // The cached value of an operand; void for a missing operand.
    static const Variant& ValueOf(const Ptr<EParserNode_c>& operand);
    // Empties an operand slot. Destructors release their operands through it, so that freeing a
    // tree runs as a loop rather than a recursion as deep as the tree: a long chain such as
    // "1+1+...+1" from outside text must not exhaust the stack when it goes.
    static void ReleaseOperand(Ptr<EParserNode_c>& operand);

    WeakPtr<EParserNode_c> m_Parent;
    Variant m_Value;
};

// A fixed value. The scanner also uses SetValue while it assembles a string literal; a leaf that
// is already in a tree passes the change on like any other node.
class EPConstantNode_c : public EParserNode_c
{
public:
    explicit EPConstantNode_c(const Variant& value) { m_Value = value; }
    void Update() override {}
    void SetValue(const Variant& value) { StoreValue(value); }
};

// The base of the binary operators: stores both operands and becomes their parent. Its own
// Update does nothing; each operator class computes its value in its constructor.
class EPDualOperator_c : public EParserNode_c
{
public:
    EPDualOperator_c(const Ptr<EParserNode_c>& left, const Ptr<EParserNode_c>& right);
    ~EPDualOperator_c() override;
    void Update() override {}

    const Ptr<EParserNode_c>& GetLeft() const { return m_Left; }
    const Ptr<EParserNode_c>& GetRight() const { return m_Right; }

protected:
    Ptr<EParserNode_c> m_Left;
    Ptr<EParserNode_c> m_Right;
};

#define PAVO_EXPRESSION_BINARY_NODE(Name)                                                                              \
    class Name final : public EPDualOperator_c                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(const Ptr<EParserNode_c>& left, const Ptr<EParserNode_c>& right);                                         \
        void Update() override;                                                                                        \
    };

// Arithmetic, bitwise and shift operators apply the Variant operators; "^" is always a double.
PAVO_EXPRESSION_BINARY_NODE(EPOperatorAdd_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorSub_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorMul_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorDiv_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorMod_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorAND_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorOR_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorLShift_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorRShift_c)
PAVO_EXPRESSION_BINARY_NODE(EPOperatorPow_c)
// Logical and relational operators give bools; == and != are Variant::Equals.
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorAND_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorOR_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorEQUAL_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorNOTEQ_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorLESS_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorLESSorEQ_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorGREATER_c)
PAVO_EXPRESSION_BINARY_NODE(EPLogicOperatorGREATERorEQ_c)

#undef PAVO_EXPRESSION_BINARY_NODE

#define PAVO_EXPRESSION_UNARY_NODE(Name)                                                                               \
    class Name final : public EParserNode_c                                                                            \
    {                                                                                                                  \
    public:                                                                                                            \
        explicit Name(const Ptr<EParserNode_c>& operand);                                                              \
        ~Name() override { ReleaseOperand(m_Operand); }                                                                \
        void Update() override;                                                                                        \
        const Ptr<EParserNode_c>& GetOperand() const { return m_Operand; }                                             \
                                                                                                                       \
    private:                                                                                                           \
        Ptr<EParserNode_c> m_Operand;                                                                                  \
    };

// "-" negation, "~" complement (Variant operators) and "!" logical not (a bool).
PAVO_EXPRESSION_UNARY_NODE(EPOperatorNeg_c)
PAVO_EXPRESSION_UNARY_NODE(EPOperatorInvert_c)
PAVO_EXPRESSION_UNARY_NODE(EPOperatorNOT_c)

#undef PAVO_EXPRESSION_UNARY_NODE

// "c /? a /: b": a copy of the if-true operand's value while the condition reads as true, else
// of the if-false operand's.
class EPTernaryOperator_c final : public EParserNode_c
{
public:
    EPTernaryOperator_c(const Ptr<EParserNode_c>& condition, const Ptr<EParserNode_c>& ifTrue,
                        const Ptr<EParserNode_c>& ifFalse);
    ~EPTernaryOperator_c() override;
    void Update() override;

private:
    Ptr<EParserNode_c> m_Condition;
    Ptr<EParserNode_c> m_IfTrue;
    Ptr<EParserNode_c> m_IfFalse;
};
