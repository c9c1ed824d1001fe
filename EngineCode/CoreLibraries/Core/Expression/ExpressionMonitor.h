#pragma once
// Monitors: roots of expression trees that tell their owner when the tree's result changes.
// CriteriaMonitor_c watches a condition and signals its new truth value; ExpressionMonitor_c
// watches any value and signals the new value. Both signal only real changes of the result,
// however many inputs changed underneath.
//
// Ownership: a monitor owns its tree. Destroying it releases the tree first and then its signal,
// which disconnects the slots. Threads: none of their own; updates and signals run synchronously
// on the thread that changed a leaf, and a monitor is created, changed and destroyed on one thread.

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionNode.h"
#include "EngineCode/CoreLibraries/Core/Ptr/Ptr.h"
#include "EngineCode/CoreLibraries/Core/Signals/Signal.h"
#include "EngineCode/CoreLibraries/Core/String/String.h"
#include "EngineCode/CoreLibraries/Core/Utils/Variant.h"

class CriteriaMonitor_c : public EParserNode_c
{
public:
    // Parses the criteria with the registered contexts and constants only; a text that does not
    // parse leaves the monitor without a tree (false).
    explicit CriteriaMonitor_c(const String& criteria);
    explicit CriteriaMonitor_c(const Ptr<EParserNode_c>& root);
    ~CriteriaMonitor_c() override;

    // Replaces the tree. A root becomes this monitor's child and the truth value is recomputed;
    // null only drops the old tree and keeps the last truth value.
    void SetExpression(const Ptr<EParserNode_c>& root);
    // Parses a new criteria text, unlinks the old tree (so a leaf of it held elsewhere no longer
    // reaches this monitor), installs the new one (possibly none) and recomputes; signals when the
    // truth value changed.
    void SetCriteria(const String& criteria);
    // The last known truth value.
    bool IsTrue() const { return m_Value.GetBool(); }

    // Recomputes the truth value from the tree; on a change stores it, updates a living parent and
    // emits SignalChanged. A slot may release the monitor; nothing touches it after the emission.
    void Update() override;

    Signal1<void, bool> SignalChanged;
    Ptr<EParserNode_c> m_Child;
};

class ExpressionMonitor_c : public EParserNode_c
{
public:
    // Stores the root and becomes its parent. No value is computed until the tree first reports a
    // change, so a monitor built without a tree never updates.
    explicit ExpressionMonitor_c(const Ptr<EParserNode_c>& root);
    ~ExpressionMonitor_c() override;

    // Copies the tree's value; when it differs (Variant::Equals) from the last one, stores it,
    // updates a living parent and emits SignalChanged with it.
    void Update() override;

    Signal1<void, const Variant&> SignalChanged;
    Ptr<EParserNode_c> m_Child;
};
