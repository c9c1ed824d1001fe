#include "EngineCode/CoreLibraries/Core/Signals/SignalSystem.h"

#include "EngineCode/CoreLibraries/Core/CoreDebug/Assert.h"

#include <utility>

namespace
{
// The innermost running emission of this thread; the records chain through m_Previous.
thread_local SignalEmitScope* tl_SignalEmitStack = nullptr;

void ReportForeignSlot()
{
    HandleAssert("( slot->m_Signal == this )", k_SignalSystemFile, k_SignalSystemSlotCheckLine, e_AssertSilent);
}
} // namespace

SignalEmitScope::SignalEmitScope(SlotBase* cursor, SignalBase* signal)
    : m_Cursor(cursor), m_Signal(signal), m_Previous(SignalBase::GetEmitStack())
{
    SignalBase::SetEmitStack(this);
}

SignalEmitScope::~SignalEmitScope()
{
    SignalBase::SetEmitStack(m_Previous);
}

SignalEmitScope* SignalBase::GetEmitStack()
{
    return tl_SignalEmitStack;
}

void SignalBase::SetEmitStack(SignalEmitScope* scope)
{
    tl_SignalEmitStack = scope;
}

SignalBase::SignalBase(const SignalBase& other)
{
    CloneSlotsFrom(other);
}

SignalBase::SignalBase(SignalBase&& other) noexcept
{
    Swap(other);
}

SignalBase& SignalBase::operator=(const SignalBase& other)
{
    // Deleting first and cloning afterwards would leave a signal assigned to itself empty.
    if (&other == this)
        return *this;
    DeleteAllSlots();
    CloneSlotsFrom(other);
    return *this;
}

SignalBase::~SignalBase()
{
    DisconnectAll();
}

void SignalBase::CloneSlotsFrom(const SignalBase& other)
{
    for (SlotBase* slot = other.m_FirstSlot; slot != nullptr; slot = slot->m_SignalNext)
        AddSlot(slot->Clone(this));
}

void SignalBase::AdvanceCursorsPast(SlotBase* slot)
{
    for (SignalEmitScope* scope = tl_SignalEmitStack; scope != nullptr; scope = scope->m_Previous)
    {
        if (scope->m_Cursor == slot)
            scope->m_Cursor = slot->m_SignalNext;
    }
}

void SignalBase::Unlink(SlotBase* slot)
{
    if (slot->m_SignalPrev != nullptr)
        slot->m_SignalPrev->m_SignalNext = slot->m_SignalNext;
    else if (m_FirstSlot == slot)
        m_FirstSlot = slot->m_SignalNext;
    if (slot->m_SignalNext != nullptr)
        slot->m_SignalNext->m_SignalPrev = slot->m_SignalPrev;
    slot->m_SignalPrev = nullptr;
    slot->m_SignalNext = nullptr;
    slot->m_Signal = nullptr;
}

void SignalBase::DeleteAllSlots()
{
    while (m_FirstSlot != nullptr)
    {
        SlotBase* slot = m_FirstSlot;
        // The slot is in this list whatever it names, so unlinking it here is still right.
        if (slot->m_Signal != this)
            ReportForeignSlot();
        AdvanceCursorsPast(slot);
        Unlink(slot);
        delete slot;
    }
}

void SignalBase::DisconnectAll()
{
    for (SignalEmitScope* scope = tl_SignalEmitStack; scope != nullptr; scope = scope->m_Previous)
    {
        if (scope->m_Signal == this)
            scope->m_Signal = nullptr;
    }
    DeleteAllSlots();
}

void SignalBase::AddSlot(SlotBase* slot)
{
    slot->m_SignalPrev = nullptr;
    slot->m_SignalNext = m_FirstSlot;
    if (m_FirstSlot != nullptr)
        m_FirstSlot->m_SignalPrev = slot;
    m_FirstSlot = slot;
}

void SignalBase::RemoveSlot(SlotBase* slot, bool deleteSlot)
{
    if (slot == nullptr)
        return;
    if (slot->m_Signal != this)
    {
        // Unlinking a slot of another list through this one would cut this list's head and
        // leave the other list pointing at freed memory. Deleting it is still safe: its own
        // destructor leaves the list that holds it.
        ReportForeignSlot();
        if (deleteSlot)
            delete slot;
        return;
    }
    AdvanceCursorsPast(slot);
    Unlink(slot);
    if (deleteSlot)
        delete slot;
}

void SignalBase::Swap(SignalBase& other)
{
    std::swap(m_FirstSlot, other.m_FirstSlot);
    for (SlotBase* slot = m_FirstSlot; slot != nullptr; slot = slot->m_SignalNext)
        slot->m_Signal = this;
    for (SlotBase* slot = other.m_FirstSlot; slot != nullptr; slot = slot->m_SignalNext)
        slot->m_Signal = &other;
}

SlotBase::SlotBase(SignalBase* signal, SignalTarget* target, uint32_t argCount)
    : m_Signal(signal), m_Target(nullptr), m_ArgCount(argCount)
{
    if (target != nullptr)
        target->LinkSlot(this);
}

SlotBase::~SlotBase()
{
    if (m_Signal != nullptr)
        m_Signal->RemoveSlot(this, false);
    if (m_Target != nullptr)
        m_Target->UnlinkSlot(this);
}

SignalTarget::~SignalTarget()
{
    // Each slot's destructor leaves this list (and its signal's), so the head moves on.
    while (m_FirstSlot != nullptr)
        delete m_FirstSlot;
}

void SignalTarget::LinkSlot(SlotBase* slot)
{
    if (slot->m_Target == this)
        return;
    if (slot->m_Target != nullptr)
        slot->m_Target->UnlinkSlot(slot);
    slot->m_TargetPrev = nullptr;
    slot->m_TargetNext = m_FirstSlot;
    if (m_FirstSlot != nullptr)
        m_FirstSlot->m_TargetPrev = slot;
    m_FirstSlot = slot;
    slot->m_Target = this;
}

void SignalTarget::UnlinkSlot(SlotBase* slot)
{
    if (slot->m_Target != this)
        return;
    if (slot->m_TargetPrev != nullptr)
        slot->m_TargetPrev->m_TargetNext = slot->m_TargetNext;
    else if (m_FirstSlot == slot)
        m_FirstSlot = slot->m_TargetNext;
    if (slot->m_TargetNext != nullptr)
        slot->m_TargetNext->m_TargetPrev = slot->m_TargetPrev;
    slot->m_TargetPrev = nullptr;
    slot->m_TargetNext = nullptr;
    slot->m_Target = nullptr;
}
