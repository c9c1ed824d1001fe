#pragma once
// The client's live leaves of the expression language and the context that makes them.
//
// MainExpressionContext_c resolves the names of an expression: "stat:<name>" and "s:<name>"
// (prefixes in any case) name a stat of the player character, any other name a distributed
// value, optionally written "dvalue:<name>" (any case). A stat name (lower-cased, by name or
// number) becomes an EPStatNode_c that follows that stat of the controlled character; a name that
// names no stat resolves to nothing. A distributed-value name becomes an EPDValueNode_c that
// follows the value; a name that no distributed value has resolves to nothing (the parser then
// tries its constants).
//
// The start-up creates one context and appends it to the parser's context list
// (ExpressionParser::AddContext), where it stays for the process's life.
//
// Ownership: nodes are counted (Ptr); the expression tree owns them and the parent link is weak.
// Threads: created, updated and read on the frame thread, where stats and distributed values
// change.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"
#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/DistributedValue.h"

#include <cstdint>

// A leaf bound to one distributed value: it takes the value at construction and every change of
// it after, and tells its parent only when the value really changed (Variant equality), so an
// expression is re-evaluated only on change. Destroying the node disconnects it.
class EPDValueNode_c : public EParserNode_c, public DistributedValue_c, public SignalTarget
{
public:
    // Binds to `name`, which should exist (an unknown name would be defined as void by the
    // binding; the context never asks for one).
    explicit EPDValueNode_c(const String& name);
    ~EPDValueNode_c() override = default;

    // The node's value, as for every expression node (the distributed value's own GetValue is
    // reached through DistributedValue_c).
    using EParserNode_c::GetValue;

    // Slot of the distributed value's changed signal.
    void SlotValueChanged(const Variant& value);
};

// A leaf bound to one stat of the player's controlled character: it reads the stat (query mode 2)
// when it is built and whenever the stat's changed signal or the player character's full update
// fires; without a controlled character the value stays as it was (void before the first read).
// The parent hears only real changes.
class EPStatNode_c : public EParserNode_c, public SignalTarget
{
public:
    explicit EPStatNode_c(int32_t statId);
    ~EPStatNode_c() override = default;

    int32_t GetStatId() const { return m_StatId; }
    // Slot of the stat's changed signal and of the character's full update.
    void SlotStatChanged();

private:
    int32_t m_StatId;
};

class MainExpressionContext_c : public ExpressionContext_c
{
public:
    ~MainExpressionContext_c() override = default;

    // A new node for `name`, or null (see the file comment).
    Ptr<EParserNode_c> Resolve(const char* name) override;
};
