#include "EngineCode/CoreLibraries/Core/Expression/ExpressionMonitor.h"

#include "EngineCode/CoreLibraries/Core/Expression/ExpressionParser.h"

CriteriaMonitor_c::CriteriaMonitor_c(const String& criteria)
{
    SetExpression(ExpressionParser::Parse(criteria));
}

CriteriaMonitor_c::CriteriaMonitor_c(const Ptr<EParserNode_c>& root)
{
    SetExpression(root);
}

CriteriaMonitor_c::~CriteriaMonitor_c()
{
    ReleaseOperand(m_Child);
}

void CriteriaMonitor_c::SetExpression(const Ptr<EParserNode_c>& root)
{
    m_Child = root;
    if (!m_Child)
        return;
    LinkOperand(m_Child.Get());
    Update();
}

void CriteriaMonitor_c::SetCriteria(const String& criteria)
{
    Ptr<EParserNode_c> root = ExpressionParser::Parse(criteria);
    if (m_Child)
        m_Child->SetParent(nullptr);
    m_Child = root;
    if (m_Child && !m_Child->GetParent())
        LinkOperand(m_Child.Get());
    Update();
}

void CriteriaMonitor_c::Update()
{
    const bool oldValue = m_Value.GetBool();
    const bool newValue = m_Child ? m_Child->GetValueRef().GetBool() : false;
    if (oldValue == newValue)
        return;
    m_Value = Variant(newValue);
    if (Ptr<EParserNode_c> parent = m_Parent.Lock())
        parent->Update();
    SignalChanged.Emit(newValue);
}

ExpressionMonitor_c::ExpressionMonitor_c(const Ptr<EParserNode_c>& root) : m_Child(root)
{
    LinkOperand(m_Child.Get());
}

ExpressionMonitor_c::~ExpressionMonitor_c()
{
    ReleaseOperand(m_Child);
}

void ExpressionMonitor_c::Update()
{
    if (!m_Child)
        return;
    const Variant value = m_Child->GetValue();
    if (value.Equals(m_Value))
        return;
    m_Value = value;
    if (Ptr<EParserNode_c> parent = m_Parent.Lock())
        parent->Update();
    SignalChanged.Emit(value);
}
